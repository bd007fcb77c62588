// objTextDamage, Draw GUI: the label, literally (no markup) and cut to what
// the screen keeps, at its room position relative to view 0's camera (the
// view's corner counts as (0, 0) without one) plus its kind's offset, in the
// font GUI_outline, centred both ways. The critical marker draws its sprite
// instead, at half size and fully opaque, and keeps it animating.
//
// var vx = camera_get_view_x(view_camera[0]), vy = camera_get_view_y(view_camera[0]);
// if (object_index == objTextDamageCritical) {
//     draw_sprite_ext(761, image_index, x - vx, y - vy, 0.5, 0.5, 0, c_white, 1);
//     image_speed = 0.15;
//     exit;
// }
// var colour = textColor, s = size, dx = 0, dy = -6;
// switch (object_index) {
//     case objTextDamageMp: colour = 16711680; break;
//     case objTextHealing: colour = 8164351; dx = -6; break;
//     case objTextHealMana: colour = 16766127; dx = 6; break;
//     case objTextVisual: colour = 4235519; s = 0.5; dy = -20; break;
// }
// lettering(LetteringLiteral(string(text))).base_format("GUI_outline", colour).scale(s)
//     .align(fa_center, fa_middle).draw(x - vx + dx, y - vy + dy);
#include "lettering/__LetteringSystem/Lettering.h"
#include "foundation/Screens.h"
#include "session/scrClient/scrClient_Events.h"
#include "social/Social_Handles.h"

namespace {
constexpr double kFaCenter = 1;
constexpr double kFaMiddle = 1;
// The critical-hit marker's picture.
constexpr double kSprCritical = 761;

// What a kind draws its text with.
struct Look {
    double colour;  // < 0: textColor
    double scale;   // < 0: size
    double dx, dy;
};
Look LookOf(double object)
{
    if (object == kObjTextDamageMp) return {16711680, -1, 0, -6};
    if (object == kObjTextHealing) return {8164351, -1, -6, -6};
    if (object == kObjTextHealMana) return {16766127, -1, 6, -6};
    if (object == kObjTextVisual) return {4235519, 0.5, 0, -20};
    return {-1, -1, 0, -6};
}
}  // namespace

COMPILED_FUNCTION(dvl_Object_objTextDamage_Draw_64)
{
    CompiledFrame frame(dvl_Object_objTextDamage_Draw_64_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar camera = Compiled_GetGlobalAt(v_view_camera, 0);
    double vx = 0, vy = 0;
    if (World_IsNumber(camera) && camera.Real() >= 0) {
        vx = Compiled_CallBuiltin(b_camera_get_view_x, self, other, camera).Real();
        vy = Compiled_CallBuiltin(b_camera_get_view_y, self, other, camera).Real();
    }
    const double x = Compiled_GetMember(self, v_x).Real() - vx;
    const double y = Compiled_GetMember(self, v_y).Real() - vy;
    const double object = Compiled_GetMember(self, v_object_index).Real();
    frame.Line(2);
    if (object == kObjTextDamageCritical) {
        frame.Line(3);
        Compiled_CallBuiltin(b_draw_sprite_ext, self, other, ScriptVar(kSprCritical),
                             Compiled_GetMember(self, v_image_index), ScriptVar(x), ScriptVar(y), ScriptVar(0.5),
                             ScriptVar(0.5), ScriptVar(0.0), ScriptVar(kWhite), ScriptVar(1.0));
        frame.Line(4);
        Compiled_SetMember(self, v_image_speed, ScriptVar(0.15));
        return frame.Return();
    }
    frame.Line(7);
    const Look look = LookOf(object);
    const double colour = look.colour >= 0 ? look.colour : Compiled_GetMember(self, v_textColor).Real();
    const double scale = look.scale >= 0 ? look.scale : Compiled_GetMember(self, v_size).Real();
    frame.Line(14);
    const ScriptVar text =
        scrClient_ShownText(Compiled_CallBuiltin(b_string, self, other, Compiled_GetMember(self, v_text)), self, other);
    Screen_Letter(self, other, text, scale, kFaCenter, kFaMiddle, ScriptVar(x + look.dx), ScriptVar(y + look.dy),
                  colour);
    return frame.Return();
}
