// __LetteringClassBakerFit: the fit element's baker for plain text laid
// out by words: the text broken into lines at its newlines and wherever
// the next word would pass the wrap width (a longer word stands alone),
// each line placed by the horizontal alignment and the block by the
// vertical one, baked into a frozen buffer of plain glyph quads.
//
// function __LetteringClassBakerFit(_string, _font, _hAlign, _vAlign, _wrapWidth) constructor {
//     static _system = __LetteringSystem();
//     static _vertexFormat = _system.__vertexFormat;
//     static __Destroy = <as the plain baker's>;
//     static __Decompose = function() { __tickMethod = __Layout; return false; }
//     static __Layout = function() {
//         var _oldFont = draw_get_font(); draw_set_font(__font);
//         __spaceWidth = __LetteringGetSpaceWidth(__font);
//         __spaceHeight = __LetteringGetSpaceHeight(__font);
//         var _height = 0;
//         var _paragraphs = string_split(__string, "\n");
//         for (each paragraph) {
//             var _words = string_split(_paragraph, " ");
//             while (array_length(_words) > 0 && array_last(_words) == "") array_delete(_words, array_length(_words) - 1, 1);
//             var _l = 0, _s = 0;
//             for (var _i = 0; _i < array_length(_words); ++_i) {
//                 var _w = 0;
//                 if (_words[_i] != "") {
//                     _w = string_width(_words[_i]);
//                     if (_l + _w > __wrapWidth && _l != 0) {
//                         array_push(__lineStringArray, <words _s to _i - 1 joined by " ">);
//                         _s = _i; _l = 0; _height += __spaceHeight;
//                     }
//                 }
//                 _l += _w + __spaceWidth;
//             }
//             array_push(__lineStringArray, <words _s to the last joined by " ">);
//             _height += __spaceHeight;
//         }
//         __glyphY = (__vAlign == 1) ? -_height / 2 : (__vAlign == 2) ? -_height : 0;
//         __tickMethod = __DecomposeLine;
//         draw_set_font(_oldFont);
//     }
//     static __DecomposeLine = function() {
//         var _line = __lineStringArray[__line];
//         __stringArray = __LetteringStringDecompose(_line); __glyphCount = array_length(__stringArray);
//         var _width = <string_width of the line in __font>;
//         __glyphX = (__hAlign == 1) ? -(floor(_width) div 2) : (__hAlign == 2) ? -_width : 0;
//         __tickMethod = __TickLine; return false;
//     }
//     static __TickLine = function() {
//         if (__glyphCount > 0) repeat (20) {
//             <the character at the pen>; ++__glyph;
//             if (__glyph >= __glyphCount) break;
//         }
//         if (__glyph < __glyphCount) return false;
//         ++__line;
//         if (__line < array_length(__lineStringArray)) {
//             __glyph = 0; __glyphY += __spaceHeight; __tickMethod = __DecomposeLine;
//         } else { vertex_end(__vertexBuffer); __tickMethod = __Freeze; }
//         return false;
//     }
//     static __Freeze, __Finished = <as the plain baker's>;
//     __string = _string; __hAlign = _hAlign; __vAlign = _vAlign; __font = _font; __wrapWidth = _wrapWidth;
//     __stringArray = undefined; __tickMethod = __Decompose;
//     <glyph table, space metrics undefined, texel sizes, buffer begun with its degenerate triangle>;
//     __lineStringArray = []; __line = 0; __glyph = 0; __glyphCount = string_length(__string);
//     __glyphX = 0; __glyphY = 0;
// }
//
// The line width for the alignment is measured in the baker's font, the
// draw font left as found. Lines are joined natively (no scratch array).
#include <cmath>
#include <string>
#include <vector>

#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

namespace {

std::vector<std::string> Split(const std::string& text, char at)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(at, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return pieces;
        start = end + 1;
    }
}

std::string Join(const std::vector<std::string>& words, size_t first, size_t end)
{
    std::string line;
    for (size_t i = first; i < end; ++i) {
        if (i > first) line += ' ';
        line += words[i];
    }
    return line;
}
}  // namespace

COMPILED_FUNCTION(dvl_Script___LetteringClassBakerFit___Decompose)
{
    CompiledFrame frame(dvl_Script___LetteringClassBakerFit___Decompose_entry, self, result, argc, args);
    frame.Line(6);
    Lettering_BakerNext(self, v___Layout);
    return frame.Return(ScriptVar(false));
}

