// __LetteringClassBaker: bakes a plain text (no markup) into a frozen vertex
// buffer of glyph quads, a bounded step per tick: the lines split, each line
// placed by its width in the text's font, at most 20 characters a tick,
// then the freeze when the frame's budget allows it. Also the steps and
// helpers every baker shares (the glyph quad, the freeze, the destruction).
//
// function __LetteringClassBaker(_string, _font, _hAlign, _wholeHalves = false) constructor {
//     static _system = __LetteringSystem();
//     static _vertexFormat = _system.__vertexFormat;
//     static __Destroy = function() {
//         if (__vertexBuffer != undefined) { vertex_delete_buffer(__vertexBuffer); __vertexBuffer = undefined; }
//     }
//     static __SplitLines = function() {
//         __spaceWidth = __LetteringGetSpaceWidth(__font);
//         __spaceHeight = __LetteringGetSpaceHeight(__font);
//         __lineStringArray = string_split(__string, "\n");
//         __tickMethod = __DecomposeLine;
//         return false;
//     }
//     static __DecomposeLine = function() {
//         var _line = __lineStringArray[__line];
//         __stringArray = __LetteringStringDecompose(_line);
//         __glyphCount = array_length(__stringArray);
//         var _oldFont = draw_get_font(); draw_set_font(__font);   // measured in the text's font
//         var _width = string_width(_line);
//         draw_set_font(_oldFont);
//         __glyphX = (__hAlign == 1) ? -_width / 2 : (__hAlign == 2) ? -_width : 0;
//         if (__hAlign == 1 && __wholeHalves) __glyphX = -(floor(_width) div 2);
//         __tickMethod = __TickLine;
//         return false;
//     }
//     static __TickLine = function() {
//         repeat (20) {
//             if (__glyph >= __glyphCount) {
//                 ++__line;
//                 if (__line < array_length(__lineStringArray)) {
//                     __glyph = 0; __glyphY += __spaceHeight; __tickMethod = __DecomposeLine;
//                 } else {
//                     vertex_end(__vertexBuffer); __tickMethod = __Freeze;
//                 }
//                 return false;
//             }
//             var _char = __stringArray[__glyph];
//             if (_char == " ") __glyphX += __spaceWidth;
//             else {
//                 var _g = variable_struct_get(__fontGlyphStruct, _char);
//                 if (_g != undefined) { <the glyph quad>; __glyphX += _g.shift; }
//             }
//             ++__glyph;
//         }
//         return false;
//     }
//     static __Freeze = function() {
//         if (<immediate bake> || _system.__budget - _system.__budgetUsed > 500 || _system.__budgetUsed == 0) {
//             vertex_freeze(__vertexBuffer); __tickMethod = __Finished; return true;
//         }
//         return false;
//     }
//     static __Finished = function() { return true; }
//     __string = _string; __font = _font; __hAlign = _hAlign; __wholeHalves = _wholeHalves;
//     __tickMethod = __SplitLines;
//     var _info = LetteringCacheFontInfo(_font);
//     __fontGlyphStruct = _info.glyphs;
//     __spaceWidth = undefined; __spaceHeight = undefined;
//     __texTexelW = texture_get_texel_width(_info.__forcedTexturePointer);
//     __texTexelH = texture_get_texel_height(_info.__forcedTexturePointer);
//     __vertexBuffer = vertex_create_buffer();
//     vertex_begin(__vertexBuffer, _vertexFormat);
//     repeat (3) { vertex_position(__vertexBuffer, 0, 0); vertex_texcoord(__vertexBuffer, 0, 0); }
//     __line = 0; __glyph = 0; __glyphX = 0; __glyphY = 0;
// }
//
// An element drawn at scale 1 draws directly with draw_text, which centres
// a line on a whole pixel (half its width, rounded down); it asks its baker
// to centre the same way (`_wholeHalves`), so that the baked text lands on
// the direct draw's pixels.
//
// The glyph quad for the pen (x, y) and a glyph g: left x + g.offset - 1,
// top y + g.yOffset - 1, g.w by g.h; texture from (g.x, g.y) in texels;
// six vertices (l,b) (r,b) (r,t) (r,t) (l,t) (l,b).
#include <cmath>
#include <cstdint>

#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

namespace {
constinit CompiledString s_newline{"\n"};

void Vertex(VXObjectBase* self, VXObjectBase* other, const LetteringBakeContext& c, double x, double y, double u,
            double v)
{
    Compiled_CallBuiltin(b_vertex_position, self, other, c.buffer, ScriptVar(x), ScriptVar(y));
    if (c.coloured) Compiled_CallBuiltin(b_vertex_colour, self, other, c.buffer, c.colour, c.alpha);
    Compiled_CallBuiltin(b_vertex_texcoord, self, other, c.buffer, ScriptVar(u), ScriptVar(v));
}

double Member(const ScriptVar& record, const CompiledVariable& v) { return Compiled_GetMember(record, v).Real(); }
}  // namespace

