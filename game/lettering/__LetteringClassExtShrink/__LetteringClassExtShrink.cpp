// __LetteringClassExtShrink: the formatted text element shrunk uniformly
// to fit a box, never enlarged. A text without "[" is one run that the
// engine aligns; any other is parsed line by line, fitted, and its lines
// aligned one by one. It draws and bakes as the formatted element, at its
// fit scale times its font scale (the single-run direct draws at the fit
// scale alone).
//
// function __LetteringClassExtShrink(_key, _string, _hAlign, _vAlign, _font, _fontScale, _maxWidth, _maxHeight)
//     : __LetteringClassBase() constructor {
//     static _system = __LetteringSystem();
//     static _dropShadowEnableHash = variable_get_hash("dropShadowEnable");
//     static GetWidth, GetHeight, __DrawSimple, __DrawSimpleScaled, __DrawNative, __DrawSprites,
//            __DrawVertexBuffer, __DrawVertexBufferSDF = <the formatted element's>;
//     __wrapper = undefined; __lastDraw = current_time;
//     __key = _key; __string = _string; __hAlign = _hAlign; __vAlign = _vAlign; __font = _font;
//     __scale = _fontScale; __fontScale = _fontScale;
//     var _info = LetteringCacheFontInfo(_font);
//     __fontIsDynamic = _info.__isDynamic; __fontSDFSpread = _info.sdfSpread;
//     Draw = __DrawNative;
//     __spriteArray = []; __fragmentArray = []; __vertexBuffer = undefined;
//     __vertexBaker = undefined;   // made at the first bake: the formatted baker
//     __fontTexture = _info.__forcedTexturePointer; __width = undefined; __height = undefined;
//     var _oldFont = draw_get_font(); draw_set_font(__font);
//     var _fit = function() {
//         __scale = min(1, _maxWidth / __width, _maxHeight / __height);
//         __width *= __scale; __height *= __scale;
//     }
//     if (string_count("[", _string) > 0) {
//         var _h = __LetteringGetSpaceHeight(_font);
//         var _lines = string_split(_string, "\n"), _n = array_length(_lines);
//         var _width = 0, _colour = -1;
//         for (var _i = 0; _i < _n; ++_i) {
//             <note the line's first records>;
//             _widths[_i] = __LetteringStringFragment(_lines[_i], _h, 1, _colour, __fragmentArray, __spriteArray).__x;
//             _width = max(_width, _widths[_i]);
//             if (array_length(__fragmentArray) > 0) _colour = array_last(__fragmentArray).__colour;
//         }
//         if (array_length(__fragmentArray) == 0) { __width = 0; __height = 0; }
//         else {
//             __width = _width; __height = _n * _h; _fit();
//             <move each line's records by its own horizontal offset and the block's vertical one>;
//         }
//     } else {
//         __width = string_width(_string); __height = string_height(_string);
//         _fit();
//         var _x = (__hAlign == 1) ? -__width / __scale / 2 : (__hAlign == 2) ? -__width / __scale : 0;
//         var _y = <likewise by __vAlign with the unscaled height>;
//         Draw = (__scale == 1) ? __DrawSimple : __DrawSimpleScaled;
//         array_push(__fragmentArray, { __colour: -1, __string: _string, __x: _x, __y: _y });
//     }
//     draw_set_font(_oldFont);
// }
//
// `GetWidth` and `GetHeight` give the fitted size without the font scale.
#include <algorithm>
#include <cmath>
#include <string>

#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

namespace {
constinit CompiledString s_classExtShrink_dropShadowEnable{"dropShadowEnable"};

// The fit: the smallest of 1 and the two ratios (an infinite or NaN ratio
// never wins); the size scaled by it.
// The ratios are the runtime's divisions: a size it cannot divide raises
// its error here, and only here.
double Fit(VXObjectBase* self, double width, double height, const ScriptVar& maxWidth, const ScriptVar& maxHeight)
{
    double scale = 1;
    const double byWidth = (maxWidth / ScriptVar(width)).Real();
    const double byHeight = (maxHeight / ScriptVar(height)).Real();
    if (byWidth < scale) scale = byWidth;
    if (byHeight < scale) scale = byHeight;
    Compiled_SetMember(self, v___scale, ScriptVar(scale));
    Compiled_SetMember(self, v___width, ScriptVar(width * scale));
    Compiled_SetMember(self, v___height, ScriptVar(height * scale));
    return scale;
}

double ClassExtShrinkAlignOffset(const ScriptVar& align, double size)
{
    if (align == ScriptVar(0.0)) return 0;
    if (align == ScriptVar(1.0)) return -0.5 * size;
    if (align == ScriptVar(2.0)) return -size;
    return 0;
}
}  // namespace

