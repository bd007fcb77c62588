// __LetteringClassShrink: the plain text element shrunk uniformly to fit a
// box, never above its font scale. It draws, measures and bakes as the
// plain element; only its scale is worked out when it is made.
//
// function __LetteringClassShrink(_key, _string, _hAlign, _vAlign, _font, _fontScale, _maxWidth, _maxHeight)
//     : __LetteringClassBase() constructor {
//     static _system = __LetteringSystem();
//     static GetWidth, GetHeight, __Draw, __DrawScale, __DrawVertexBuffer, __DrawVertexBufferSDF
//         = <the plain element's>;
//     __wrapper = undefined; __lastDraw = current_time;
//     __key = _key; __string = _string; __hAlign = _hAlign; __vAlign = _vAlign; __font = _font;
//     var _info = LetteringCacheFontInfo(_font);
//     __fontIsDynamic = _info.__isDynamic; __fontSDFSpread = _info.sdfSpread;
//     Draw = __Draw;
//     __width = undefined; __height = undefined;
//     if (is_infinity(_maxWidth)) {
//         __scale = _fontScale;
//         if (__scale != 1) Draw = __DrawScale;
//         <__yOffset as the plain element sets it>;
//     } else {
//         var _oldFont = draw_get_font(); draw_set_font(__font);
//         __width = string_width(__string); __height = string_height(__string);
//         __scale = is_infinity(_maxHeight) ? min(_fontScale, _maxWidth / __width)
//                                           : min(_fontScale, _maxWidth / __width, _maxHeight / __height);
//         __width *= __scale; __height *= __scale;
//         if (__scale != 1) Draw = __DrawScale;
//         <__yOffset: 0, -__height / 2 or -__height by __vAlign>;
//         draw_set_font(_oldFont);
//     }
//     __vertexBuffer = undefined; __fontTexture = _info.__forcedTexturePointer;
//     __vertexBaker = undefined;   // made at the first bake: the plain baker
// }
//
// A size of 0 gives an infinite ratio, which the smallest passes over. The
// middle alignment moves up by exactly half the scaled height.
#include <cmath>
#include <cstdint>

#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

COMPILED_FUNCTION(dvl_Script___LetteringClassShrink)
{
    CompiledFrame frame(dvl_Script___LetteringClassShrink_entry, self, result, argc, args);
    frame.Line(10);
    Compiled_SetMember(self, v___wrapper, ScriptVar());
    Compiled_SetMember(self, v___lastDraw, Compiled_GetGlobal(v_current_time));
    frame.Line(11);
    Compiled_SetMember(self, v___key, ScriptVar(frame.Arg(0)));
    const ScriptVar text(frame.Arg(1));
    Compiled_SetMember(self, v___string, text);
    Compiled_SetMember(self, v___hAlign, ScriptVar(frame.Arg(2)));
    const ScriptVar vAlign(frame.Arg(3));
    Compiled_SetMember(self, v___vAlign, vAlign);
    const ScriptVar font(frame.Arg(4));
    Compiled_SetMember(self, v___font, font);
    frame.Line(12);
    const ScriptVar info = Compiled_CallScript(dvl_Script_LetteringCacheFontInfo, self, other, font);
    const bool known = info.Kind() == VALUE_OBJECT;
    Compiled_SetMember(self, v___fontIsDynamic, known ? Compiled_GetMember(info, v___isDynamic) : ScriptVar(false));
    Compiled_SetMember(self, v___fontSDFSpread, known ? Compiled_GetMember(info, v_sdfSpread) : ScriptVar(0.0));
    frame.Line(14);
    Compiled_SetMember(self, v_Draw, Compiled_GetMember(self, v___Draw));
    Compiled_SetMember(self, v___width, ScriptVar());
    Compiled_SetMember(self, v___height, ScriptVar());
    const ScriptVar fontScale(frame.Arg(5));
    const ScriptVar maxWidthArg(frame.Arg(6));
    const ScriptVar maxHeightArg(frame.Arg(7));
    frame.Line(16);
    if (Lettering_SizeUnbounded(maxWidthArg)) {
        // The height is not looked at, whatever it holds.
        Compiled_SetMember(self, v___scale, fontScale);
        if (!(fontScale == ScriptVar(1.0))) Compiled_SetMember(self, v_Draw, Compiled_GetMember(self, v___DrawScale));
        const ScriptVar oldFont = Compiled_CallBuiltin(b_draw_get_font, self, other);
        Compiled_CallBuiltin(b_draw_set_font, self, other, font);
        Lettering_PlainYOffset(self, other, vAlign, fontScale);
        Compiled_CallBuiltin(b_draw_set_font, self, other, oldFont);
    } else {
        frame.Line(21);
        const ScriptVar oldFont = Compiled_CallBuiltin(b_draw_get_font, self, other);
        Compiled_CallBuiltin(b_draw_set_font, self, other, font);
        const double width = Compiled_CallBuiltin(b_string_width, self, other, text).Real();
        const double height = Compiled_CallBuiltin(b_string_height, self, other, text).Real();
        frame.Line(23);
        // The smallest of the three; a NaN ratio (0 / 0) never wins. The
        // ratios are the runtime's divisions: a size it cannot divide
        // raises its error here.
        double scale = fontScale.Real();
        const double byWidth = (maxWidthArg / ScriptVar(width)).Real();
        if (byWidth < scale) scale = byWidth;
        if (!Lettering_SizeUnbounded(maxHeightArg)) {
            const double byHeight = (maxHeightArg / ScriptVar(height)).Real();
            if (byHeight < scale) scale = byHeight;
        }
        const ScriptVar fitted(scale);
        Compiled_SetMember(self, v___scale, fitted);
        Compiled_SetMember(self, v___width, ScriptVar(width * scale));
        Compiled_SetMember(self, v___height, ScriptVar(height * scale));
        frame.Line(26);
        if (!(fitted == ScriptVar(1.0))) Compiled_SetMember(self, v_Draw, Compiled_GetMember(self, v___DrawScale));
        Lettering_PlainYOffset(self, other, vAlign, fitted);
        Compiled_CallBuiltin(b_draw_set_font, self, other, oldFont);
    }
    frame.Line(30);
    Compiled_SetMember(self, v___vertexBuffer, ScriptVar());
    Compiled_SetMember(self, v___fontTexture, known ? Compiled_GetMember(info, v___forcedTexturePointer) : ScriptVar());
    Compiled_SetMember(self, v___vertexBaker, ScriptVar());
    return frame.Return();
}

namespace {
void ClassShrinkMakeStatics(VXObjectBase* statics)
{
    Compiled_SetMember(statics, v__system, Lettering_System(statics, statics));
    Lettering_PlainStatics(statics);
}
}  // namespace

const CompiledClass k_LetteringClassShrink{dvl_Script___LetteringClassShrink_entry, &k_LetteringClassBase,
                                           ClassShrinkMakeStatics};

LETTERING_ASSET_INITIALISER(__LetteringClassShrink, v___LetteringClassShrink, dvl_Script___LetteringClassShrink)
