// What the world events that show something share (scrClient_Feedback.h).
//
// function feedback(obj, x, y, creation) {
//     if (feedbackMade >= global.FEEDBACK_PER_STEP) { feedbackRefused++; return noone; }
//     feedbackMade++;
//     if (!layer_exists("Instances")) return instance_create_depth(x, y, 0, obj, creation);
//     return instance_create_layer(x, y, "Instances", obj, creation);
// }
//
// The count is the step's: objController's Begin Step ends it, tracing
// "World feedback: N instances refused in one step" when any were.
#include "scrClient/scrClient_Feedback.h"

#include <cmath>

#include "foundation/Session.h"
#include "scrClient/scrClient_World.h"

namespace {
CompiledBuiltin b_instance_exists{"instance_exists"};
CompiledBuiltin b_instance_create_layer{"instance_create_layer"};
CompiledBuiltin b_instance_create_depth{"instance_create_depth"};
CompiledBuiltin b_layer_exists{"layer_exists"};
CompiledBuiltin b_show_debug_message{"show_debug_message"};
CompiledBuiltin b_string{"string"};
CompiledBuiltin b_variable_instance_get{"variable_instance_get"};
CompiledVariable v_entityId{"entityId"};
CompiledVariable v_worldInd{"worldInd"};
CompiledVariable v_playerIns{"playerIns"};
CompiledVariable v_sprite_index{"sprite_index"};
CompiledVariable v_FEEDBACK_PER_STEP{"FEEDBACK_PER_STEP"};
constinit CompiledString s_Instances{"Instances"};

// Both counts are file-wide, shared by every caller of scrClient_ShowFeedback, and only
// scrClient_FeedbackStepEnd clears them. If that call stopped coming, the first count would stay
// at the cap and every later request would get noone.
double g_made = 0;
double g_refused = 0;

// The global is read again for each request, so a changed cap holds from the next one. A value
// that is negative or no number gives kFeedbackPerStep, while 0 is accepted and refuses
// everything. A fraction rounds up in effect: with 2.5 the counts 0, 1 and 2 pass, so three
// instances are made.
double Cap()
{
    const ScriptVar cap = Compiled_GetGlobal(v_FEEDBACK_PER_STEP);
    return World_IsNumber(cap) && cap.Real() >= 0 ? cap.Real() : kFeedbackPerStep;
}
}  // namespace

void WorldEvent::Drop(const char* member) const
{
    // The joined string is a temporary that lives until the end of this statement, so its c_str()
    // stays valid for the whole call but must not be kept after it.
    scrClient_Dropped((std::string("Deltas event ") + name).c_str(), member, self, other);
}

bool WorldEvent::Id(const CompiledVariable& v, const char* member, ScriptVar& id) const
{
    // The out value is written before the check, here and in the readers below, so after false it
    // holds the rejected value and the caller must stop there.
    id = Get(v);
    if (World_IsEntityId(id)) return true;
    Drop(member);
    return false;
}

bool WorldEvent::Id(ScriptVar& id) const { return Id(v_entityId, "entityId", id); }

bool WorldEvent::Number(const CompiledVariable& v, const char* member, ScriptVar& out) const
{
    out = Get(v);
    if (World_IsNumber(out)) return true;
    Drop(member);
    return false;
}

bool WorldEvent::Boolean(const CompiledVariable& v, const char* member, ScriptVar& out) const
{
    // The value is passed on unconverted: a member sent as 1 stays the number 1, so callers should
    // read it with Bool() and not compare kinds.
    out = Get(v);
    if (out.Kind() == VALUE_BOOL || World_IsNumber(out)) return true;
    Drop(member);
    return false;
}

bool WorldEvent::Present(const CompiledVariable& v, const char* member, ScriptVar& out) const
{
    // Only absence is refused here, so the caller still has to check the kind before using the
    // value as a number or a struct.
    out = Get(v);
    if (out.Kind() != VALUE_UNDEFINED) return true;
    Drop(member);
    return false;
}