COMPILED_FUNCTION(dvl_Script___LetteringClassExtShrink)
{
    CompiledFrame frame(dvl_Script___LetteringClassExtShrink_entry, self, result, argc, args);
    frame.Line(14);
    Compiled_SetMember(self, v___wrapper, ScriptVar());
    Compiled_SetMember(self, v___lastDraw, Compiled_GetGlobal(v_current_time));
    frame.Line(15);
    Compiled_SetMember(self, v___key, ScriptVar(frame.Arg(0)));
    const ScriptVar text(frame.Arg(1));
    Compiled_SetMember(self, v___string, text);
    const ScriptVar hAlign(frame.Arg(2)), vAlign(frame.Arg(3));
    Compiled_SetMember(self, v___hAlign, hAlign);
    Compiled_SetMember(self, v___vAlign, vAlign);
    const ScriptVar font(frame.Arg(4));
    Compiled_SetMember(self, v___font, font);
    Compiled_SetMember(self, v___scale, ScriptVar(frame.Arg(5)));
    Compiled_SetMember(self, v___fontScale, ScriptVar(frame.Arg(5)));
    frame.Line(17);
    const ScriptVar info = Compiled_CallScript(dvl_Script_LetteringCacheFontInfo, self, other, font);
    const bool known = info.Kind() == VALUE_OBJECT;
    Compiled_SetMember(self, v___fontIsDynamic, known ? Compiled_GetMember(info, v___isDynamic) : ScriptVar(false));
    Compiled_SetMember(self, v___fontSDFSpread, known ? Compiled_GetMember(info, v_sdfSpread) : ScriptVar(0.0));
    frame.Line(19);
    Compiled_SetMember(self, v_Draw, Compiled_GetMember(self, v___DrawNative));
    Compiled_SetMember(self, v___spriteArray, ScriptVar::NewArray());
    Compiled_SetMember(self, v___fragmentArray, ScriptVar::NewArray());
    Compiled_SetMember(self, v___vertexBuffer, ScriptVar());
    Compiled_SetMember(self, v___vertexBaker, ScriptVar());
    Compiled_SetMember(self, v___fontTexture, known ? Compiled_GetMember(info, v___forcedTexturePointer) : ScriptVar());
    Compiled_SetMember(self, v___width, ScriptVar());
    Compiled_SetMember(self, v___height, ScriptVar());
    const ScriptVar maxWidth(frame.Arg(6));
    const ScriptVar maxHeight(frame.Arg(7));
    frame.Line(23);
    const ScriptVar oldFont = Compiled_CallBuiltin(b_draw_get_font, self, other);
    Compiled_CallBuiltin(b_draw_set_font, self, other, font);
    const std::string content = Lettering_Text(text, self, other);
    if (content.find('[') != std::string::npos) {
        frame.Line(29);
        const LetteringLines lines = Lettering_ParseLines(self, other, content, true);
        if (Compiled_GetMember(self, v___fragmentArray).Length() == 0) {
            Compiled_SetMember(self, v___width, ScriptVar(0.0));
            Compiled_SetMember(self, v___height, ScriptVar(0.0));
        } else {
            Fit(self, lines.widest, double(lines.lines.size()) * lines.lineHeight, maxWidth, maxHeight);
            Lettering_AlignLines(self, other, lines);
        }
    } else {
        frame.Line(43);
        const double width = Compiled_CallBuiltin(b_string_width, self, other, text).Real();
        const double height = Compiled_CallBuiltin(b_string_height, self, other, text).Real();
        const double scale = Fit(self, width, height, maxWidth, maxHeight);
        const double dx = ClassExtShrinkAlignOffset(hAlign, width), dy = ClassExtShrinkAlignOffset(vAlign, height);
        Compiled_SetMember(self, v_Draw,
                           Compiled_GetMember(self, ScriptVar(scale) == ScriptVar(1.0) ? v___DrawSimple
                                                                                        : v___DrawSimpleScaled));
        ScriptVar record = Compiled_NewStruct();
        Compiled_SetMember(record, v___colour, ScriptVar(-1.0));
        Compiled_SetMember(record, v___string, text);
        Compiled_SetMember(record, v___x, ScriptVar(dx));
        Compiled_SetMember(record, v___y, ScriptVar(dy));
        Compiled_CallBuiltin(b_array_push, self, other, Compiled_GetMember(self, v___fragmentArray), record);
    }
    frame.Line(50);
    Compiled_CallBuiltin(b_draw_set_font, self, other, oldFont);
    return frame.Return();
}

namespace {
void ClassExtShrinkMakeStatics(VXObjectBase* statics)
{
    Compiled_SetMember(statics, v__system, Lettering_System(statics, statics));
    Compiled_SetMember(statics, v__dropShadowEnableHash,
                       Compiled_CallBuiltin(b_variable_get_hash, statics, statics, s_classExtShrink_dropShadowEnable));
    Lettering_ExtStatics(statics);
}
}  // namespace

const CompiledClass k_LetteringClassExtShrink{dvl_Script___LetteringClassExtShrink_entry, &k_LetteringClassBase,
                                              ClassExtShrinkMakeStatics};

LETTERING_ASSET_INITIALISER(__LetteringClassExtShrink, v___LetteringClassExtShrink,
                            dvl_Script___LetteringClassExtShrink)
