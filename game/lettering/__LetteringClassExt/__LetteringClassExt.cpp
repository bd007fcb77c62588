// __LetteringClassExt: the formatted text element: colour tags and inline
// sprites, lines aligned one by one, laid out once when made and drawn
// directly every frame, run by run, then its sprites.
//
// function __LetteringClassExt(_key, _string, _hAlign, _vAlign, _font, _fontScale) : __LetteringClassBase() constructor {
//     static _system = __LetteringSystem();
//     static _dropShadowEnableHash = variable_get_hash("dropShadowEnable");
//     static GetWidth, GetHeight, __DrawSimple, __DrawSimpleScaled, __DrawNative, __DrawSprites = ...;
//     __wrapper = undefined; __lastDraw = current_time;
//     __key = _key; __string = _string; __hAlign = _hAlign; __vAlign = _vAlign; __font = _font; __scale = _fontScale;
//     var _info = LetteringCacheFontInfo(_font);
//     __fontIsDynamic = _info.__isDynamic; __fontIsSDF = _info.sdfEnabled; __fontSDFSpread = _info.sdfSpread;
//     Draw = __DrawNative;
//     __spriteArray = []; __fragmentArray = [];
//     __vertexBuffer = undefined; __vertexBaker = undefined;   // made at the first bake
//     __fontTexture = _info.__forcedTexturePointer;
//     __width = undefined; __height = undefined;
//     var _oldFont = draw_get_font(); draw_set_font(__font);
//     if (string_count("[", __string) == 0) {
//         <plain: offsets by alignment, __width / __height for alignments 1 and 2>;
//         Draw = (__scale == 1) ? __DrawSimple : __DrawSimpleScaled;
//         array_push(__fragmentArray, { __colour: -1, __string, __x: _xOffset, __y: _yOffset });
//     } else {
//         var _h = __LetteringGetSpaceHeight(__font);
//         var _lines = string_split(__string, "\n");
//         var _colour = -1, _widest = 0;
//         for (each line) {
//             <note the first record indices>;
//             var _state = __LetteringStringFragment(_lines[_i], _h, 1, _colour, __fragmentArray, __spriteArray);
//             _widths[_i] = _state.__x; _widest = max(_widest, _state.__x); _colour = _state.__colour;
//         }
//         if (array_last(__fragmentArray) == undefined) { __width = 0; __height = 0; }
//         else {
//             __width = __scale * _widest; __height = __scale * _n * _h;
//             var _y0 = (__vAlign == 1) ? -0.5 * _n * _h : (__vAlign == 2) ? -_n * _h : 0;
//             for (each line) { <move its records by its own x offset and _y0>; _y0 += _h; }
//         }
//     }
//     draw_set_font(_oldFont);
// }
// static __MakeBaker = function() { return new __LetteringClassBakerExt(__fragmentArray, __font); }
// static __DrawVertexBuffer = function(_x, _y, _colour = c_white, _alpha = 1) {
//     <as the plain element's, through __shdLetteringExt, at (_x, _y)>;
//     __DrawSprites(_x, _y, _alpha);
// }
// static __DrawVertexBufferSDF = function(_x, _y, _colour = c_white, _alpha = 1, _effects = undefined) {
//     <as the plain element's, through __shdLetteringColorSDFShadow and __shdLetteringExt_SDF>;
//     __DrawSprites(_x, _y, _alpha);   // with the caller's filter
// }
//
// Shaders by index: 0 __shdLetteringExt, 2 __shdLetteringColorSDFShadow,
// 5 __shdLetteringExt_SDF. The records hold the alignment, so the baked
// paths add no offset.
#include <algorithm>
#include <string>
#include <vector>

#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

