// Player objects: one managed instance of the game's player object per
// player, on the player layer of the current room, carrying the player's
// identity (player_id, player_local, name, avatar, type, user id and
// preferences) as variables set before its Create event. The frame driver
// makes them when the game starts and after every room change.
#pragma once
#include <cstdint>

#include "script/RValue.h"

class VXObjectBase;
struct CLayer;
struct PlayerPrefs;

// Every entry of the player-instance map, in ascending player id.
void Rollback_CreatePlayerObjects();
// The current room's layer for player objects (the defined name, else
// "Instances", in any case); reported and null when the room has none.
CLayer* Rollback_PlayerLayer();
// One player's object on the layer of the current room.
void Rollback_CreatePlayerObject(CLayer* layer, int32_t player);
// The player's information members, as rollback_get_info and the player
// objects carry them. The name: the record's, "local player <n>" for a
// player of a local game without a record, else reported and left out.
void Rollback_AddPlayerName(VXObjectBase* out, int32_t player);
// The avatar URL, avatar sprite, type and user id of the record (a player
// without one: empty texts, sprite -1 and "User").
void Rollback_AddPlayerDetails(VXObjectBase* out, int32_t player);
// A new struct of the player's information; an index outside the game is
// reported and answered with an empty struct.
RValue Rollback_GetPlayerInfo(int32_t player);
// A preference record's bytes read back into one value (pointer bits
// become undefined: the bytes came through the session).
void Rollback_PrefsToValue(const PlayerPrefs& prefs, RValue* out);