// --- What the bakers share.

namespace {
// The new buffer, begun, with its degenerate triangle.
void BeginBuffer(VXObjectBase* self, VXObjectBase* other, const ScriptVar& format, bool coloured)
{
    LetteringBakeContext c;
    c.buffer = Compiled_CallBuiltin(b_vertex_create_buffer, self, other);
    c.coloured = coloured;
    c.colour = ScriptVar(0.0);
    c.alpha = ScriptVar(0.0);
    Compiled_SetMember(self, v___vertexBuffer, c.buffer);
    Compiled_CallBuiltin(b_vertex_begin, self, other, c.buffer, format);
    for (int i = 0; i < 3; ++i) Vertex(self, other, c, 0, 0, 0, 0);
}
}  // namespace

void Lettering_BakerBegin(VXObjectBase* self, VXObjectBase* other, const ScriptVar& font, const ScriptVar& format,
                          bool coloured)
{
    const ScriptVar info = Compiled_CallScript(dvl_Script_LetteringCacheFontInfo, self, other, font);
    const bool known = info.Kind() == VALUE_OBJECT;
    Compiled_SetMember(self, v___fontGlyphStruct, known ? Compiled_GetMember(info, v_glyphs) : ScriptVar());
    const ScriptVar texture = known ? Compiled_GetMember(info, v___forcedTexturePointer) : ScriptVar(-1.0);
    Compiled_SetMember(self, v___texTexelW, Compiled_CallBuiltin(b_texture_get_texel_width, self, other, texture));
    Compiled_SetMember(self, v___texTexelH, Compiled_CallBuiltin(b_texture_get_texel_height, self, other, texture));
    BeginBuffer(self, other, format, coloured);
}

LetteringBakeContext Lettering_BakerContext(VXObjectBase* self, bool coloured)
{
    LetteringBakeContext c;
    c.glyphs = Compiled_GetMember(self, v___fontGlyphStruct);
    c.buffer = Compiled_GetMember(self, v___vertexBuffer);
    c.spaceWidth = Compiled_GetMember(self, v___spaceWidth).Real();
    c.texelW = Compiled_GetMember(self, v___texTexelW).Real();
    c.texelH = Compiled_GetMember(self, v___texTexelH).Real();
    c.coloured = coloured;
    if (coloured) {
        // The colour word: the run's low 24 bits, with alpha 1 when the run
        // has a colour of its own and 0 when it takes the caller's.
        const double colour = Compiled_GetMember(self, v___glyphColour).Real();
        const int64_t bits = colour > -9.2e18 && colour < 9.2e18 ? int64_t(colour) : 0;
        c.colour = ScriptVar(double(bits & 0xFFFFFF));
        c.alpha = ScriptVar(colour >= 0 ? 1.0 : 0.0);
    }
    return c;
}

double Lettering_BakeCharacter(VXObjectBase* self, VXObjectBase* other, const LetteringBakeContext& c,
                               const ScriptVar& character, double x, double y)
{
    if (character.Kind() == VALUE_STRING && character == ScriptVar(" ")) return x + c.spaceWidth;
    if (c.glyphs.Kind() != VALUE_OBJECT) return x;
    const ScriptVar g = Compiled_CallBuiltin(b_variable_struct_get, self, other, c.glyphs, character);
    if (g.Kind() != VALUE_OBJECT) return x;
    const double l = x + Member(g, v_offset) - 1, t = y + Member(g, v_yOffset) - 1;
    const double w = Member(g, v_w), h = Member(g, v_h);
    const double r = l + w, b = t + h;
    const double uL = Member(g, v_x) * c.texelW, vT = Member(g, v_y) * c.texelH;
    const double uR = uL + w * c.texelW, vB = vT + h * c.texelH;
    Vertex(self, other, c, l, b, uL, vB);
    Vertex(self, other, c, r, b, uR, vB);
    Vertex(self, other, c, r, t, uR, vT);
    Vertex(self, other, c, r, t, uR, vT);
    Vertex(self, other, c, l, t, uL, vT);
    Vertex(self, other, c, l, b, uL, vB);
    return x + Member(g, v_shift);
}

