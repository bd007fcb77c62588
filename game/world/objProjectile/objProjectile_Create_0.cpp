// objProjectile, Create: a missile waiting for its creator's target, its
// animation at the same pace whatever the frame time.
//
// target = noone;
// targetPos = undefined; tarX = undefined; tarY = undefined;
// hitSpr = undefined;
// spd = 0;
// image_speed = 1 * (global.room_speed * (delta_time / 1000000));
#include "foundation/Session.h"
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objProjectile_Create_0)
{
    CompiledFrame frame(dvl_Object_objProjectile_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_target, ScriptVar(kNoone));
    frame.Line(2);
    Compiled_SetMember(self, v_targetPos, ScriptVar());
    Compiled_SetMember(self, v_tarX, ScriptVar());
    Compiled_SetMember(self, v_tarY, ScriptVar());
    frame.Line(3);
    Compiled_SetMember(self, v_hitSpr, ScriptVar());
    frame.Line(4);
    Compiled_SetMember(self, v_spd, ScriptVar(0.0));
    frame.Line(5);
    Compiled_SetMember(self, v_image_speed,
                       ScriptVar(1.0) * (Compiled_GetGlobal(v_room_speed) *
                                         (Compiled_GetGlobal(v_delta_time) / ScriptVar(1000000.0))));
    return frame.Return();
}
