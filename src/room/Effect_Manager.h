// The effects manager: makes effect instances, attaches the instances the
// room data names when the game starts, steps them once a game step, gives
// them the room events, and lets them go at game end. The layer walk calls
// Layer_CallEffectEvent around each layer. Main thread only.
#pragma once
#include <cstdint>

class CRoom;
class EffectInstance;
struct CLayer;

// An instance of the type (a filter host, or the struct the effect's
// constructor script makes), or null when the type names neither.
EffectInstance* Effects_CreateInstance(const char* typeName);
// Game start: the instances of every room's layers; once per run (until
// Effects_Clear).
void Effects_Init();
// Once a game step; null: the current room.
void Effects_Step(CRoom* room);
// "room_start" or "room_end" on every effect of the room's effect layers
// (null: the current room), optionally only on visible layers.
void Effects_CallRoomEvent(const char* name, CRoom* room, bool visibleOnly);
// Game end: every room's layers let their effects go, the pool is freed.
void Effects_Clear();
// "layer_begin" or "layer_end" on the layer's effect while it is enabled,
// with the Draw event (type, subtype) as the current event.
void Layer_CallEffectEvent(CLayer* layer, const char* name, int32_t type, int32_t subtype);
// The room's effect-layer list: no duplicates; a removed id's place goes to
// the last id.
void Room_AddEffectLayerID(CRoom* room, int32_t layerId);
void Room_RemoveEffectLayerID(CRoom* room, int32_t layerId);
// The effect builtins (registered with the layer builtins).
void Effect_RegisterBuiltins();
