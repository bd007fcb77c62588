// objBloodFloor, Create: a blood splat on the floor for ten seconds, drawn
// under the entities, its animation at the same speed whatever the frame
// time.
//
// alarm[0] = global.room_speed * 10;
// depth = 50;
// image_speed = 60 / game_get_speed(gamespeed_fps);
#include "script/Compiled_Api.h"

namespace {
CompiledBuiltin b_alarm_set{"alarm_set"};
CompiledBuiltin b_game_get_speed{"game_get_speed"};
CompiledVariable v_room_speed{"room_speed"};
CompiledVariable v_depth{"depth"};
CompiledVariable v_image_speed{"image_speed"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objBloodFloor_Create_0)
{
    CompiledFrame frame(dvl_Object_objBloodFloor_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_alarm_set, self, other, ScriptVar(0.0), Compiled_GetGlobal(v_room_speed) * ScriptVar(10.0));
    frame.Line(2);
    Compiled_SetMember(self, v_depth, ScriptVar(50.0));
    frame.Line(3);
    const double fps = Compiled_CallBuiltin(b_game_get_speed, self, other, ScriptVar(0.0)).Real();
    Compiled_SetMember(self, v_image_speed, ScriptVar(fps > 0 ? 60.0 / fps : 1.0));
    return frame.Return();
}
