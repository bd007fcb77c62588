// objTextDamage, Step: the label rises and fades, its alpha lowered by a
// share scaled to the frame's length (f is 1 for a frame of one nominal
// step, more when frames run slow), and goes once it is clear. The kinds
// differ in their depth, and the critical marker holds still and all but
// keeps its alpha until its alarm.
//
// depth = (object_index is objTextDamageMp, objTextHealing, objTextHealMana or objTextVisual)
//     ? -y - 2000 : -y + 100;
// var f = global.room_speed * (delta_time / 1000000);
// image_alpha -= (object_index == objTextDamageCritical ? 0.00000015 : 0.015) * f;
// if (object_index != objTextDamageCritical) y -= 0.1;
// if (image_alpha < 0) instance_destroy();
#include "session/scrClient/scrClient_Events.h"
#include "social/Social_Handles.h"

namespace {

// The kinds drawn over the others: mana, healing, mana gain, sign texts.
bool DrawsAbove(double object)
{
    return object == kObjTextDamageMp || object == kObjTextHealing || object == kObjTextHealMana ||
           object == kObjTextVisual;
}
}  // namespace

COMPILED_FUNCTION(dvl_Object_objTextDamage_Step_0)
{
    CompiledFrame frame(dvl_Object_objTextDamage_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    const double object = Compiled_GetMember(self, v_object_index).Real();
    const double y = Compiled_GetMember(self, v_y).Real();
    Compiled_SetMember(self, v_depth, ScriptVar(DrawsAbove(object) ? -y - 2000 : -y + 100));
    frame.Line(3);
    const ScriptVar speed = Compiled_GetGlobal(v_room_speed);
    const double f = World_IsNumber(speed) ? speed.Real() * (Compiled_GetGlobal(v_delta_time).Real() / 1000000.0) : 1.0;
    frame.Line(4);
    const bool critical = object == kObjTextDamageCritical;
    const double alpha = Compiled_GetMember(self, v_image_alpha).Real() - (critical ? 0.00000015 : 0.015) * f;
    Compiled_SetMember(self, v_image_alpha, ScriptVar(alpha));
    frame.Line(5);
    if (!critical) Compiled_SetMember(self, v_y, ScriptVar(y - 0.1));
    frame.Line(6);
    if (alpha < 0) Compiled_CallBuiltin(b_instance_destroy, self, other);
    return frame.Return();
}