COMPILED_FUNCTION(dvl_Script___LetteringClassBakerFit___Layout)
{
    CompiledFrame frame(dvl_Script___LetteringClassBakerFit___Layout_entry, self, result, argc, args);
    frame.Line(8);
    const ScriptVar font = Compiled_GetMember(self, v___font);
    const ScriptVar oldFont = Compiled_CallBuiltin(b_draw_get_font, self, other);
    Compiled_CallBuiltin(b_draw_set_font, self, other, font);
    frame.Line(9);
    const double spaceWidth = Compiled_CallScript(dvl_Script___LetteringGetSpaceWidth, self, other, font).Real();
    const double spaceHeight = Compiled_CallScript(dvl_Script___LetteringGetSpaceHeight, self, other, font).Real();
    Compiled_SetMember(self, v___spaceWidth, ScriptVar(spaceWidth));
    Compiled_SetMember(self, v___spaceHeight, ScriptVar(spaceHeight));
    // Undefined means no wrapping (as infinity).
    const ScriptVar wrap = Compiled_GetMember(self, v___wrapWidth);
    const bool wraps = wrap.Kind() != VALUE_UNDEFINED && wrap.Kind() != VALUE_UNSET;
    const double wrapWidth = wraps ? wrap.Real() : 0;
    ScriptVar lines = Compiled_GetMember(self, v___lineStringArray);
    const auto push = [&](const std::string& line) {
        Compiled_CallBuiltin(b_array_push, self, other, lines, ScriptVar(line.c_str()));
    };
    double height = 0;
    frame.Line(12);
    for (const std::string& paragraph : Split(Lettering_Text(Compiled_GetMember(self, v___string), self, other), '\n')) {
        std::vector<std::string> words = Split(paragraph, ' ');
        while (!words.empty() && words.back().empty()) words.pop_back();
        double l = 0;
        size_t s = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            double w = 0;
            if (!words[i].empty()) {
                frame.Line(18);
                w = Compiled_CallBuiltin(b_string_width, self, other, ScriptVar(words[i].c_str())).Real();
                if (wraps && l + w > wrapWidth && l != 0) {
                    push(Join(words, s, i));
                    s = i;
                    l = 0;
                    height += spaceHeight;
                }
            }
            l += w + spaceWidth;
        }
        push(Join(words, s, words.size()));
        height += spaceHeight;
    }
    frame.Line(31);
    const ScriptVar vAlign = Compiled_GetMember(self, v___vAlign);
    Compiled_SetMember(self, v___glyphY,
                       ScriptVar(vAlign == ScriptVar(1.0) ? -height / 2 : vAlign == ScriptVar(2.0) ? -height : 0.0));
    Lettering_BakerNext(self, v___DecomposeLine);
    Compiled_CallBuiltin(b_draw_set_font, self, other, oldFont);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script___LetteringClassBakerFit___DecomposeLine)
{
    CompiledFrame frame(dvl_Script___LetteringClassBakerFit___DecomposeLine_entry, self, result, argc, args);
    frame.Line(36);
    const ScriptVar line = Compiled_GetMember(self, v___lineStringArray)[Compiled_GetMember(self, v___line).Int()];
    const ScriptVar characters = Compiled_CallScript(dvl_Script___LetteringStringDecompose, self, other, line);
    Compiled_SetMember(self, v___stringArray, characters);
    Compiled_SetMember(self, v___glyphCount, ScriptVar(double(characters.Length())));
    frame.Line(38);
    const ScriptVar hAlign = Compiled_GetMember(self, v___hAlign);
    double x = 0;
    if (hAlign == ScriptVar(1.0) || hAlign == ScriptVar(2.0)) {
        const double width = Lettering_WidthInFont(self, other, Compiled_GetMember(self, v___font), line);
        x = hAlign == ScriptVar(1.0) ? -std::trunc(std::trunc(width) / 2) : -width;
    }
    Compiled_SetMember(self, v___glyphX, ScriptVar(x));
    Lettering_BakerNext(self, v___TickLine);
    return frame.Return(ScriptVar(false));
}

