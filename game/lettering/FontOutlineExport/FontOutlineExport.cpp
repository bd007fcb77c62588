// FontOutlineExport: a developer's tool: every glyph of a font drawn white
// with a one-pixel black outline into one horizontal strip of equal cells
// (in the order of the sorted characters), saved as a PNG in the save area;
// the characters in cell order and the smallest glyph offset go to the
// debug output. A strip and its character string make a sprite font.
//
// function FontOutlineExport(_font) {
//     var _glyphs = font_get_info(_font).glyphs;
//     var _names = struct_get_names(_glyphs);
//     array_sort(_names, true);
//     var _count = array_length(_names);
//     var _string = "";
//     for (var _i = 0; _i < _count; ++_i) _string += string(_names[_i]);
//     var _maxWidth = 0, _minOffset = 0;
//     for (var _i = 0; _i < _count; ++_i) {
//         var _glyph = variable_struct_get(_glyphs, _names[_i]);
//         _maxWidth = max(_maxWidth, _glyph.w - _glyph.offset);
//         _minOffset = min(_minOffset, _glyph.offset);
//     }
//     show_debug_message("\"" + _string + "\"");
//     show_debug_message("Min offset = " + string(_minOffset));
//     draw_set_font(_font); draw_set_halign(fa_left); draw_set_valign(fa_top);
//     var _cellWidth = 2 + _maxWidth;
//     var _stripWidth = _count * _cellWidth;
//     var _cellHeight = 2 + string_height(" ");
//     var _surface = surface_create(_stripWidth, _cellHeight);
//     <refused with a trace, and no file, when the device cannot make it that wide>
//     surface_set_target(_surface); draw_clear_alpha(c_black, 0);
//     var _x = 0;
//     for (var _i = 0; _i < _count; ++_i) {
//         var _glyph = variable_struct_get(_glyphs, _names[_i]);
//         if (_glyph.char != 32) {
//             var _char = chr(_glyph.char), _dx = _x - _minOffset;
//             draw_set_colour(c_black);
//             draw_text(_dx, 0, _char); draw_text(_dx + 1, 0, _char); draw_text(_dx + 2, 0, _char);
//             draw_text(_dx, 1, _char); draw_text(_dx + 2, 1, _char);
//             draw_text(_dx, 2, _char); draw_text(_dx + 1, 2, _char); draw_text(_dx + 2, 2, _char);
//             draw_set_colour(c_white);
//             draw_text(_dx + 1, 1, _char);
//         } else {
//             draw_line_color(_x, _cellHeight - 1, _x + _glyph.w + 2, _cellHeight - 2, c_black, c_black);
//         }
//         _x += _cellWidth;
//     }
//     surface_reset_target();
//     surface_save(_surface, "outlined_strip" + string(_count) + ".png");
//     surface_free(_surface);
// }
#include <algorithm>
#include <string>

#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

namespace {
constinit CompiledString s_quote{"\""};
constinit CompiledString s_minOffset{"Min offset = "};
constinit CompiledString s_strip{"outlined_strip"};
constinit CompiledString s_png{".png"};
constinit CompiledString s_space{" "};
constinit CompiledString s_tooWide{"FontOutlineExport: the strip is wider than the device allows, nothing saved: "};
}  // namespace