namespace {
// Text without a "[" becomes one record, while other text is parsed line by line into run and
// sprite records that are then shifted in place for the alignment. The constructor does this once,
// with the element's font set, and the direct draw, the baker and the sprite draw work from those
// same arrays. Record positions are kept unscaled, so a draw multiplies them by the scale. The
// last part flattens an element into a stored argument list for the text draw: it is built when
// the element's Draw method is new to the cache entry, and each draw then fills in just the place,
// colour and alpha.
constinit CompiledString s_classExt_dropShadowEnable{"dropShadowEnable"};

// Unset counts as undefined, so the draws below give either one the default colour or alpha.
bool Undefined(const RValue& v) { return v.Kind() == VALUE_UNDEFINED || v.Kind() == VALUE_UNSET; }

// Adds dx and dy to the position of the records [first, end) of the array.
void MoveRecords(const ScriptVar& records, int32_t first, int32_t end, double dx, double dy)
{
    // The range is half open, so a line that added no records (first equal to end) moves nothing.
    for (int32_t i = first; i < end; ++i) {
        // Records are structs held by reference: setting a member here changes the one in the
        // array, and nothing is stored back.
        const ScriptVar record = records[i];
        Compiled_SetMember(record, v___x, ScriptVar(Compiled_GetMember(record, v___x).Real() + dx));
        Compiled_SetMember(record, v___y, ScriptVar(Compiled_GetMember(record, v___y).Real() + dy));
    }
}

// Gives the offset that places a block of this size about the origin: for size 41, alignment 1
// gives -20.5, 2 gives -41, and any other value 0. Nothing is rounded.
double AlignOffset(const ScriptVar& align, double size)
{
    if (align == ScriptVar(1.0)) return -0.5 * size;
    if (align == ScriptVar(2.0)) return -size;
    return 0;
}

// Needs the element's font to be the draw font already, since string_width and string_height
// measure in the current one. Only an axis aligned by 1 or 2 is measured; the other keeps the
// undefined size the constructor gave it.
void LayOutPlain(VXObjectBase* self, VXObjectBase* other, const ScriptVar& text, const ScriptVar& scale)
{
    const ScriptVar hAlign = Compiled_GetMember(self, v___hAlign);
    const ScriptVar vAlign = Compiled_GetMember(self, v___vAlign);
    double dx = 0, dy = 0;
    if (hAlign == ScriptVar(1.0) || hAlign == ScriptVar(2.0)) {
        const double width = Compiled_CallBuiltin(b_string_width, self, other, text).Real();
        // The stored size is scaled but the offset is not: a width of 100 at scale 2 with
        // alignment 1 gives __width 200 and dx -50.
        Compiled_SetMember(self, v___width, scale * ScriptVar(width));
        dx = AlignOffset(hAlign, width);
    }
    if (vAlign == ScriptVar(1.0) || vAlign == ScriptVar(2.0)) {
        const double height = Compiled_CallBuiltin(b_string_height, self, other, text).Real();
        Compiled_SetMember(self, v___height, scale * ScriptVar(height));
        dy = AlignOffset(vAlign, height);
    }
    // Replaces the __DrawNative set by the constructor.
    Compiled_SetMember(self, v_Draw,
                       Compiled_GetMember(self, scale == ScriptVar(1.0) ? v___DrawSimple : v___DrawSimpleScaled));
    // One record holds the whole text, newlines included. It is what __MakeBaker passes to the
    // baker; the plan of a simple draw is built from __string instead.
    ScriptVar record = Compiled_NewStruct();
    // A negative colour means the run has none of its own and takes the colour of the draw.
    Compiled_SetMember(record, v___colour, ScriptVar(-1.0));
    Compiled_SetMember(record, v___string, text);
    Compiled_SetMember(record, v___x, ScriptVar(dx));
    Compiled_SetMember(record, v___y, ScriptVar(dy));
    Compiled_CallBuiltin(b_array_push, self, other, Compiled_GetMember(self, v___fragmentArray), record);
}

// Parsing has to finish before aligning, because the vertical offset needs the number of lines and
// the horizontal one needs each line's full width.
void LayOutFormatted(VXObjectBase* self, VXObjectBase* other, const std::string& text, const ScriptVar& scale)
{
    const LetteringLines lines = Lettering_ParseLines(self, other, text, false);
    // With no text run in the whole text, the element measures 0 by 0 and no record is moved.
    if (Compiled_GetMember(self, v___fragmentArray).Length() == 0) {
        Compiled_SetMember(self, v___width, ScriptVar(0.0));
        Compiled_SetMember(self, v___height, ScriptVar(0.0));
        return;
    }
    // The widest line sets the width, and every line counts for the height, empty ones too: three
    // lines of height 20 at scale 2 give 120.
    Compiled_SetMember(self, v___width, scale * ScriptVar(lines.widest));
    Compiled_SetMember(self, v___height, scale * ScriptVar(double(lines.lines.size()) * lines.lineHeight));
    Lettering_AlignLines(self, other, lines);
}
}  // namespace

