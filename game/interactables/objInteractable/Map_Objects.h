// What the map objects share: the quest triggers' kinds and their click
// test, which the vocation chests run as well.
#pragma once
#include "script/Compiled_Api.h"

// How near the local player must stand: its box at most 16 pixels from the
// trigger's, less than 16, or within the depot's reach of the first magic
// pillar (32 pixels).
enum class TriggerReach { AtMost16, Under16, Depot };

// One kind of trigger: its object, the request's Type, the number it adds
// (extra nullptr for none) and its reach.
struct TriggerKind {
    const char* object;
    const char* type;
    const char* extra;
    double value;
    TriggerReach reach;
};

// Every trigger kind, in one table.
const TriggerKind* Interactable_Kinds(size_t* count);
// The kind of the instance's object, nullptr for none.
const TriggerKind* Interactable_KindOf(VXObjectBase* self, VXObjectBase* other);

// The click test: the local player within reach, a button of mouse device 0
// pressed in this step outside the HUD's open window, the cursor's room
// point inside the rectangle of sprite 155's size at (x, y), edges
// included; then the request
// {Type, playerId, extra} goes through scrSend. True when it was sent.
bool Interactable_Trigger(VXObjectBase* self, VXObjectBase* other, const TriggerKind& kind);

// The local player's instance when it is one that exists with a numeric id
// and position; noone otherwise (traced once).
ScriptVar Interactable_Player(VXObjectBase* self, VXObjectBase* other);

// Object and sprite indices the map objects use.
constexpr double kObjPlayerIndex = 47;
constexpr double kObjFire1 = 39;
constexpr double kSprClickSize = 155;
constexpr double kSprSignEffect = 337;
constexpr double kSprChestEffect = 139;