COMPILED_FUNCTION(dvl_Script_FontOutlineExport)
{
    CompiledFrame frame(dvl_Script_FontOutlineExport_entry, self, result, argc, args);
    frame.Line(2);
    const ScriptVar font(frame.Arg(0));
    const ScriptVar glyphs =
        Compiled_GetMember(Compiled_CallBuiltin(b_font_get_info, self, other, font), v_glyphs);
    const ScriptVar names = Compiled_CallBuiltin(b_struct_get_names, self, other, glyphs);
    Compiled_CallBuiltin(b_array_sort, self, other, names, ScriptVar(true));
    const int32_t count = names.Length();
    frame.Line(6);
    ScriptVar text("");
    for (int32_t i = 0; i < count; ++i) text = text + Compiled_CallBuiltin(b_string, self, other, names[i]);
    frame.Line(8);
    double maxWidth = 0, minOffset = 0;
    for (int32_t i = 0; i < count; ++i) {
        const ScriptVar glyph = Compiled_CallBuiltin(b_variable_struct_get, self, other, glyphs, names[i]);
        const double offset = Compiled_GetMember(glyph, v_offset).Real();
        maxWidth = std::max(maxWidth, Compiled_GetMember(glyph, v_w).Real() - offset);
        minOffset = std::min(minOffset, offset);
    }
    frame.Line(14);
    Compiled_CallBuiltin(b_show_debug_message, self, other, ScriptVar(s_quote) + text + ScriptVar(s_quote));
    Compiled_CallBuiltin(b_show_debug_message, self, other,
                         ScriptVar(s_minOffset) + Compiled_CallBuiltin(b_string, self, other, ScriptVar(minOffset)));
    frame.Line(16);
    Compiled_CallBuiltin(b_draw_set_font, self, other, font);
    Compiled_CallBuiltin(b_draw_set_halign, self, other, ScriptVar(0.0));
    Compiled_CallBuiltin(b_draw_set_valign, self, other, ScriptVar(0.0));
    const double cellWidth = 2 + maxWidth;
    const double stripWidth = count * cellWidth;
    const double cellHeight = 2 + Compiled_CallBuiltin(b_string_height, self, other, s_space).Real();
    frame.Line(20);
    const ScriptVar surface =
        Compiled_CallBuiltin(b_surface_create, self, other, ScriptVar(stripWidth), ScriptVar(cellHeight));
    // A font of thousands of glyphs makes a strip wider than a texture can
    // be: refused, with no file.
    if (!Compiled_CallBuiltin(b_surface_exists, self, other, surface).Bool() ||
        Compiled_CallBuiltin(b_surface_get_width, self, other, surface).Real() != stripWidth) {
        if (Compiled_CallBuiltin(b_surface_exists, self, other, surface).Bool())
            Compiled_CallBuiltin(b_surface_free, self, other, surface);
        Compiled_CallScript(dvl_Script___LetteringTrace, self, other, s_tooWide, ScriptVar(stripWidth));
        return frame.Return();
    }
    frame.Line(22);
    Compiled_CallBuiltin(b_surface_set_target, self, other, surface);
    Compiled_CallBuiltin(b_draw_clear_alpha, self, other, ScriptVar(0.0), ScriptVar(0.0));
    double x = 0;
    static const int kRing[8][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
    for (int32_t i = 0; i < count; ++i) {
        frame.Line(25);
        const ScriptVar glyph = Compiled_CallBuiltin(b_variable_struct_get, self, other, glyphs, names[i]);
        const ScriptVar code = Compiled_GetMember(glyph, v_char);
        if (code.Real() != 32) {
            const ScriptVar character = Compiled_CallBuiltin(b_chr, self, other, code);
            const double dx = x - minOffset;
            Compiled_CallBuiltin(b_draw_set_colour, self, other, ScriptVar(0.0));
            for (const auto& at : kRing)
                Compiled_CallBuiltin(b_draw_text, self, other, ScriptVar(dx + at[0]), ScriptVar(double(at[1])),
                                     character);
            Compiled_CallBuiltin(b_draw_set_colour, self, other, ScriptVar(16777215.0));
            Compiled_CallBuiltin(b_draw_text, self, other, ScriptVar(dx + 1), ScriptVar(1.0), character);
        } else {
            frame.Line(35);
            Compiled_CallBuiltin(b_draw_line_color, self, other, ScriptVar(x), ScriptVar(cellHeight - 1),
                                 ScriptVar(x + Compiled_GetMember(glyph, v_w).Real() + 2), ScriptVar(cellHeight - 2),
                                 ScriptVar(0.0), ScriptVar(0.0));
        }
        x += cellWidth;
    }
    frame.Line(39);
    Compiled_CallBuiltin(b_surface_reset_target, self, other);
    Compiled_CallBuiltin(b_surface_save, self, other, surface,
                         ScriptVar(s_strip) + Compiled_CallBuiltin(b_string, self, other, ScriptVar(double(count))) +
                             ScriptVar(s_png));
    Compiled_CallBuiltin(b_surface_free, self, other, surface);
    return frame.Return();
}

LETTERING_ASSET_INITIALISER(FontOutlineExport, v_FontOutlineExport, dvl_Script_FontOutlineExport)