ScriptVar scrClient_Read(const ScriptVar& target, const CompiledString& name, VXObjectBase* self, VXObjectBase* other)
{
    return Compiled_CallBuiltin(b_variable_instance_get, self, other, target, name);
}

ScriptVar scrClient_Read(VXObjectBase* target, const CompiledString& name, VXObjectBase* self, VXObjectBase* other)
{
    return scrClient_Read(Compiled_ObjectValue(target), name, self, other);
}

ScriptVar scrClient_LocalPlayer(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    // Existence is asked on each call because the global can still hold an instance that has since
    // been destroyed.
    if (!Compiled_CallBuiltin(b_instance_exists, self, other, player).Bool()) return ScriptVar();
    return player;
}

bool scrClient_IsLocal(const ScriptVar& id, VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar player = scrClient_LocalPlayer(self, other);
    // The kind test comes first so that no member is read from an undefined player.
    return player.Kind() != VALUE_UNDEFINED && Compiled_GetMember(player, v_entityId) == id;
}

bool scrClient_InPlayerWorld(const ScriptVar& worldInd, VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar player = scrClient_LocalPlayer(self, other);
    // An undefined world is turned away before the comparison, so it can't match a player whose
    // own worldInd is undefined.
    if (player.Kind() == VALUE_UNDEFINED || worldInd.Kind() == VALUE_UNDEFINED) return false;
    return Compiled_GetMember(player, v_worldInd) == worldInd;
}

ScriptVar scrClient_ShowFeedback(double object, const ScriptVar& x, const ScriptVar& y, VXObjectBase* self,
                             VXObjectBase* other, const ScriptVar& creation)
{
    // With a cap of 256 the counts 0 to 255 pass, and the 257th request of the step is refused.
    if (g_made >= Cap()) {
        ++g_refused;
        return ScriptVar(kNoone);
    }
    // Counted before the instance is made, because creation runs its Create event at once and a
    // request made from there must see the raised count.
    ++g_made;
    // Without a creation struct the argument is left out of the builtin call altogether, not
    // passed as undefined.
    const bool withCreation = creation.Kind() != VALUE_UNDEFINED;
    if (!Compiled_CallBuiltin(b_layer_exists, self, other, s_Instances).Bool())
        return withCreation ? Compiled_CallBuiltin(b_instance_create_depth, self, other, x, y, ScriptVar(0.0),
                                                   ScriptVar(object), creation)
                            : Compiled_CallBuiltin(b_instance_create_depth, self, other, x, y, ScriptVar(0.0),
                                                   ScriptVar(object));
    return withCreation ? Compiled_CallBuiltin(b_instance_create_layer, self, other, x, y, s_Instances,
                                               ScriptVar(object), creation)
                        : Compiled_CallBuiltin(b_instance_create_layer, self, other, x, y, s_Instances,
                                               ScriptVar(object));
}

ScriptVar scrClient_SpriteCreation(const ScriptVar& sprite)
{
    ScriptVar creation = Compiled_NewStruct();
    Compiled_SetMember(creation, v_sprite_index, sprite);
    return creation;
}

void scrClient_FeedbackStepEnd(VXObjectBase* self, VXObjectBase* other)
{
    // The trace has to come before the reset, since it prints the refused count: 300 requests
    // under a cap of 256 report 44.
    if (g_refused > 0)
        Compiled_CallBuiltin(b_show_debug_message, self, other,
                             ScriptVar("World feedback: ") + Compiled_CallBuiltin(b_string, self, other, ScriptVar(g_refused)) +
                                 ScriptVar(" instances refused in one step"));
    g_made = 0;
    g_refused = 0;
}

// Read this before scrClient_FeedbackStepEnd runs, as afterwards it gives 0.
double scrClient_FeedbackRefused() { return g_refused; }
