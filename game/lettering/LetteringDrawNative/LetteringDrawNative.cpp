// LetteringDrawNative: draws a string at once with the engine's text
// drawing, no element and no markup (brackets show as typed), then puts
// the draw state back to the library's defaults. Effects are accepted and
// ignored: the engine has no per-draw font effects.
//
// function LetteringDrawNative(_x, _y, _string, _colour = c_white, _alpha = 1, _hAlign = 0, _vAlign = 0,
//                              _font = undefined, _scale = 1, _effects = undefined) {
//     static _system = __LetteringSystem();
//     _font ??= _system.__defaultFont;
//     draw_set_font(_font);   // the font's whole number, its fraction cut off
//     draw_set_colour(_colour); draw_set_alpha(_alpha);
//     draw_set_halign(_hAlign); draw_set_valign(_vAlign);
//     draw_text_transformed(_x, _y, _string, _scale, _scale, 0);
//     LetteringResetDrawState();
// }
#include <cmath>

#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

namespace {

ScriptVar Or(const RValue& value, const ScriptVar& fallback)
{
    return value.Kind() == VALUE_UNDEFINED || value.Kind() == VALUE_UNSET ? fallback : ScriptVar(value);
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_LetteringDrawNative)
{
    CompiledFrame frame(dvl_Script_LetteringDrawNative_entry, self, result, argc, args);
    frame.Line(4);
    ScriptVar font(frame.Arg(7));
    if (font.Kind() == VALUE_UNDEFINED) font = Compiled_GetMember(Lettering_System(self, other), v___defaultFont);
    const ScriptVar scale = Or(frame.Arg(8), ScriptVar(1.0));
    frame.Line(5);
    Compiled_CallBuiltin(b_draw_set_font, self, other, ScriptVar(std::trunc(font.Real())));
    Compiled_CallBuiltin(b_draw_set_colour, self, other, Or(frame.Arg(3), ScriptVar(16777215.0)));
    Compiled_CallBuiltin(b_draw_set_alpha, self, other, Or(frame.Arg(4), ScriptVar(1.0)));
    frame.Line(6);
    Compiled_CallBuiltin(b_draw_set_halign, self, other, Or(frame.Arg(5), ScriptVar(0.0)));
    Compiled_CallBuiltin(b_draw_set_valign, self, other, Or(frame.Arg(6), ScriptVar(0.0)));
    frame.Line(7);
    Compiled_CallBuiltin(b_draw_text_transformed, self, other, frame.Arg(0), frame.Arg(1), frame.Arg(2), scale, scale,
                         ScriptVar(0.0));
    frame.Line(8);
    Compiled_CallScript(dvl_Script_LetteringResetDrawState, self, other);
    return frame.Return();
}

LETTERING_ASSET_INITIALISER(LetteringDrawNative, v_LetteringDrawNative, dvl_Script_LetteringDrawNative)
