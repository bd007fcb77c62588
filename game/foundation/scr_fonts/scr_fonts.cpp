// The asset scr_fonts: the hit test of the HUD's buttons, the bar painter
// and the eight outlined text styles. None keeps state; all work in the
// caller's coordinates (GUI pixels for every caller).
//
// function on_button(px, py, button) {
//     var w = sprite_get_width(button.spr), h = sprite_get_height(button.spr);
//     return point_in_rectangle(px, py, button.x, button.y, button.x + w, button.y + h);
// }
// function draw_bar(x, y, sprite, value, max) {
//     if (max <= 0) exit;
//     var w = sprite_get_width(sprite), h = sprite_get_height(sprite);
//     draw_sprite_stretched(sprite, 0, x, y, max(0, min(value / max * w, w)), h);
// }
// function draw_textGUI(x, y, scale, text, colour = c_white) {
//     draw_set_font(2); draw_set_colour(c_black);
//     var o = 1 * scale;
//     draw_text_transformed(x - o, y, text, scale, scale, 0);
//     draw_text_transformed(x + o, y, text, scale, scale, 0);
//     draw_text_transformed(x, y - o, text, scale, scale, 0);
//     draw_text_transformed(x, y + o, text, scale, scale, 0);
//     draw_set_colour(int64(colour));
//     draw_text_transformed(x, y, text, scale, scale, 0);
// }
// function draw_textChat(x, y, scale, text, valign = 0, halign = 1) {
//     draw_set_valign(int64(valign)); draw_set_halign(int64(halign));
//     ... as draw_textGUI, the face in c_yellow
// }
// draw_textDamage (c_red), draw_textMidLag (c_orange), draw_textHealing
// (c_lime), draw_textDamageMana (c_blue), draw_textEntity (c_lime) as
// draw_textChat; draw_textBroadcast (c_red) as well, at scale 0.5 whatever
// is passed.
//
// The texts are drawn by the plain text drawing: no markup is read, so a
// text from the server shows as sent. A bar with max 0 or below draws
// nothing (the width would divide by it); a value below 0 fills none of it
// (a negative width would draw leftwards, out of the bar's frame).
#include "foundation/Foundation_Handles.h"
#include "script/Compiled_Api.h"