// Adds the runs and sprites of every line to the element's own arrays and returns index ranges
// into them, not copies. The ranges hold only while nothing is inserted or removed ahead of them,
// and a second call on the same element would append all the lines again.
LetteringLines Lettering_ParseLines(VXObjectBase* self, VXObjectBase* other, const std::string& text,
                                    bool colourFromLastRun)
{
    LetteringLines out;
    out.lineHeight =
        Compiled_CallScript(dvl_Script___LetteringGetSpaceHeight, self, other, Compiled_GetMember(self, v___font))
            .Real();
    // Both variables refer to the element's arrays, so what the parser adds is on the element at
    // once.
    ScriptVar runs = Compiled_GetMember(self, v___fragmentArray);
    ScriptVar sprites = Compiled_GetMember(self, v___spriteArray);
    // Carried from line to line, so that a colour set before a newline goes on after it. It starts
    // at -1, no colour.
    double colour = -1;
    size_t start = 0;
    // The end is tested after parsing, so empty text still gives one line and "a\n" gives two, the
    // second empty.
    while (true) {
        const size_t end = text.find('\n', start);
        // A view into text without the newline. After a final newline start equals the text's
        // size, which substr accepts and answers with an empty view.
        const std::string_view line =
            std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The array lengths before the parse are the starts of the line's ranges, and those after
        // it the ends: if 3 runs exist and this line adds 2, it owns [3, 5).
        LetteringLine record{0, runs.Length(), 0, sprites.Length(), 0};
        const LetteringLineEnd state = Lettering_ParseLine(line, out.lineHeight, 1, colour, runs, sprites, self, other);
        record.width = state.x;
        out.widest = std::max(out.widest, state.x);
        record.runsEnd = runs.Length();
        record.spritesEnd = sprites.Length();
        // The next line starts either with the colour the parser ended on or with that of the last
        // run made so far. In the second way a line without runs passes on the colour of an
        // earlier line's run, and before the first run the colour stays -1.
        if (!colourFromLastRun) colour = state.colour;
        else if (record.runsEnd > 0) colour = Compiled_GetMember(runs[record.runsEnd - 1], v___colour).Real();
        out.lines.push_back(record);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// Adds to the positions instead of setting them, so it must run once per parse; a second call
// would shift every record again.
void Lettering_AlignLines(VXObjectBase* self, VXObjectBase*, const LetteringLines& lines)
{
    const ScriptVar runs = Compiled_GetMember(self, v___fragmentArray);
    const ScriptVar sprites = Compiled_GetMember(self, v___spriteArray);
    const double h = lines.lineHeight;
    const ScriptVar hAlign = Compiled_GetMember(self, v___hAlign);
    // The block's top comes from the full height and then steps down a line at a time: three lines
    // of height 20 with vertical alignment 1 get -30, -10 and 10.
    double y0 = AlignOffset(Compiled_GetMember(self, v___vAlign), double(lines.lines.size()) * h);
    for (const LetteringLine& line : lines.lines) {
        // Each line moves by its own width, not the widest: with alignment 2, widths 100 and 60
        // move by -100 and -60, so both right edges meet at 0.
        const double dx = AlignOffset(hAlign, line.width);
        MoveRecords(runs, line.runsFirst, line.runsEnd, dx, y0);
        MoveRecords(sprites, line.spritesFirst, line.spritesEnd, dx, y0);
        y0 += h;
    }
}

// The last argument picks the axis, true for the width and false for the height. The stored size
// may still be undefined at this point, as the plain layout measures only the axes it aligns.
COMPILED_FUNCTION(dvl_Script___LetteringClassExt_GetWidth)
{
    CompiledFrame frame(dvl_Script___LetteringClassExt_GetWidth_entry, self, result, argc, args);
    frame.Line(3);
    return frame.Return(Lettering_Measure(self, other, true));
}

COMPILED_FUNCTION(dvl_Script___LetteringClassExt_GetHeight)
{
    CompiledFrame frame(dvl_Script___LetteringClassExt_GetHeight_entry, self, result, argc, args);
    frame.Line(3);
    return frame.Return(Lettering_Measure(self, other, false));
}

COMPILED_FUNCTION(dvl_Script___LetteringClassExt___DrawSimple)
{
    CompiledFrame frame(dvl_Script___LetteringClassExt___DrawSimple_entry, self, result, argc, args);
    frame.Line(3);
    Lettering_DrawPlain(self, other, frame.Arg(0), frame.Arg(1), frame.Arg(2), frame.Arg(3), false);
    return frame.Return();
}

// Differs from __DrawSimple only in the final flag, and is chosen for any scale other than 1.
COMPILED_FUNCTION(dvl_Script___LetteringClassExt___DrawSimpleScaled)
{
    CompiledFrame frame(dvl_Script___LetteringClassExt___DrawSimpleScaled_entry, self, result, argc, args);
    frame.Line(3);
    Lettering_DrawPlain(self, other, frame.Arg(0), frame.Arg(1), frame.Arg(2), frame.Arg(3), true);
    return frame.Return();
}

// Scales each sprite's position and size by the same factor, so sprites keep their place among the
// runs. The alpha goes to the builtin as it comes, so a caller fills in the default first.
COMPILED_FUNCTION(dvl_Script___LetteringClassExt___DrawSprites)
{
    CompiledFrame frame(dvl_Script___LetteringClassExt___DrawSprites_entry, self, result, argc, args);
    frame.Line(3);
    const ScriptVar sprites = Compiled_GetMember(self, v___spriteArray);
    const int32_t n = sprites.Length();
    if (n == 0) return frame.Return();
    const double s = Lettering_ExtScale(self);
    const double x = ScriptVar(frame.Arg(0)).Real(), y = ScriptVar(frame.Arg(1)).Real();
    const ScriptVar alpha(frame.Arg(2));
    for (int32_t i = 0; i < n; ++i) {
        const ScriptVar record = sprites[i];
        // The blend 16777215 is white, so the colour given to the draw does not tint the sprites;
        // of colour and alpha, only alpha reaches them.
        Compiled_CallBuiltin(b_draw_sprite_ext, self, other, Compiled_GetMember(record, v___sprite),
                             Compiled_GetMember(record, v___image),
                             ScriptVar(x + s * Compiled_GetMember(record, v___x).Real()),
                             ScriptVar(y + s * Compiled_GetMember(record, v___y).Real()), ScriptVar(s), ScriptVar(s),
                             ScriptVar(0.0), ScriptVar(16777215.0), alpha);
    }
    return frame.Return();
}

// Changes the global draw font, alpha, alignment and colour, so the reset script has to come last,
// after the sprites.
COMPILED_FUNCTION(dvl_Script___LetteringClassExt___DrawNative)
{
    CompiledFrame frame(dvl_Script___LetteringClassExt___DrawNative_entry, self, result, argc, args);
    frame.Line(3);
    const ScriptVar colour = Undefined(frame.Arg(2)) ? ScriptVar(16777215.0) : ScriptVar(frame.Arg(2));
    const ScriptVar alpha = Undefined(frame.Arg(3)) ? ScriptVar(1.0) : ScriptVar(frame.Arg(3));
    Compiled_CallBuiltin(b_draw_set_font, self, other, Compiled_GetMember(self, v___font));
    Compiled_CallBuiltin(b_draw_set_alpha, self, other, alpha);
    // Left and top, because the record positions already hold the alignment; setting the element's
    // own values would shift each run a second time.
    Compiled_CallBuiltin(b_draw_set_halign, self, other, ScriptVar(0.0));
    Compiled_CallBuiltin(b_draw_set_valign, self, other, ScriptVar(0.0));
    const double s = Lettering_ExtScale(self);
    const ScriptVar scale(s);
    const double x = ScriptVar(frame.Arg(0)).Real(), y = ScriptVar(frame.Arg(1)).Real();
    const ScriptVar runs = Compiled_GetMember(self, v___fragmentArray);
    const int32_t n = runs.Length();
    for (int32_t i = 0; i < n; ++i) {
        const ScriptVar record = runs[i];
        const ScriptVar own = Compiled_GetMember(record, v___colour);
        // A run's own colour wins over the argument. Zero counts as an own colour, black; only a
        // negative value takes the colour of the draw.
        Compiled_CallBuiltin(b_draw_set_colour, self, other, own >= ScriptVar(0.0) ? own : colour);
        // With x 100, scale 2 and a record x of -20, the run is drawn at 60.
        Compiled_CallBuiltin(b_draw_text_transformed, self, other,
                             ScriptVar(x + s * Compiled_GetMember(record, v___x).Real()),
                             ScriptVar(y + s * Compiled_GetMember(record, v___y).Real()),
                             Compiled_GetMember(record, v___string), scale, scale, ScriptVar(0.0));
    }
    frame.Line(5);
    // Sprites come after the runs and so lie over them. The filled-in alpha is passed, not the raw
    // argument, which may be undefined.
    Compiled_CallScript(dvl_Script___LetteringClassExt___DrawSprites, self, other, frame.Arg(0), frame.Arg(1), alpha);
    frame.Line(6);
    Compiled_CallScript(dvl_Script_LetteringResetDrawState, self, other);
    return frame.Return();
}

// Called by the base class at the first bake. Only the text runs go to the baker, which is why
// both baked draws call __DrawSprites themselves.
COMPILED_FUNCTION(dvl_Script___LetteringClassExt___MakeBaker)
{
    CompiledFrame frame(dvl_Script___LetteringClassExt___MakeBaker_entry, self, result, argc, args);
    frame.Line(36);
    return frame.Return(Compiled_New(k_LetteringClassBakerExt, Compiled_GetMember(self, v___fragmentArray),
                                     Compiled_GetMember(self, v___font)));
}

// Becomes the element's Draw when a bake finishes and the font is not SDF. The null stands where
// the SDF draw passes its shadow pass.
COMPILED_FUNCTION(dvl_Script___LetteringClassExt___DrawVertexBuffer)
{
    CompiledFrame frame(dvl_Script___LetteringClassExt___DrawVertexBuffer_entry, self, result, argc, args);
    frame.Line(37);
    // The shader index and the two uniform names belong together and have to change together.
    const LetteringBakedPass main{0, v__shdLetteringExt_u_vPositionAlphaScale, v__shdLetteringExt_u_iColour};
    Lettering_DrawBaked(self, other, frame.Statics(), main, nullptr, ScriptVar(frame.Arg(0)).Real(),
                        ScriptVar(frame.Arg(1)).Real(), frame.Arg(2), frame.Arg(3), frame.Arg(4));
    frame.Line(39);
    // The baked draw gets the alpha as given, but __DrawSprites fills in no default, so it is
    // settled here.
    const ScriptVar alpha = Undefined(frame.Arg(3)) ? ScriptVar(1.0) : ScriptVar(frame.Arg(3));
    Compiled_CallScript(dvl_Script___LetteringClassExt___DrawSprites, self, other, frame.Arg(0), frame.Arg(1), alpha);
    return frame.Return();
}

// Becomes the element's Draw when a bake finishes and the font is SDF. It describes two passes,
// the text and its shadow, each with its own shader index and uniforms.
COMPILED_FUNCTION(dvl_Script___LetteringClassExt___DrawVertexBufferSDF)
{
    CompiledFrame frame(dvl_Script___LetteringClassExt___DrawVertexBufferSDF_entry, self, result, argc, args);
    frame.Line(41);
    const LetteringBakedPass main{5, v__shdLetteringExt_SDF_u_vPositionAlphaScale, v__shdLetteringExt_SDF_u_iColour};
    const LetteringBakedPass shadow{2, v__shdLetteringColorSDFShadow_u_vPositionAlphaScale,
                                    v__shdLetteringColorSDFShadow_u_vColorSoftness};
    Lettering_DrawBaked(self, other, frame.Statics(), main, &shadow, ScriptVar(frame.Arg(0)).Real(),
                        ScriptVar(frame.Arg(1)).Real(), frame.Arg(2), frame.Arg(3), frame.Arg(4));
    frame.Line(43);
    const ScriptVar alpha = Undefined(frame.Arg(3)) ? ScriptVar(1.0) : ScriptVar(frame.Arg(3));
    Compiled_CallScript(dvl_Script___LetteringClassExt___DrawSprites, self, other, frame.Arg(0), frame.Arg(1), alpha);
    return frame.Return();
}

// The order matters: the layout reads the font, alignments and record arrays back from the
// element, and writes Draw, __width and __height, so all of these need their first values before
// it runs.
COMPILED_FUNCTION(dvl_Script___LetteringClassExt)
{
    CompiledFrame frame(dvl_Script___LetteringClassExt_entry, self, result, argc, args);
    frame.Line(5);
    Compiled_SetMember(self, v___wrapper, ScriptVar());
    Compiled_SetMember(self, v___lastDraw, Compiled_GetGlobal(v_current_time));
    frame.Line(6);
    Compiled_SetMember(self, v___key, ScriptVar(frame.Arg(0)));
    const ScriptVar text(frame.Arg(1));
    Compiled_SetMember(self, v___string, text);
    Compiled_SetMember(self, v___hAlign, ScriptVar(frame.Arg(2)));
    Compiled_SetMember(self, v___vAlign, ScriptVar(frame.Arg(3)));
    const ScriptVar font(frame.Arg(4));
    Compiled_SetMember(self, v___font, font);
    const ScriptVar scale(frame.Arg(5));
    Compiled_SetMember(self, v___scale, scale);
    frame.Line(7);
    const ScriptVar info = Compiled_CallScript(dvl_Script_LetteringCacheFontInfo, self, other, font);
    // When the font lookup gives no object, the element counts as neither dynamic nor SDF, so the
    // base class will still bake it, and its texture stays undefined.
    const bool known = info.Kind() == VALUE_OBJECT;
    Compiled_SetMember(self, v___fontIsDynamic, known ? Compiled_GetMember(info, v___isDynamic) : ScriptVar(false));
    Compiled_SetMember(self, v___fontIsSDF, known ? Compiled_GetMember(info, v_sdfEnabled) : ScriptVar(false));
    Compiled_SetMember(self, v___fontSDFSpread, known ? Compiled_GetMember(info, v_sdfSpread) : ScriptVar(0.0));
    frame.Line(9);
    Compiled_SetMember(self, v_Draw, Compiled_GetMember(self, v___DrawNative));
    Compiled_SetMember(self, v___spriteArray, ScriptVar::NewArray());
    Compiled_SetMember(self, v___fragmentArray, ScriptVar::NewArray());
    frame.Line(11);
    // Both undefined is how __BakeVertexBuffer recognises an element not yet baked; a buffer set
    // here would make it report the bake as done.
    Compiled_SetMember(self, v___vertexBuffer, ScriptVar());
    Compiled_SetMember(self, v___vertexBaker, ScriptVar());
    Compiled_SetMember(self, v___fontTexture, known ? Compiled_GetMember(info, v___forcedTexturePointer) : ScriptVar());
    // Undefined means not measured, which differs from the 0 stored for formatted text without
    // runs.
    Compiled_SetMember(self, v___width, ScriptVar());
    Compiled_SetMember(self, v___height, ScriptVar());
    frame.Line(15);
    // The layout measures in the current draw font, so the element's font is set around it and the
    // caller's put back afterwards.
    const ScriptVar oldFont = Compiled_CallBuiltin(b_draw_get_font, self, other);
    Compiled_CallBuiltin(b_draw_set_font, self, other, font);
    frame.Line(16);
    const std::string content = Lettering_Text(text, self, other);
    // One "[" anywhere sends the whole text through the parser, even with no closing bracket.
    if (content.find('[') == std::string::npos) LayOutPlain(self, other, text, scale);
    else LayOutFormatted(self, other, content, scale);
    frame.Line(35);
    Compiled_CallBuiltin(b_draw_set_font, self, other, oldFont);
    return frame.Return();
}

// Sets only the methods and leaves _system and the hash to the caller, so it can fill the statics
// of another class too.
void Lettering_ExtStatics(VXObjectBase* statics)
{
    Compiled_SetMember(statics, v_GetWidth, Compiled_MethodValue(dvl_Script___LetteringClassExt_GetWidth));
    Compiled_SetMember(statics, v_GetHeight, Compiled_MethodValue(dvl_Script___LetteringClassExt_GetHeight));
    Compiled_SetMember(statics, v___DrawSimple, Compiled_MethodValue(dvl_Script___LetteringClassExt___DrawSimple));
    Compiled_SetMember(statics, v___DrawSimpleScaled,
                       Compiled_MethodValue(dvl_Script___LetteringClassExt___DrawSimpleScaled));
    Compiled_SetMember(statics, v___DrawNative, Compiled_MethodValue(dvl_Script___LetteringClassExt___DrawNative));
    Compiled_SetMember(statics, v___DrawSprites, Compiled_MethodValue(dvl_Script___LetteringClassExt___DrawSprites));
    Compiled_SetMember(statics, v___DrawVertexBuffer,
                       Compiled_MethodValue(dvl_Script___LetteringClassExt___DrawVertexBuffer));
    Compiled_SetMember(statics, v___DrawVertexBufferSDF,
                       Compiled_MethodValue(dvl_Script___LetteringClassExt___DrawVertexBufferSDF));
    Compiled_SetMember(statics, v___MakeBaker, Compiled_MethodValue(dvl_Script___LetteringClassExt___MakeBaker));
}

namespace {
// No instance exists yet, so the statics object stands in as both self and other.
void ClassExtMakeStatics(VXObjectBase* statics)
{
    Compiled_SetMember(statics, v__system, Lettering_System(statics, statics));
    Compiled_SetMember(statics, v__dropShadowEnableHash,
                       Compiled_CallBuiltin(b_variable_get_hash, statics, statics, s_classExt_dropShadowEnable));
    Lettering_ExtStatics(statics);
}
}  // namespace

// The parent supplies the bake steps and __Destroy, and finds this class's __MakeBaker and its two
// __DrawVertexBuffer methods by name.
const CompiledClass k_LetteringClassExt{dvl_Script___LetteringClassExt_entry, &k_LetteringClassBase, ClassExtMakeStatics};

LETTERING_ASSET_INITIALISER(__LetteringClassExt, v___LetteringClassExt, dvl_Script___LetteringClassExt)

// --- The direct draw of a cached element through its entry's plan.

namespace {

// Lets methods be compared by identity. Anything that is not an object gives null, which never
// equals the non-null method Lettering_DrawEntry passes on.
const VXObjectBase* ObjectOf(const ScriptVar& value)
{
    return value.Kind() == VALUE_OBJECT ? value.Value().obj : nullptr;
}

// The plan's arguments: the head (x, y, colour and alpha put in by each
// draw), then the runs.
void Head(LetteringCache::DrawPlan& plan, const ScriptVar& font, const ScriptVar& hAlign, const ScriptVar& vAlign,
          const ScriptVar& scale)
{
    // The order is fixed: x, y, font, the two alignments, colour, alpha, scale. DrawWithPlan
    // writes slots 0, 1, 5 and 6 by number, so neither can change alone.
    plan.args = {ScriptVar(0.0), ScriptVar(0.0), font, hAlign, vAlign, ScriptVar(), ScriptVar(), scale};
}
// Four arguments per run, after the eight of the head. An undefined colour marks a run with none
// of its own.
void AddRun(LetteringCache::DrawPlan& plan, const ScriptVar& colour, const ScriptVar& text, double x, double y)
{
    plan.args.insert(plan.args.end(), {colour, text, ScriptVar(x), ScriptVar(y)});
}

// The plan of the element's draw `method`: kNone unless the method is one
// of the formatted element's direct draws and what it reads is as the
// library made it (numbers where it takes numbers, no inline sprites).
void ReadPlan(LetteringCache::DrawPlan& plan, VXObjectBase* element, const VXObjectBase* method)
{
    // Set to kNone before any check, so each early return leaves a plan that will not be drawn.
    // The method is stored as well, so the refusal is remembered until Draw changes.
    plan = LetteringCache::DrawPlan{};
    plan.method = method;
    plan.kind = LetteringCache::DrawPlan::kNone;
    if (method == ObjectOf(Compiled_GetMember(element, v___DrawNative))) {
        // The argument list has room for text only, so an element with sprites draws itself.
        if (Compiled_GetMember(element, v___spriteArray).Length() != 0) return;
        const ScriptVar scale = Compiled_GetMember(element, v___scale);
        const ScriptVar fontScale = Compiled_GetMember(element, v___fontScale);
        // __fontScale may be missing, but if present it must be a real.
        if (scale.Kind() != VALUE_REAL || !(Undefined(fontScale.Value()) || fontScale.Kind() == VALUE_REAL)) return;
        const ScriptVar zero(0.0);
        // Zero alignments, as in __DrawNative, since the run positions already hold the offsets.
        Head(plan, Compiled_GetMember(element, v___font), zero, zero, ScriptVar(Lettering_ExtScale(element)));
        const ScriptVar runs = Compiled_GetMember(element, v___fragmentArray);
        const int32_t n = runs.Length();
        for (int32_t i = 0; i < n; ++i) {
            const ScriptVar record = runs[i];
            const ScriptVar own = Compiled_GetMember(record, v___colour);
            const ScriptVar x = Compiled_GetMember(record, v___x), y = Compiled_GetMember(record, v___y);
            if (own.Kind() != VALUE_REAL || x.Kind() != VALUE_REAL || y.Kind() != VALUE_REAL) {
                // Drops the runs gathered so far; the kind is still kNone.
                plan.args.clear();
                return;
            }
            // Turns the record's negative colour into the undefined that the list uses for it.
            AddRun(plan, own.Real() >= 0 ? own : ScriptVar(), Compiled_GetMember(record, v___string), x.Real(),
                   y.Real());
        }
        // Set only after every record has passed.
        plan.kind = LetteringCache::DrawPlan::kRuns;
    } else {
        const bool simple = method == ObjectOf(Compiled_GetMember(element, v___DrawSimple));
        // Any other method, a baked draw among them, leaves the plan at kNone.
        if (!simple && method != ObjectOf(Compiled_GetMember(element, v___DrawSimpleScaled))) return;
        const ScriptVar scale = Compiled_GetMember(element, v___scale);
        // A scale the builtin would read otherwise than as a real: drawn
        // through the element.
        if (!simple && scale.Kind() != VALUE_REAL) return;
        // Here the element's own alignments go in and the run sits at 0, 0. Using the offsets of
        // the plain record as well would align the text twice.
        Head(plan, Compiled_GetMember(element, v___font), Compiled_GetMember(element, v___hAlign),
             Compiled_GetMember(element, v___vAlign), simple ? ScriptVar() : scale);
        AddRun(plan, ScriptVar(), Compiled_GetMember(element, v___string), 0, 0);
        plan.kind = LetteringCache::DrawPlan::kPlain;
    }
    // Pointers are taken only once args has its final length, as growing it could move the
    // elements. For the same reason a copied plan would still point into the original's arguments.
    for (ScriptVar& arg : plan.args) plan.argv.push_back(&arg.Value());
}
}  // namespace

namespace {
void DrawWithPlan(LetteringCache::DrawPlan& plan, const RValue& x, const RValue& y, const RValue& colour,
                  const RValue& alpha);
}  // namespace

// Returns true only after drawing. Every false comes before anything is drawn, so the caller can
// fall back on the handle's own Draw without drawing twice.
bool Lettering_DrawEntry(LetteringCache::Entry& entry, const ScriptVar& handle, const RValue& x, const RValue& y,
                         const RValue& colour, const RValue& alpha)
{
    // The handle draws its element through the wrapper's own Draw.
    VXObjectBase* wrapper = handle.Kind() == VALUE_OBJECT ? handle.Value().obj : nullptr;
    VXObjectBase* element = entry.element;
    // Taken only for the wrapper this entry knows, and only while no Draw is found on it.
    if (!wrapper || wrapper != entry.wrapper || Compiled_PeekMember(wrapper, v_Draw)) return false;
    // The wrapper must still hold this entry's element, or another element's text would be drawn.
    const RValue* held = Compiled_PeekMember(wrapper, v___element);
    if (!held || held->Kind() != VALUE_OBJECT || held->obj != element) return false;
    const RValue* draw = Compiled_PeekMember(element, v_Draw);
    if (!draw || draw->Kind() != VALUE_OBJECT || !draw->obj) return false;
    LetteringCache::DrawPlan& plan = entry.plan;
    // Built at the first draw and again when Draw is a different method, as after a bake.
    // Otherwise the stored font, scale and runs are used again without being read from the
    // element.
    if (plan.kind == LetteringCache::DrawPlan::kUnread || plan.method != draw->obj) ReadPlan(plan, element, draw->obj);
    using Kind = LetteringCache::DrawPlan::Kind;
    // Lettering_DrawRuns does not test withSprites, so a plan with that flag can still have its
    // runs drawn there.
    if (plan.kind == Kind::kNone || plan.withSprites) return false;

    DrawWithPlan(plan, x, y, colour, alpha);
    // This path goes past the element's own Draw, so the stamp is made here.
    Lettering_StampDraw(element);
    return true;
}

// Draws a plan already built as kRuns and does nothing for another kind. It neither builds the
// plan nor stamps the element, and does not report whether it drew.
void Lettering_DrawRuns(LetteringCache::DrawPlan& plan, const RValue& x, const RValue& y, const RValue& colour,
                        const RValue& alpha)
{
    if (plan.kind == LetteringCache::DrawPlan::kRuns) DrawWithPlan(plan, x, y, colour, alpha);
}

namespace {
// Writes this draw's four values into the stored list, so that repeated draws build no new one.
// The plan must be kRuns or kPlain: a kNone plan has an empty argv, and the slots would not exist.
void DrawWithPlan(LetteringCache::DrawPlan& plan, const RValue& x, const RValue& y, const RValue& colour,
                  const RValue& alpha)
{
    using Kind = LetteringCache::DrawPlan::Kind;
    // The runs take the place as a number; the plain draw as it was given.
    // The caller's values are not kept past the call.
    RValue* const* a = plan.argv.data();
    // The destructor runs on every way out, an exception included. The plan outlives the draw, so
    // the four slots are emptied while the font, scale and runs stay for the next one.
    struct Release {
        RValue* const* a;
        ~Release()
        {
            for (const int i : {0, 1, 5, 6}) {
                // Released while the slot still holds the value, before it is overwritten.
                RValue_ReleaseRefs(a[i]);
                *a[i] = RValue_Undefined();
            }
        }
    } release{a};
    // __DrawNative also turns x and y into reals first, so both ways place the runs alike.
    if (plan.kind == Kind::kRuns) {
        a[0]->AssignReal(x.AsReal());
        a[1]->AssignReal(y.AsReal());
    } else {
        RValue_Assign(a[0], &x);
        RValue_Assign(a[1], &y);
    }
    // White and alpha 1, the same defaults as in __DrawNative.
    if (Undefined(colour)) a[5]->AssignReal(16777215.0);
    else RValue_Assign(a[5], &colour);
    if (Undefined(alpha)) a[6]->AssignReal(1.0);
    else RValue_Assign(a[6], &alpha);
    // The count is 8 plus 4 per run, so three runs pass 20 arguments.
    Compiled_DrawTextRun(int(plan.argv.size()), plan.argv.data());
}
}  // namespace
