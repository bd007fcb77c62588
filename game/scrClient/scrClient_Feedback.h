// What the world events that show something share: reading a Deltas
// record's members with their checks, running steps on the entity a record
// names, the same-world test, and the making of short-lived feedback
// instances (numbers, effects, markers) under the per-step cap.
#pragma once
#include <string>

#include "foundation/World.h"
#include "scrClient/scrClient_Events.h"
#include "script/Compiled_Api.h"
#include "script/Script_With.h"

class VXObjectBase;

// Feedback objects, by their index in the game file (the notice lists and
// the HUD are in scrClient_Events.h).
constexpr double kObjDebugBlock = 7;
constexpr double kObjBloodFloor = 12;
constexpr double kObjTextHealMana = 16;
constexpr double kObjTextDamageCritical = 48;
constexpr double kObjTextDamageMp = 56;
constexpr double kObjTextDamage = 63;
constexpr double kObjTextDamageElemental = 98;
constexpr double kObjEffect = 132;
constexpr double kObjTextHealing = 141;
constexpr double kObjProjectile = 149;

// Feedback instances one step may make unless game.ini says otherwise
// ([world] feedback_per_step).
constexpr double kFeedbackPerStep = 256;

// One world event being applied: its kind's name for traces, the record,
// and the dispatcher's self and other.
struct WorldEvent {
    const char* name;
    const ScriptVar& delta;
    VXObjectBase* self;
    VXObjectBase* other;

    ScriptVar Get(const CompiledVariable& v) const { return Compiled_GetMember(delta, v); }
    // One trace naming the kind and the member; the event goes no further.
    void Drop(const char* member) const;
    // A required entity id (whole, within ±2^31) from the member.
    bool Id(const CompiledVariable& v, const char* member, ScriptVar& id) const;
    bool Id(ScriptVar& id) const;
    // A required finite number.
    bool Number(const CompiledVariable& v, const char* member, ScriptVar& out) const;
    // A required boolean (a number counts, as the runtime reads it).
    bool Boolean(const CompiledVariable& v, const char* member, ScriptVar& out) const;
    // A required member of any kind but undefined.
    bool Present(const CompiledVariable& v, const char* member, ScriptVar& out) const;

    // The entity's active instance as self for the body; skipped silently
    // when the registry gives none.
    template <class F>
    void ToEntity(const ScriptVar& id, F body) const
    {
        const ScriptVar ins = Compiled_CallScript(dvl_Script_EntityFind, self, other, id);
        scrClient_With(self, other, ins, body);
    }
    // The same for every active instance of an object.
    template <class F>
    void ToEvery(double object, F body) const
    {
        const ScriptVar target(object);
        scrClient_With(self, other, target, body);
    }
};

// A variable of an instance (or a member of a struct), undefined when it
// has none: the records the server sends need not carry every member.
ScriptVar scrClient_Read(const ScriptVar& target, const CompiledString& name, VXObjectBase* self, VXObjectBase* other);
ScriptVar scrClient_Read(VXObjectBase* target, const CompiledString& name, VXObjectBase* self, VXObjectBase* other);

// The local player's instance when it exists, else undefined.
ScriptVar scrClient_LocalPlayer(VXObjectBase* self, VXObjectBase* other);
// True when the local player exists and its entityId equals the id.
bool scrClient_IsLocal(const ScriptVar& id, VXObjectBase* self, VXObjectBase* other);
// True when the local player exists and its worldInd equals the world.
bool scrClient_InPlayerWorld(const ScriptVar& worldInd, VXObjectBase* self, VXObjectBase* other);

// An instance of the object on the layer "Instances" (depth 0 in a room
// without it) at (x, y), with the creation struct's members set before its
// Create event when one is given; noone past the step's cap (counted, and
// traced once by scrClient_FeedbackStepEnd).
ScriptVar scrClient_ShowFeedback(double object, const ScriptVar& x, const ScriptVar& y, VXObjectBase* self,
                             VXObjectBase* other, const ScriptVar& creation = ScriptVar());
// The creation struct {sprite_index: sprite}.
ScriptVar scrClient_SpriteCreation(const ScriptVar& sprite);
// Ends the step's count: one trace when instances were refused, and the
// count starts again (objController's Begin Step).
void scrClient_FeedbackStepEnd(VXObjectBase* self, VXObjectBase* other);
// Feedback instances refused since the count last started.
double scrClient_FeedbackRefused();

// The handlers of the world events that change bodies and show what
// happens to them, in the dispatcher's event table.
#define SCRCLIENT_DELTA(fn) void fn(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
SCRCLIENT_DELTA(scrClient_DeltaColour);
SCRCLIENT_DELTA(scrClient_DeltaOutfitSelect);
SCRCLIENT_DELTA(scrClient_DeltaPathEndpointAdd);
SCRCLIENT_DELTA(scrClient_DeltaPathEndpointDelete);
SCRCLIENT_DELTA(scrClient_DeltaLosCheck);
SCRCLIENT_DELTA(scrClient_DeltaPvpSet);
SCRCLIENT_DELTA(scrClient_DeltaDamageEntity);
SCRCLIENT_DELTA(scrClient_DeltaUpdateName);
SCRCLIENT_DELTA(scrClient_DeltaPvpUpdate);
SCRCLIENT_DELTA(scrClient_DeltaCanChangeName);
SCRCLIENT_DELTA(scrClient_DeltaPlayerDied);
SCRCLIENT_DELTA(scrClient_DeltaActionRadius);
SCRCLIENT_DELTA(scrClient_DeltaSpawnProjectile);
SCRCLIENT_DELTA(scrClient_DeltaSpawnEffect);
SCRCLIENT_DELTA(scrClient_DeltaCharRecover);
SCRCLIENT_DELTA(scrClient_DeltaStatusEffects);
SCRCLIENT_DELTA(scrClient_DeltaAntilogoutUpdate);
SCRCLIENT_DELTA(scrClient_DeltaHealEntity);
SCRCLIENT_DELTA(scrClient_DeltaManaEntity);
SCRCLIENT_DELTA(scrClient_DeltaRuneCreate);
SCRCLIENT_DELTA(scrClient_DeltaPlayerExhaust);
SCRCLIENT_DELTA(scrClient_DeltaBanEntity);
SCRCLIENT_DELTA(scrClient_DeltaAttackMode);
SCRCLIENT_DELTA(scrClient_DeltaFragsUpdate);
SCRCLIENT_DELTA(scrClient_DeltaFireDirect);
#undef SCRCLIENT_DELTA