namespace {

constexpr double kFont = 2;
constexpr double kBlack = 0;
constexpr double kFontsWhite = 16777215;
constexpr double kYellow = 65535;
constexpr double kRed = 255;
constexpr double kOrange = 4235519;
constexpr double kLime = 65280;
constexpr double kBlue = 16711680;

ScriptVar Or(const RValue& v, double fallback)
{
    const ScriptVar value(v);
    return value.Kind() == VALUE_UNDEFINED ? ScriptVar(fallback) : value;
}

// The four black passes one outline distance off, then the face.
void Outlined(VXObjectBase* self, VXObjectBase* other, const ScriptVar& x, const ScriptVar& y, const ScriptVar& scale,
              const ScriptVar& text, const ScriptVar& face)
{
    Compiled_CallBuiltin(b_draw_set_font, self, other, ScriptVar(kFont));
    Compiled_CallBuiltin(b_draw_set_colour, self, other, ScriptVar(kBlack));
    const ScriptVar o = ScriptVar(1.0) * scale;
    const ScriptVar zero(0.0);
    Compiled_CallBuiltin(b_draw_text_transformed, self, other, x - o, y, text, scale, scale, zero);
    Compiled_CallBuiltin(b_draw_text_transformed, self, other, x + o, y, text, scale, scale, zero);
    Compiled_CallBuiltin(b_draw_text_transformed, self, other, x, y - o, text, scale, scale, zero);
    Compiled_CallBuiltin(b_draw_text_transformed, self, other, x, y + o, text, scale, scale, zero);
    Compiled_CallBuiltin(b_draw_set_colour, self, other, face);
    Compiled_CallBuiltin(b_draw_text_transformed, self, other, x, y, text, scale, scale, zero);
}

// The seven styles that set the alignment: (x, y, scale, text, valign, halign).
void Aligned(VXObjectBase* self, VXObjectBase* other, const CompiledFrame& frame, double face, bool halfScale)
{
    const ScriptVar valign = Or(frame.Arg(4), 0);
    const ScriptVar halign = Or(frame.Arg(5), 1);
    Compiled_CallBuiltin(b_draw_set_valign, self, other, Compiled_CallBuiltin(b_int64, self, other, valign));
    Compiled_CallBuiltin(b_draw_set_halign, self, other, Compiled_CallBuiltin(b_int64, self, other, halign));
    const ScriptVar scale = halfScale ? ScriptVar(0.5) : ScriptVar(frame.Arg(2));
    Outlined(self, other, ScriptVar(frame.Arg(0)), ScriptVar(frame.Arg(1)), scale, ScriptVar(frame.Arg(3)),
             ScriptVar(face));
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_on_button)
{
    CompiledFrame frame(dvl_Script_on_button_entry, self, result, argc, args);
    frame.Line(2);
    const ScriptVar button(frame.Arg(2));
    const ScriptVar spr = Compiled_GetMember(button, v_spr);
    const ScriptVar w = Compiled_CallBuiltin(b_sprite_get_width, self, other, spr);
    const ScriptVar h = Compiled_CallBuiltin(b_sprite_get_height, self, other, spr);
    frame.Line(3);
    const ScriptVar bx = Compiled_GetMember(button, v_x), by = Compiled_GetMember(button, v_y);
    return frame.Return(Compiled_CallBuiltin(b_point_in_rectangle, self, other, ScriptVar(frame.Arg(0)),
                                             ScriptVar(frame.Arg(1)), bx, by, bx + w, by + h));
}

COMPILED_FUNCTION(dvl_Script_draw_bar)
{
    CompiledFrame frame(dvl_Script_draw_bar_entry, self, result, argc, args);
    frame.Line(6);
    const ScriptVar max(frame.Arg(4));
    if (max <= ScriptVar(0.0)) return frame.Return();
    frame.Line(7);
    const ScriptVar sprite(frame.Arg(2));
    const ScriptVar w = Compiled_CallBuiltin(b_sprite_get_width, self, other, sprite);
    const ScriptVar h = Compiled_CallBuiltin(b_sprite_get_height, self, other, sprite);
    frame.Line(8);
    const ScriptVar filled = Compiled_CallBuiltin(
        b_max, self, other, ScriptVar(0.0), Compiled_CallBuiltin(b_min, self, other, ScriptVar(frame.Arg(3)) / max * w, w));
    Compiled_CallBuiltin(b_draw_sprite_stretched, self, other, sprite, ScriptVar(0.0), ScriptVar(frame.Arg(0)),
                         ScriptVar(frame.Arg(1)), filled, h);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_draw_textGUI)
{
    CompiledFrame frame(dvl_Script_draw_textGUI_entry, self, result, argc, args);
    frame.Line(11);
    const ScriptVar colour = Or(frame.Arg(4), kFontsWhite);
    Outlined(self, other, ScriptVar(frame.Arg(0)), ScriptVar(frame.Arg(1)), ScriptVar(frame.Arg(2)),
             ScriptVar(frame.Arg(3)), Compiled_CallBuiltin(b_int64, self, other, colour));
    return frame.Return();
}

#define TEXT_STYLE(name, line, face, half)                                       \
    COMPILED_FUNCTION(dvl_Script_##name)                                         \
    {                                                                            \
        CompiledFrame frame(dvl_Script_##name##_entry, self, result, argc, args); \
        frame.Line(line);                                                        \
        Aligned(self, other, frame, face, half);                           \
        return frame.Return();                                                   \
    }
TEXT_STYLE(draw_textChat, 21, kYellow, false)
TEXT_STYLE(draw_textDamage, 25, kRed, false)
TEXT_STYLE(draw_textMidLag, 25, kOrange, false)
TEXT_STYLE(draw_textHealing, 26, kLime, false)
TEXT_STYLE(draw_textDamageMana, 26, kBlue, false)
TEXT_STYLE(draw_textEntity, 26, kLime, false)
TEXT_STYLE(draw_textBroadcast, 27, kRed, true)
#undef TEXT_STYLE

COMPILED_FUNCTION(dvl_GlobalScript_scr_fonts)
{
    CompiledFrame frame(dvl_GlobalScript_scr_fonts_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_BindFunction(self, v_on_button, dvl_Script_on_button);
    Compiled_BindFunction(self, v_draw_bar, dvl_Script_draw_bar);
    Compiled_BindFunction(self, v_draw_textGUI, dvl_Script_draw_textGUI);
    Compiled_BindFunction(self, v_draw_textChat, dvl_Script_draw_textChat);
    Compiled_BindFunction(self, v_draw_textDamage, dvl_Script_draw_textDamage);
    Compiled_BindFunction(self, v_draw_textMidLag, dvl_Script_draw_textMidLag);
    Compiled_BindFunction(self, v_draw_textHealing, dvl_Script_draw_textHealing);
    Compiled_BindFunction(self, v_draw_textDamageMana, dvl_Script_draw_textDamageMana);
    Compiled_BindFunction(self, v_draw_textEntity, dvl_Script_draw_textEntity);
    Compiled_BindFunction(self, v_draw_textBroadcast, dvl_Script_draw_textBroadcast);
    return frame.Return();
}