double Lettering_WidthInFont(VXObjectBase* self, VXObjectBase* other, const ScriptVar& font, const ScriptVar& text)
{
    const ScriptVar oldFont = Compiled_CallBuiltin(b_draw_get_font, self, other);
    Compiled_CallBuiltin(b_draw_set_font, self, other, font);
    const double width = Compiled_CallBuiltin(b_string_width, self, other, text).Real();
    Compiled_CallBuiltin(b_draw_set_font, self, other, oldFont);
    return width;
}

void Lettering_BakerNext(VXObjectBase* self, const CompiledVariable& step)
{
    Compiled_SetMember(self, v___tickMethod, Compiled_GetMember(self, step));
}

COMPILED_FUNCTION(dvl_Script___LetteringBaker___Freeze)
{
    CompiledFrame frame(dvl_Script___LetteringBaker___Freeze_entry, self, result, argc, args);
    frame.Line(50);
    const ScriptVar system = Lettering_System(self, other);
    const ScriptVar used = Compiled_GetMember(system, v___budgetUsed);
    const bool open = Lettering_BakingImmediately() ||
                      Compiled_GetMember(system, v___budget).Real() - used.Real() > 500 || used.Real() == 0;
    if (!open) return frame.Return(ScriptVar(false));
    frame.Line(51);
    Compiled_CallBuiltin(b_vertex_freeze, self, other, Compiled_GetMember(self, v___vertexBuffer));
    Lettering_BakerNext(self, v___Finished);
    return frame.Return(ScriptVar(true));
}

COMPILED_FUNCTION(dvl_Script___LetteringBaker___Finished)
{
    CompiledFrame frame(dvl_Script___LetteringBaker___Finished_entry, self, result, argc, args);
    frame.Line(55);
    return frame.Return(ScriptVar(true));
}

COMPILED_FUNCTION(dvl_Script___LetteringBaker___Destroy)
{
    CompiledFrame frame(dvl_Script___LetteringBaker___Destroy_entry, self, result, argc, args);
    frame.Line(5);
    const ScriptVar buffer = Compiled_GetMember(self, v___vertexBuffer);
    if (buffer.Kind() != VALUE_UNDEFINED) {
        Compiled_CallBuiltin(b_vertex_delete_buffer, self, other, buffer);
        Compiled_SetMember(self, v___vertexBuffer, ScriptVar());
    }
    return frame.Return();
}

// --- The plain-text baker's steps.

COMPILED_FUNCTION(dvl_Script___LetteringClassBaker___SplitLines)
{
    CompiledFrame frame(dvl_Script___LetteringClassBaker___SplitLines_entry, self, result, argc, args);
    frame.Line(11);
    const ScriptVar font = Compiled_GetMember(self, v___font);
    Compiled_SetMember(self, v___spaceWidth, Compiled_CallScript(dvl_Script___LetteringGetSpaceWidth, self, other, font));
    Compiled_SetMember(self, v___spaceHeight,
                       Compiled_CallScript(dvl_Script___LetteringGetSpaceHeight, self, other, font));
    frame.Line(13);
    Compiled_SetMember(self, v___lineStringArray,
                       Compiled_CallBuiltin(b_string_split, self, other, Compiled_GetMember(self, v___string), s_newline));
    Lettering_BakerNext(self, v___DecomposeLine);
    return frame.Return(ScriptVar(false));
}

COMPILED_FUNCTION(dvl_Script___LetteringClassBaker___DecomposeLine)
{
    CompiledFrame frame(dvl_Script___LetteringClassBaker___DecomposeLine_entry, self, result, argc, args);
    frame.Line(18);
    const ScriptVar line = Compiled_GetMember(self, v___lineStringArray)[Compiled_GetMember(self, v___line).Int()];
    const ScriptVar characters = Compiled_CallScript(dvl_Script___LetteringStringDecompose, self, other, line);
    Compiled_SetMember(self, v___stringArray, characters);
    Compiled_SetMember(self, v___glyphCount, ScriptVar(double(characters.Length())));
    frame.Line(21);
    const ScriptVar hAlign = Compiled_GetMember(self, v___hAlign);
    double x = 0;
    if (hAlign == ScriptVar(1.0) || hAlign == ScriptVar(2.0)) {
        const double width = Lettering_WidthInFont(self, other, Compiled_GetMember(self, v___font), line);
        x = hAlign == ScriptVar(1.0) ? -width / 2 : -width;
        if (hAlign == ScriptVar(1.0) && Compiled_GetMember(self, v___wholeHalves).Bool())
            x = -std::floor(std::trunc(width) / 2);
    }
    Compiled_SetMember(self, v___glyphX, ScriptVar(x));
    Lettering_BakerNext(self, v___TickLine);
    return frame.Return(ScriptVar(false));
}

