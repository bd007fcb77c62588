// What the dispatcher's cases share with the asset's entity functions: the
// checks of the records the server sends, done where they enter, and the
// cases kept in files of their own.
#pragma once
#include <cstddef>

#include "script/Script_Var.h"

class VXObjectBase;

// The name of the first member of an entity record that is missing or of the
// wrong kind (the record itself when it is no struct), or null when the
// record is sound: `type` a number, `entityId` an entity id, `worldInd` a
// world of ROOM_LIST, `x` and `y` finite numbers.
const char* scrClient_BadEntityMember(const ScriptVar& record, VXObjectBase* self, VXObjectBase* other);
// A whole number that indexes ROOM_LIST.
bool scrClient_IsWorld(const ScriptVar& worldInd);
// One trace: "<what> dropped: member missing or mistyped: <member>".
void scrClient_Dropped(const char* what, const char* member, VXObjectBase* self, VXObjectBase* other);
// A tile on one axis (`vertical`: y) inside the world: in a world room of
// ROOM_LIST, 0 up to the room's size in tiles; in any other room (the
// character arrives before its world room starts), 0 up to kMaxWorldTiles.
// Given the tile's `world`, the room's size bounds it only when that world's
// room is the one running; a tile of another world goes up to
// kMaxWorldTiles. A step (`relative`) may go that far either way. Server
// coordinates beyond it would make depths and positions no float can hold.
bool scrClient_IsTile(const ScriptVar& v, bool vertical, bool relative = false, const ScriptVar* world = nullptr);
constexpr double kMaxWorldTiles = 65536;
// "x" or "y" when a sound entity record stands outside the world, else null.
const char* scrClient_OutsideEntityTile(const ScriptVar& record);
// One trace: "<what> dropped: tile outside the world room: <member>".
void scrClient_Outside(const char* what, const char* member, VXObjectBase* self, VXObjectBase* other);

// The receive queue (scrClientNew fills it, oldest first): a new frame's
// budget, spent first on the messages left from earlier frames; how many
// wait; and forgetting them (a new session).
void scrClient_BeginFrame(VXObjectBase* self, VXObjectBase* other);
size_t scrClient_Queued();
void scrClient_ForgetQueued();

// The ResChar case of scrClientJson (self the session object).
void scrClient_ResChar(const ScriptVar& msg, VXObjectBase* self, VXObjectBase* other);

// The handlers of the world events that bring entities in, move and hide
// them, in the dispatcher's event table.
void scrClient_DeltaCreate(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other);
void scrClient_DeltaDelete(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other);
void scrClient_DeltaUpdateFace(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other);
void scrClient_DeltaMoveSelf(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other);
void scrClient_DeltaMove(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other);
void scrClient_DeltaRejectMove(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other);
void scrClient_DeltaPath(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other);
void scrClient_DeltaTeleportEntity(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other);
void scrClient_DeltaPlayerVisible(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other);

// Binds isPlayerId, applyVariables, the spawners, handleCreation,
// handleUpdate and scrFaceToCompassStr (the asset's initialiser).
void scrClient_BindEntityFunctions(VXObjectBase* self);
