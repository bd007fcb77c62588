// objTextDamage, Draw GUI: the number, literally (no markup), at its room
// position relative to the camera's view, in the font GUI_outline at its
// size. The mana, healing and mana-gain numbers have colours of their own;
// the critical marker draws its sprite instead.
//
// var vx = camera_get_view_x(view_camera[0]), vy = camera_get_view_y(view_camera[0]);
// if (object_index == objTextDamageCritical) { draw_sprite_ext(sprite_index, image_index, x - vx, y - vy, 1, 1, 0, c_white, image_alpha); exit; }
// var colour = textColor;
// switch (object_index) { case objTextDamageMp: colour = 16711680; break;
//     case objTextHealing: colour = 8164351; break; case objTextHealMana: colour = 16766127; break; }
// lettering(LetteringLiteral(string(text))).base_format("GUI_outline", colour).scale(size)
//     .align(fa_center, fa_middle).draw(x - vx, y - vy);
#include "lettering/__LetteringSystem/Lettering.h"
#include "foundation/Screens.h"
#include "session/scrClient/scrClient_Events.h"

namespace {
CompiledBuiltin b_camera_get_view_x{"camera_get_view_x"};
CompiledBuiltin b_camera_get_view_y{"camera_get_view_y"};
CompiledBuiltin b_draw_sprite_ext{"draw_sprite_ext"};
CompiledBuiltin b_string{"string"};
CompiledVariable v_view_camera{"view_camera"};
CompiledVariable v_object_index{"object_index"};
CompiledVariable v_sprite_index{"sprite_index"};
CompiledVariable v_image_index{"image_index"};
CompiledVariable v_image_alpha{"image_alpha"};
CompiledVariable v_x{"x"};
CompiledVariable v_y{"y"};
CompiledVariable v_text{"text"};
CompiledVariable v_textColor{"textColor"};
CompiledVariable v_size{"size"};
constexpr double kFaCenter = 1;
constexpr double kFaMiddle = 1;
}  // namespace

COMPILED_FUNCTION(dvl_Object_objTextDamage_Draw_64)
{
    CompiledFrame frame(dvl_Object_objTextDamage_Draw_64_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar camera = Compiled_GetGlobalAt(v_view_camera, 0);
    double vx = 0, vy = 0;
    if (camera.Real() >= 0) {
        vx = Compiled_CallBuiltin(b_camera_get_view_x, self, other, camera).Real();
        vy = Compiled_CallBuiltin(b_camera_get_view_y, self, other, camera).Real();
    }
    const ScriptVar x = Compiled_GetMember(self, v_x) - ScriptVar(vx);
    const ScriptVar y = Compiled_GetMember(self, v_y) - ScriptVar(vy);
    const double object = Compiled_GetMember(self, v_object_index).Real();
    frame.Line(2);
    if (object == kObjTextDamageCritical) {
        Compiled_CallBuiltin(b_draw_sprite_ext, self, other, Compiled_GetMember(self, v_sprite_index),
                             Compiled_GetMember(self, v_image_index), x, y, ScriptVar(1.0), ScriptVar(1.0),
                             ScriptVar(0.0), ScriptVar(kWhite), Compiled_GetMember(self, v_image_alpha));
        return frame.Return();
    }
    frame.Line(3);
    double colour = Compiled_GetMember(self, v_textColor).Real();
    if (object == kObjTextDamageMp) colour = 16711680;
    if (object == kObjTextHealing) colour = 8164351;
    if (object == kObjTextHealMana) colour = 16766127;
    frame.Line(6);
    const ScriptVar text = Compiled_CallScript(dvl_Script_LetteringLiteral, self, other,
                                               Compiled_CallBuiltin(b_string, self, other, Compiled_GetMember(self, v_text)));
    Screen_Letter(self, other, text, Compiled_GetMember(self, v_size).Real(), kFaCenter, kFaMiddle, x, y, colour);
    return frame.Return();
}
