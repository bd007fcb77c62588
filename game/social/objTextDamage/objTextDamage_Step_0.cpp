// objTextDamage, Step: the number rises and fades (0.015 of its alpha a
// step at 60 steps a second, scaled to the game's speed) and goes once it
// is clear.
//
// depth = 100 - y;
// image_alpha -= 0.015 * 60 / game_get_speed(gamespeed_fps);
// y -= 0.1;
// if (image_alpha < 0) instance_destroy();
#include "script/Compiled_Api.h"

namespace {
CompiledBuiltin b_instance_destroy{"instance_destroy"};
CompiledVariable v_depth{"depth"};
CompiledVariable v_y{"y"};
CompiledVariable v_image_alpha{"image_alpha"};
CompiledBuiltin b_game_get_speed{"game_get_speed"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objTextDamage_Step_0)
{
    CompiledFrame frame(dvl_Object_objTextDamage_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_depth, ScriptVar(100.0) - Compiled_GetMember(self, v_y));
    frame.Line(2);
    const double fps = Compiled_CallBuiltin(b_game_get_speed, self, other, ScriptVar(0.0)).Real();
    const double frameTime = fps > 0 ? 60.0 / fps : 1.0;
    const double alpha = Compiled_GetMember(self, v_image_alpha).Real() - 0.015 * frameTime;
    Compiled_SetMember(self, v_image_alpha, ScriptVar(alpha));
    frame.Line(3);
    Compiled_SetMember(self, v_y, Compiled_GetMember(self, v_y) - ScriptVar(0.1));
    frame.Line(4);
    if (alpha < 0) Compiled_CallBuiltin(b_instance_destroy, self, other);
    return frame.Return();
}
