// objOtherPlayer, Step: another player walks as every entity does; the
// local player's control (keys, pad, attacks, roofs) never runs for it.
//
// event_perform_object(objEntity, ev_step, ev_step_normal);
// depth = -y - x;
#include "foundation/World.h"
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

namespace {
constexpr double kEvStep = 3, kEvStepNormal = 0;
}  // namespace

COMPILED_FUNCTION(dvl_Object_objOtherPlayer_Step_0)
{
    CompiledFrame frame(dvl_Object_objOtherPlayer_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_event_perform_object, self, other, ScriptVar(kObjEntity), ScriptVar(kEvStep),
                         ScriptVar(kEvStepNormal));
    frame.Line(2);
    Compiled_SetMember(self, v_depth, ScriptVar(0.0) - Compiled_GetMember(self, v_y) - Compiled_GetMember(self, v_x));
    return frame.Return();
}

// Alarm 0: other players show no ban notice.
COMPILED_FUNCTION(dvl_Object_objOtherPlayer_Alarm_0)
{
    CompiledFrame frame(dvl_Object_objOtherPlayer_Alarm_0_entry, self, result, argc, args);
    return frame.Return();
}
