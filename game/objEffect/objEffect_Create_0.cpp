// objEffect, Create: a one-shot effect animation. Its creator gives the
// sprite (through the creation struct or after) and the target.
//
// target = noone;
// depth = -y - 50;
// sprite_spell = [791, 36, 139];
// image_speed = 60 / game_get_speed(gamespeed_fps);
#include "foundation/Session.h"
#include "script/Compiled_Api.h"

namespace {
CompiledBuiltin b_newArray{"@@NewDVLArray@@"};
CompiledBuiltin b_game_get_speed{"game_get_speed"};
CompiledVariable v_target{"target"};
CompiledVariable v_depth{"depth"};
CompiledVariable v_y{"y"};
CompiledVariable v_sprite_spell{"sprite_spell"};
CompiledVariable v_image_speed{"image_speed"};
constexpr double kGamespeedFps = 0;
}  // namespace

COMPILED_FUNCTION(dvl_Object_objEffect_Create_0)
{
    CompiledFrame frame(dvl_Object_objEffect_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_target, ScriptVar(kNoone));
    frame.Line(2);
    Compiled_SetMember(self, v_depth, ScriptVar(0.0) - Compiled_GetMember(self, v_y) - ScriptVar(50.0));
    frame.Line(3);
    Compiled_SetMember(self, v_sprite_spell, Compiled_CallBuiltin(b_newArray, self, other, ScriptVar(791.0),
                                                                  ScriptVar(36.0), ScriptVar(139.0)));
    frame.Line(4);
    const double fps = Compiled_CallBuiltin(b_game_get_speed, self, other, ScriptVar(kGamespeedFps)).Real();
    Compiled_SetMember(self, v_image_speed, ScriptVar(fps > 0 ? 60.0 / fps : 1.0));
    return frame.Return();
}