COMPILED_FUNCTION(dvl_Script___LetteringClassBakerFit___TickLine)
{
    CompiledFrame frame(dvl_Script___LetteringClassBakerFit___TickLine_entry, self, result, argc, args);
    frame.Line(43);
    const LetteringBakeContext c = Lettering_BakerContext(self, false);
    const ScriptVar characters = Compiled_GetMember(self, v___stringArray);
    const int32_t count = Compiled_GetMember(self, v___glyphCount).Int();
    int32_t glyph = Compiled_GetMember(self, v___glyph).Int();
    double x = Compiled_GetMember(self, v___glyphX).Real();
    const double y = Compiled_GetMember(self, v___glyphY).Real();
    for (int step = 0; step < 20 && glyph < count; ++step) {
        x = Lettering_BakeCharacter(self, other, c, characters[glyph], x, y);
        ++glyph;
    }
    Compiled_SetMember(self, v___glyph, ScriptVar(double(glyph)));
    Compiled_SetMember(self, v___glyphX, ScriptVar(x));
    if (glyph < count) return frame.Return(ScriptVar(false));
    frame.Line(48);
    const int32_t line = Compiled_GetMember(self, v___line).Int() + 1;
    Compiled_SetMember(self, v___line, ScriptVar(double(line)));
    if (line < Compiled_GetMember(self, v___lineStringArray).Length()) {
        Compiled_SetMember(self, v___glyph, ScriptVar(0.0));
        Compiled_SetMember(self, v___glyphY, ScriptVar(y + Compiled_GetMember(self, v___spaceHeight).Real()));
        Lettering_BakerNext(self, v___DecomposeLine);
    } else {
        Compiled_CallBuiltin(b_vertex_end, self, other, c.buffer);
        Lettering_BakerNext(self, v___Freeze);
    }
    return frame.Return(ScriptVar(false));
}

COMPILED_FUNCTION(dvl_Script___LetteringClassBakerFit)
{
    CompiledFrame frame(dvl_Script___LetteringClassBakerFit_entry, self, result, argc, args);
    frame.Line(58);
    const ScriptVar text(frame.Arg(0));
    Compiled_SetMember(self, v___string, text);
    Compiled_SetMember(self, v___hAlign, ScriptVar(frame.Arg(2)));
    Compiled_SetMember(self, v___vAlign, ScriptVar(frame.Arg(3)));
    const ScriptVar font(frame.Arg(1));
    Compiled_SetMember(self, v___font, font);
    Compiled_SetMember(self, v___wrapWidth, ScriptVar(frame.Arg(4)));
    frame.Line(59);
    Compiled_SetMember(self, v___stringArray, ScriptVar());
    Lettering_BakerNext(self, v___Decompose);
    frame.Line(60);
    Lettering_BakerBegin(self, other, font, Compiled_GetMember(self, v__vertexFormat), false);
    Compiled_SetMember(self, v___spaceWidth, ScriptVar());
    Compiled_SetMember(self, v___spaceHeight, ScriptVar());
    frame.Line(61);
    Compiled_SetMember(self, v___lineStringArray, ScriptVar::NewArray());
    Compiled_SetMember(self, v___line, ScriptVar(0.0));
    Compiled_SetMember(self, v___glyph, ScriptVar(0.0));
    Compiled_SetMember(self, v___glyphCount, Compiled_CallBuiltin(b_string_length, self, other, text));
    Compiled_SetMember(self, v___glyphX, ScriptVar(0.0));
    Compiled_SetMember(self, v___glyphY, ScriptVar(0.0));
    return frame.Return();
}

namespace {
void ClassBakerFitMakeStatics(VXObjectBase* statics)
{
    const ScriptVar system = Lettering_System(statics, statics);
    Compiled_SetMember(statics, v__system, system);
    Compiled_SetMember(statics, v__vertexFormat, Compiled_GetMember(system, v___vertexFormat));
    Compiled_SetMember(statics, v___Destroy, Compiled_MethodValue(dvl_Script___LetteringBaker___Destroy));
    Compiled_SetMember(statics, v___Decompose, Compiled_MethodValue(dvl_Script___LetteringClassBakerFit___Decompose));
    Compiled_SetMember(statics, v___Layout, Compiled_MethodValue(dvl_Script___LetteringClassBakerFit___Layout));
    Compiled_SetMember(statics, v___DecomposeLine,
                       Compiled_MethodValue(dvl_Script___LetteringClassBakerFit___DecomposeLine));
    Compiled_SetMember(statics, v___TickLine, Compiled_MethodValue(dvl_Script___LetteringClassBakerFit___TickLine));
    Compiled_SetMember(statics, v___Freeze, Compiled_MethodValue(dvl_Script___LetteringBaker___Freeze));
    Compiled_SetMember(statics, v___Finished, Compiled_MethodValue(dvl_Script___LetteringBaker___Finished));
}
}  // namespace

const CompiledClass k_LetteringClassBakerFit{dvl_Script___LetteringClassBakerFit_entry, nullptr, ClassBakerFitMakeStatics};

LETTERING_ASSET_INITIALISER(__LetteringClassBakerFit, v___LetteringClassBakerFit, dvl_Script___LetteringClassBakerFit)
