// Player objects (see Rollback_PlayerObjects.h).
#include "rollback/Rollback_PlayerObjects.h"

#include <string>
#include <vector>

#include "host/Console.h"
#include "host/Error.h"
#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "instance/Event_Perform.h"
#include "instance/Object_Table.h"
#include "rollback/Rollback_Deserializer.h"
#include "rollback/Rollback_SessionState.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "script/IBuffer.h"
#include "script/Script_Struct.h"
#include "script/VXObjectBase.h"

void Rollback_PrefsToValue(const PlayerPrefs& prefs, RValue* out)
{
    // The old value's references are released before it is overwritten, so the caller must pass an
    // initialised value.
    RValue_ReleaseRefs(out);
    *out = RValue_Undefined();
    // No data, or a size larger than the record can hold, leaves the result undefined instead of
    // reading past the array.
    if (prefs.size == 0 || prefs.size > sizeof prefs.data) return;
    // The buffer is laid over the record's own bytes, and the cast merely satisfies its
    // constructor; the bytes are read here, not written.
    IBuffer buffer(const_cast<uint8_t*>(prefs.data), int32_t(prefs.size), BUFFER_FIXED, 1, false);
    RollbackDeserializer reader(nullptr, 0);
    reader.SetForeign(true);
    reader.ReadValue(&buffer, nullptr, nullptr, out);
}

namespace {

// The player's record, or null (only a networked session would have
// players without one).
const PlayerInfo* RecordOf(int32_t player)
{
    const RollbackSessionState& s = Rollback_SessionState();
    const auto found = s.playerInfo.find(player);
    // The pointer leads into the session's map and holds as long as the entry stays there.
    return found == s.playerInfo.end() ? nullptr : &found->second;
}

}  // namespace

void Rollback_AddPlayerName(VXObjectBase* out, int32_t player)
{
    const RollbackSessionState& s = Rollback_SessionState();
    // A record wins even in a local session. Without one, player 1 of a sync test becomes "local
    // player 1"; in any other session of several players the error is raised and no name is
    // stored.
    if (const PlayerInfo* record = RecordOf(player)) {
        out->AddString("player_name", record->name.c_str(), 0);
    } else if (s.playerCount == 1 || s.sessionType == kSessionSyncTest) {
        const std::string name = "local player " + std::to_string(player);
        out->AddString("player_name", name.c_str(), 0);
    } else {
        Error_Raise("Failed to get user info for player_id %d.", player);
    }
}

void Rollback_AddPlayerDetails(VXObjectBase* out, int32_t player)
{
    // A player without a record: empty texts, sprite -1 and "User".
    const PlayerInfo none;
    const PlayerInfo* record = RecordOf(player);
    const PlayerInfo& p = record ? *record : none;
    out->AddString("player_avatar_url", p.avatarUrl.c_str(), 0);
    out->AddReal("player_avatar_sprite", p.avatarSprite, 0);
    out->AddString("player_type", p.guest ? "Guest" : "User", 0);
    out->AddString("player_user_id", p.userId.c_str(), 0);
}

RValue Rollback_GetPlayerInfo(int32_t player)
{
    // The struct exists before the range check, so a refused player still gets an empty struct
    // back.
    RValue result = RValue_Undefined();
    Struct_Create(&result);
    if (player < 0 || player >= Rollback_SessionState().playerCount) {
        Error_Raise("Info player_id %d is out of range.", player);
        return result;
    }
    // The same two helpers fill a player's instance, so the struct and the object carry the same
    // names and details.
    Rollback_AddPlayerName(result.obj, player);
    Rollback_AddPlayerDetails(result.obj, player);
    return result;
}

CLayer* Rollback_PlayerLayer()
{
    const RollbackSessionState& s = Rollback_SessionState();
    const char* name = s.playerLayer.empty() ? "Instances" : s.playerLayer.c_str();
    // Looked up in the current room on each call, so the layer has to exist in that room. Callers
    // must handle null, which is returned after the error.
    CLayer* layer = CLayerManager::GetLayerFromName(Room_Current(), name);
    if (!layer)
        Error_Raise("Could not get the layer to create players. You should pass layer name to the "
                    "rollback_define_player function or create Instances layer.");
    return layer;
}

void Rollback_CreatePlayerObjects()
{
    RollbackSessionState& s = Rollback_SessionState();
    DebugConsole.Output("Creating %d player objects in room.\n", int(s.playerInstances.size()));
    CLayer* layer = Rollback_PlayerLayer();
    if (!layer) return;
    // Ids first: a Create event may change the map.
    std::vector<int32_t> players;
    for (const auto& entry : s.playerInstances) players.push_back(entry.first);
    for (int32_t player : players) Rollback_CreatePlayerObject(layer, player);
}

// Makes the instance, records it, stores its members and then runs its events. The events rely on
// that order.
void Rollback_CreatePlayerObject(CLayer* layer, int32_t player)
{
    RollbackSessionState& s = Rollback_SessionState();
    DebugConsole.Output("Creating player object for player %d.\n", player);
    // With -1 no player object was named, and creating instances is left to the game.
    if (s.playerObject == -1) {
        DebugConsole.Output(
            "If player objects are created manually, make sure they are managed or multiplayer may not work "
            "correctly.\n");
        return;
    }
    if (!Object_Exists(s.playerObject)) {
        DebugConsole.Output("Could not find the provided player object: %d.\n", s.playerObject);
        return;
    }
    CRoom* room = Room_Current();
    if (!room) return;
    CInstance* instance = room->AddInstanceOnLayer(0, 0, layer, s.playerObject);
    if (!instance) return;
    if (!instance->Has(INSTANCE_MANAGED)) Error_Raise("Player objects must be managed when running multiplayer games.");
    // Recorded before the events run, so code in them that looks up this player's instance finds
    // the new id and not an old one.
    s.playerInstances[player] = instance->id;

    // The player members are stored ahead of both events, so a Create event can already read
    // player_id or player_local.
    Rollback_AddPlayerName(instance, player);
    instance->AddReal("player_id", player, 0);
    instance->AddBool("player_local", player == s.localPlayerId, 0);
    Rollback_AddPlayerDetails(instance, player);
    // Stays undefined when the player has no preferences, so the member is present either way.
    RValue prefs = RValue_Undefined();
    if (const auto found = s.playerPrefs.find(player); found != s.playerPrefs.end())
        Rollback_PrefsToValue(found->second, &prefs);
    instance->AddValue("player_prefs", &prefs, 0);
    // Has to come after AddValue, which still reads the local value.
    RValue_ReleaseRefs(&prefs);

    Perform_Event_Safe(instance, instance, EVENT_PRECREATE, 0);
    Perform_Event_Safe(instance, instance, EVENT_CREATE, 0);
    // Set after both events have returned, so during them the instance does not yet count as
    // created.
    instance->instanceFlags |= INSTANCE_CREATE_DONE;
}