COMPILED_FUNCTION(dvl_Script___LetteringClassBaker___TickLine)
{
    CompiledFrame frame(dvl_Script___LetteringClassBaker___TickLine_entry, self, result, argc, args);
    frame.Line(29);
    const LetteringBakeContext c = Lettering_BakerContext(self, false);
    const ScriptVar characters = Compiled_GetMember(self, v___stringArray);
    const int32_t count = Compiled_GetMember(self, v___glyphCount).Int();
    int32_t glyph = Compiled_GetMember(self, v___glyph).Int();
    double x = Compiled_GetMember(self, v___glyphX).Real();
    const double y = Compiled_GetMember(self, v___glyphY).Real();
    for (int step = 0; step < 20; ++step) {
        if (glyph >= count) {
            frame.Line(31);
            const int32_t line = Compiled_GetMember(self, v___line).Int() + 1;
            Compiled_SetMember(self, v___line, ScriptVar(double(line)));
            if (line < Compiled_GetMember(self, v___lineStringArray).Length()) {
                glyph = 0;
                Compiled_SetMember(self, v___glyphY,
                                   ScriptVar(y + Compiled_GetMember(self, v___spaceHeight).Real()));
                Lettering_BakerNext(self, v___DecomposeLine);
            } else {
                Compiled_CallBuiltin(b_vertex_end, self, other, c.buffer);
                Lettering_BakerNext(self, v___Freeze);
            }
            break;
        }
        frame.Line(39);
        x = Lettering_BakeCharacter(self, other, c, characters[glyph], x, y);
        ++glyph;
    }
    Compiled_SetMember(self, v___glyph, ScriptVar(double(glyph)));
    Compiled_SetMember(self, v___glyphX, ScriptVar(x));
    return frame.Return(ScriptVar(false));
}

COMPILED_FUNCTION(dvl_Script___LetteringClassBaker)
{
    CompiledFrame frame(dvl_Script___LetteringClassBaker_entry, self, result, argc, args);
    frame.Line(57);
    Compiled_SetMember(self, v___string, ScriptVar(frame.Arg(0)));
    const ScriptVar font(frame.Arg(1));
    Compiled_SetMember(self, v___font, font);
    Compiled_SetMember(self, v___hAlign, ScriptVar(frame.Arg(2)));
    Compiled_SetMember(self, v___wholeHalves, ScriptVar(ScriptVar(frame.Arg(3)).Bool()));
    frame.Line(58);
    Lettering_BakerNext(self, v___SplitLines);
    frame.Line(59);
    Lettering_BakerBegin(self, other, font, Compiled_GetMember(self, v__vertexFormat), false);
    Compiled_SetMember(self, v___spaceWidth, ScriptVar());
    Compiled_SetMember(self, v___spaceHeight, ScriptVar());
    frame.Line(68);
    Compiled_SetMember(self, v___line, ScriptVar(0.0));
    Compiled_SetMember(self, v___glyph, ScriptVar(0.0));
    Compiled_SetMember(self, v___glyphX, ScriptVar(0.0));
    Compiled_SetMember(self, v___glyphY, ScriptVar(0.0));
    return frame.Return();
}

namespace {
void ClassBakerMakeStatics(VXObjectBase* statics)
{
    const ScriptVar system = Lettering_System(statics, statics);
    Compiled_SetMember(statics, v__system, system);
    Compiled_SetMember(statics, v__vertexFormat, Compiled_GetMember(system, v___vertexFormat));
    Compiled_SetMember(statics, v___Destroy, Compiled_MethodValue(dvl_Script___LetteringBaker___Destroy));
    Compiled_SetMember(statics, v___SplitLines, Compiled_MethodValue(dvl_Script___LetteringClassBaker___SplitLines));
    Compiled_SetMember(statics, v___DecomposeLine,
                       Compiled_MethodValue(dvl_Script___LetteringClassBaker___DecomposeLine));
    Compiled_SetMember(statics, v___TickLine, Compiled_MethodValue(dvl_Script___LetteringClassBaker___TickLine));
    Compiled_SetMember(statics, v___Freeze, Compiled_MethodValue(dvl_Script___LetteringBaker___Freeze));
    Compiled_SetMember(statics, v___Finished, Compiled_MethodValue(dvl_Script___LetteringBaker___Finished));
}
}  // namespace

const CompiledClass k_LetteringClassBaker{dvl_Script___LetteringClassBaker_entry, nullptr, ClassBakerMakeStatics};

LETTERING_ASSET_INITIALISER(__LetteringClassBaker, v___LetteringClassBaker, dvl_Script___LetteringClassBaker)
