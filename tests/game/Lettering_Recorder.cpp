// The stand-in builtins of Lettering_Recorder.h.
#include "Lettering_Recorder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "host/Error.h"
#include "script/Builtin_Table.h"
#include "script/Compiled_Api.h"
#include "script/RValue.h"
#include "script/RefString.h"
#include "script/Script_Struct.h"
#include "script/Variable_Global.h"

namespace LetteringRecorder {
namespace {

// Answers the text library's builtin calls with fixed font and sprite figures and notes what each
// call did in one shared g_state. Register puts the handlers in the builtin table under the
// engine's names; from then on a script call lands in a handler, which reads its arguments through
// Num, Str or View and either returns a computed number or appends a record. Draw settings, the
// current shader and its uniforms stay in force between calls and are copied into each draw or
// submit record. Clear starts a new recording, Get exposes the current one, and Tick runs the
// stored time-source callbacks.
State g_state;
CompiledVariable v_sources{"lettering_recorder_time_sources"};

using Args = RValue*;

// A missing argument reads as 0, so the handlers can ask for any position without checking argc
// themselves.
double Num(int argc, Args args, int i) { return i < argc ? args[i].AsReal() : 0; }
std::string Str(int argc, Args args, int i)
{
    if (i >= argc) return "";
    const char* text = RValue_StringText(&args[i]);
    // A null text becomes the empty string, because a std::string must not be built from a null
    // pointer.
    return text ? text : "";
}

// Code points of the longest line, and the number of lines.
void Measure(const std::string& text, int* longest, int* lines)
{
    int current = 0;
    *longest = 0;
    *lines = text.empty() ? 0 : 1;
    for (unsigned char c : text) {
        if (c == '\n') {
            // A newline opens the next line even at the end of the text: "ab\n" has a longest line
            // of 2 and counts 2 lines.
            ++*lines;
            current = 0;
            continue;
        }
        // UTF-8 continuation bytes have the top bits 10 and are skipped, so "é", two bytes long,
        // counts as one character.
        if ((c & 0xC0) != 0x80) ++current;
        if (current > *longest) *longest = current;
    }
}

void StringWidth(RValue& result, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    g_state.widthFonts.push_back(g_state.font);
    int longest, lines;
    Measure(Str(argc, args, 0), &longest, &lines);
    result.InitReal(10.0 * longest);
}
void StringHeight(RValue& result, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    int longest, lines;
    Measure(Str(argc, args, 0), &longest, &lines);
    // An empty text has no lines and so height 0; "a\nb" gives 2 lines and 24.
    result.InitReal(12.0 * lines);
}
// Lines of the text wrapped at `wrap` (none when negative): a word moves
// to the next line when the line is not empty and the word, after one
// space, passes the wrap width; a longer word stands alone. One pass over
// the text, so that the stand-in stays cheap beside the library it serves.
size_t CodePoints(const char* p, size_t n)
{
    size_t count = 0;
    // The comparison adds 1 for each byte that starts a code point and 0 for each continuation
    // byte.
    for (size_t i = 0; i < n; ++i) count += (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80;
    return count;
}
// Calls `line` with the code points of each line, in order.
template <class Line>
void Wrap(std::string_view text, double wrap, Line line)
{
    size_t start = 0;
    while (true) {
        // When no newline is left, find returns npos, and the minimum turns that into the end of
        // the text.
        const size_t end = std::min(text.find('\n', start), text.size());
        size_t lineCodePoints = 0;
        // Tells a line with no word yet from one holding an empty word, which a length of 0 alone
        // could not do. The first word of a line is thus taken whatever its width.
        bool any = false;
        size_t word = start;
        while (true) {
            // The search may find a space beyond this line's newline, so the result is capped at
            // the line's end.
            const size_t space = std::min(text.find(' ', word), end);
            const size_t wordCodePoints = CodePoints(text.data() + word, space - word);
            // The 1 is the space before the word. With a wrap of 60, "abc de fgh" keeps "abc de",
            // as 10 x (3 + 1 + 2) = 60 does not pass the width; "fgh" would make 100, so a line of
            // 6 is reported and "fgh" starts the next.
            if (any && wrap >= 0 && 10.0 * double(lineCodePoints + 1 + wordCodePoints) > wrap) {
                line(lineCodePoints);
                lineCodePoints = 0;
                any = false;
            }
            lineCodePoints += wordCodePoints + (any ? 1 : 0);
            any = true;
            if (space == end) break;
            word = space + 1;
        }
        // Reports the last line of each paragraph, even an empty one, so an empty text still makes
        // one call with 0. A text ending in a newline gets one more empty line, as in Measure.
        line(lineCodePoints);
        if (end == text.size()) break;
        start = end + 1;
    }
}
std::string_view View(int argc, Args args, int i)
{
    const char* text = i < argc ? RValue_StringText(&args[i]) : nullptr;
    // The view copies nothing and must not outlive the text it points at; the callers use it only
    // within their own call.
    return text ? text : "";
}
void StringWidthExt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    g_state.widthFonts.push_back(g_state.font);
    size_t widest = 0;
    // Argument 2 is the wrap width and argument 1 is not read. A missing width reads as 0, which
    // puts each word on its own line.
    Wrap(View(argc, args, 0), Num(argc, args, 2), [&](size_t codePoints) { widest = std::max(widest, codePoints); });
    result.InitReal(10.0 * double(widest));
}
void StringHeightExt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    const std::string_view text = View(argc, args, 0);
    size_t lines = 0;
    // Wrap reports one line even for an empty text, so that case is kept out here to give height
    // 0, as StringHeight does.
    if (!text.empty()) Wrap(text, Num(argc, args, 2), [&](size_t) { ++lines; });
    result.InitReal(12.0 * double(lines));
}
void SetFont(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) { g_state.font = Num(argc, args, 0); }
void GetFont(RValue& result, VXObjectBase*, VXObjectBase*, int, Args) { result.InitReal(g_state.font); }
void SetColour(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) { g_state.colour = Num(argc, args, 0); }
void SetAlpha(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) { g_state.alpha = Num(argc, args, 0); }
void SetHAlign(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) { g_state.hAlign = Num(argc, args, 0); }
void SetVAlign(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) { g_state.vAlign = Num(argc, args, 0); }
void RecordText(int argc, Args args, double sx, double sy)
{
    // The draw state is copied into the record, so a later change of font or colour does not alter
    // draws already made.
    g_state.texts.push_back(TextDraw{Num(argc, args, 0), Num(argc, args, 1), Str(argc, args, 2), sx, sy,
                                     g_state.colour, g_state.alpha, g_state.font, g_state.hAlign, g_state.vAlign});
}
void DrawText(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) { RecordText(argc, args, 1, 1); }
void DrawTextTransformed(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    RecordText(argc, args, Num(argc, args, 3), Num(argc, args, 4));
}
// The wrapped draws record the wrap width after a "|" in the text.
void RecordWrapped(int argc, Args args, double scale)
{
    RecordText(argc, args, scale, scale);
    // RecordText has to come first, since the suffix goes on the entry it just pushed. The cast
    // drops the fraction: "hi" at width 50.7 is kept as "hi|50".
    g_state.texts.back().text += "|" + std::to_string(int(Num(argc, args, 4)));
}
void DrawTextExt(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) { RecordWrapped(argc, args, 1); }
void DrawTextExtTransformed(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    // Argument 5 is recorded as both the x and the y scale.
    RecordWrapped(argc, args, Num(argc, args, 5));
}
void DrawSpriteExt(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    // Argument 6 is not recorded, which is why the colour and alpha come from 7 and 8.
    g_state.sprites.push_back(SpriteDraw{Num(argc, args, 0), Num(argc, args, 1), Num(argc, args, 2), Num(argc, args, 3),
                                         Num(argc, args, 4), Num(argc, args, 5), Num(argc, args, 7),
                                         Num(argc, args, 8)});
}

struct SpriteInfo {
    const char* name;
    int index;
    double w, h, xo, yo;
};
constexpr SpriteInfo kSprites[] = {{"sprTag", 10, 16, 12, 0, 0}, {"sprWhite", 11, 8, 8, 4, 4}};
const SpriteInfo* SpriteAt(double index)
{
    for (const SpriteInfo& s : kSprites)
        if (s.index == index) return &s;
    // An index that matches no entry exactly gives null, which SpriteExists turns into false and
    // SpriteField into -1.
    return nullptr;
}
void AssetGetIndex(RValue& result, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    const std::string name = Str(argc, args, 0);
    double index = -1;
    for (const SpriteInfo& s : kSprites)
        if (name == s.name) index = s.index;
    // This index is in no kSprites entry, so the name resolves to an asset while sprite_exists
    // still answers false.
    if (name == "objNotASprite") index = 20;
    result.InitReal(index);
}
void SpriteExists(RValue& result, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    result.InitBool(SpriteAt(Num(argc, args, 0)) != nullptr);
}
// Field picks from the values array: 0 width, 1 height, 2 x origin, 3 y origin. A template
// argument gives each builtin its own plain function, as the table's function signature has no
// room for an extra parameter.
template <int Field>
void SpriteField(RValue& result, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    const SpriteInfo* s = SpriteAt(Num(argc, args, 0));
    const double values[4] = {s ? s->w : -1, s ? s->h : -1, s ? s->xo : -1, s ? s->yo : -1};
    result.InitReal(values[Field]);
}
void FontGetName(RValue& result, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    const std::string name = "font" + std::to_string(int(Num(argc, args, 0)));
    RValue_SetString(&result, name.c_str());
}
const char kGlyphs[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
void FontGetInfo(RValue& result, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    const double font = Num(argc, args, 0);
    // For a font outside the four known ones the result is left as it came in, and the request is
    // not counted.
    if (font != 3 && font != 7 && font != 8 && font != 9) return;
    ++g_state.fontInfoRequests;
    Struct_Create(&result);
    JS_MakePlainObject(&result);
    VXObjectBase* info = result.obj;
    info->AddReal("ascenderOffset", 2, 0);
    info->AddReal("spriteIndex", -1, 0);
    info->AddReal("texture", 1, 0);
    info->AddBool("freetype", font == 8, 0);
    info->AddReal("sdfSpread", font == 9 ? 8 : 0, 0);
    info->AddBool("sdfEnabled", font == 9, 0);
    RValue glyphs = RValue_Undefined();
    Struct_Create(&glyphs);
    JS_MakePlainObject(&glyphs);
    // Fonts 7 and 8 get a glyphs struct with nothing in it; for 3 and 9 the loop stops at the
    // string's closing zero. The position gives the x: "a" has i = 26 and so x 260.
    for (int i = 0; (font == 3 || font == 9) && kGlyphs[i]; ++i) {
        RValue glyph = RValue_Undefined();
        Struct_Create(&glyph);
        JS_MakePlainObject(&glyph);
        glyph.obj->AddReal("char", kGlyphs[i], 0);
        glyph.obj->AddReal("x", 10.0 * i, 0);
        glyph.obj->AddReal("y", 0, 0);
        glyph.obj->AddReal("w", 8, 0);
        glyph.obj->AddReal("h", 12, 0);
        glyph.obj->AddReal("shift", 10, 0);
        glyph.obj->AddReal("offset", 1, 0);
        const char name[2] = {kGlyphs[i], 0};
        glyphs.obj->AddValue(name, &glyph, 0);
        // This pass's own reference is released only after the glyph has been added under its
        // one-character name; the glyphs struct is handled the same way below.
        RValue_ReleaseRefs(&glyph);
    }
    info->AddValue("glyphs", &glyphs, 0);
    RValue_ReleaseRefs(&glyphs);
}
void FontGetTexture(RValue& result, VXObjectBase*, VXObjectBase*, int, Args) { result.InitReal(1); }
void TexelWidth(RValue& result, VXObjectBase*, VXObjectBase*, int, Args) { result.InitReal(1.0 / 1024); }
void TexelHeight(RValue& result, VXObjectBase*, VXObjectBase*, int, Args) { result.InitReal(1.0 / 256); }

Buffer* BufferAt(int argc, Args args)
{
    const double index = Num(argc, args, 0);
    // The range is checked while the index is still a double, because converting a negative one to
    // size_t is undefined.
    if (index < 0 || index >= double(g_state.buffers.size())) return nullptr;
    Buffer& b = g_state.buffers[size_t(index)];
    // A deleted buffer keeps its slot, so the indexes of the others do not shift, but it counts as
    // absent here. The pointer returned holds only until VertexCreate next grows the vector.
    return b.deleted ? nullptr : &b;
}
void VertexCreate(RValue& result, VXObjectBase*, VXObjectBase*, int, Args)
{
    g_state.buffers.emplace_back();
    result.InitReal(double(g_state.buffers.size() - 1));
}
void VertexBegin(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    if (Buffer* b = BufferAt(argc, args)) {
        b->format = Num(argc, args, 1);
        b->begun = true;
    }
}
void VertexPosition(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    // Each position starts a new vertex, and the colour and texture coordinate calls fill in the
    // latest one, so position must come first. Positions before begin or after end are dropped.
    if (Buffer* b = BufferAt(argc, args); b && b->begun && !b->ended)
        b->vertices.push_back(Vertex{Num(argc, args, 1), Num(argc, args, 2), 0, 0, 0});
}
void VertexColour(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    // The low 24 bits hold the colour and the top byte the alpha, rounded to the nearest step:
    // white at alpha 0.5 gives 127.5 + 0.5 = 128, so 0x80FFFFFF.
    if (Buffer* b = BufferAt(argc, args); b && !b->vertices.empty())
        b->vertices.back().colour = uint32_t(int64_t(Num(argc, args, 1)) & 0xFFFFFF) |
                                    uint32_t(Num(argc, args, 2) * 255 + 0.5) << 24;
}
void VertexTexcoord(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    if (Buffer* b = BufferAt(argc, args); b && !b->vertices.empty()) {
        b->vertices.back().u = Num(argc, args, 1);
        b->vertices.back().v = Num(argc, args, 2);
    }
}
void VertexEnd(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    if (Buffer* b = BufferAt(argc, args)) b->ended = true;
}
void VertexFreeze(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    if (Buffer* b = BufferAt(argc, args)) b->frozen = true;
}
void VertexDelete(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    // Deleting a buffer twice also ends here, since BufferAt no longer finds it the second time.
    if (Buffer* b = BufferAt(argc, args)) b->deleted = true;
    else g_state.calls.push_back("vertex_delete_buffer of no buffer");
}
// Uniform handles: shader x 10, then 0 for "u_vPositionAlphaScale" and 1
// for the other two.
void ShaderGetUniform(RValue& result, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    result.InitReal(10 * Num(argc, args, 0) + (Str(argc, args, 1) == "u_vPositionAlphaScale" ? 0 : 1));
}
// Values last set for the current shader, indexed by the handle's offset from 10 x the shader.
// They lie outside State, so Clear has to empty them itself.
std::vector<double> g_uniforms[2];
void ShaderSet(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    g_state.shader = Num(argc, args, 0);
    // Values set for the previous shader are forgotten, so a submit shows only uniforms set since
    // the last shader_set.
    g_uniforms[0].clear();
    g_uniforms[1].clear();
}
void ShaderReset(RValue&, VXObjectBase*, VXObjectBase*, int, Args) { g_state.shader = -1; }
void ShaderSetUniform(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    const double handle = Num(argc, args, 0);
    // With shader 2 in force only handles from 20 to 21 pass; 30 is logged and not stored. The
    // check also keeps the index into g_uniforms at 0 or 1.
    if (g_state.shader < 0 || handle < 10 * g_state.shader || handle > 10 * g_state.shader + 1) {
        g_state.calls.push_back("uniform of another shader");
        return;
    }
    std::vector<double>& values = g_uniforms[int(handle - 10 * g_state.shader)];
    values.clear();
    // Argument 0 is the handle, so the values start at 1. The list is replaced as a whole and
    // keeps as many values as the call passed.
    for (int i = 1; i < argc; ++i) values.push_back(Num(argc, args, i));
}
void VertexSubmit(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    const Buffer* b = BufferAt(argc, args);
    // A bad submit is logged but still recorded below, so the list of submits matches the calls
    // made.
    if (!b || !b->frozen) g_state.calls.push_back("submit of no frozen buffer");
    g_state.submits.push_back(Submit{Num(argc, args, 0), Num(argc, args, 2), g_state.shader, g_uniforms[0],
                                     g_uniforms[1], g_state.filter});
}
// As the engine's: the message is the report's text, never its format.
void ShowError(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    Error_Raise("%s", Str(argc, args, 0).c_str());
}
void ShowDebugMessage(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    g_state.trace.push_back(Str(argc, args, 0));
}
int g_formats = 0;
void FormatBegin(RValue&, VXObjectBase*, VXObjectBase*, int, Args) { g_state.calls.push_back("format_begin"); }
void FormatCustom(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    g_state.calls.push_back("custom " + std::to_string(int(Num(argc, args, 0))) + " " +
                            std::to_string(int(Num(argc, args, 1))));
}
void FormatTexcoord(RValue&, VXObjectBase*, VXObjectBase*, int, Args) { g_state.calls.push_back("texcoord"); }
void FormatColour(RValue&, VXObjectBase*, VXObjectBase*, int, Args) { g_state.calls.push_back("colour"); }
void FormatEnd(RValue& result, VXObjectBase*, VXObjectBase*, int, Args)
{
    g_state.calls.push_back("format_end");
    // The ids count up from 0x1000000, far above the buffer indexes, which start at 0, so a format
    // id passed as a buffer finds none.
    result.InitReal(0x1000000 + g_formats++);
}
void TimeSourceCreate(RValue& result, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    g_state.calls.push_back("time_source_create " + std::to_string(int(Num(argc, args, 0))) + " " +
                            std::to_string(int(Num(argc, args, 1))) + " " + std::to_string(int(Num(argc, args, 2))) +
                            " " + std::to_string(int(Num(argc, args, 5))));
    // A call without a callback stores undefined, so the list still grows by one and the ids keep
    // in step with it.
    g_state.timeSources.emplace_back(argc > 3 ? args[3] : RValue_Undefined());
    // The callbacks stay reachable for the collector, as a time source's.
    ScriptVar held = Compiled_GetGlobal(v_sources);
    // The global holds no array before the first time source, so one is made then and written back
    // below.
    if (held.Kind() != VALUE_ARRAY) held = ScriptVar::NewArray();
    held[held.Length()] = g_state.timeSources.back();
    Compiled_SetGlobal(v_sources, held);
    // The callback is already in the list, so the first id is 2 and the callback of id n is at n -
    // 2.
    result.InitReal(double(g_state.timeSources.size() + 1));
}
void TimeSourceStart(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    // Starting is only logged. Tick runs the stored callbacks whether or not they were started.
    g_state.calls.push_back("time_source_start " + std::to_string(int(Num(argc, args, 0))));
}
void GetFilter(RValue& result, VXObjectBase*, VXObjectBase*, int, Args) { result.InitBool(g_state.filter); }
void SetFilter(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    // argc is tested first because args[0] may be read only when an argument was passed.
    g_state.filter = argc > 0 && args[0].AsBool();
    g_state.calls.push_back(g_state.filter ? "filter on" : "filter off");
}

void Add(const char* name, BuiltinFunction f, int argc)
{
    int id;
    // A name already in the table gets its function replaced, and argc is used only for a new
    // name. This lets Register run after the general builtins, or a second time.
    if (Function_Find(name, &id)) Function_Replace(name, f);
    else Function_Add(name, f, argc, 0);
}

}  // namespace

State& Get() { return g_state; }

void Clear()
{
    // A fresh State brings back the defaults, such as font -1 and alpha 1. The uniforms and the
    // format counter are separate variables and need their own reset; the table entries and the
    // script global with the callbacks are left as they are.
    g_state = State{};
    g_uniforms[0].clear();
    g_uniforms[1].clear();
    g_formats = 0;
}

void Register()
{
    Add("string_width", StringWidth, 1);
    Add("string_height", StringHeight, 1);
    Add("string_width_ext", StringWidthExt, 3);
    Add("string_height_ext", StringHeightExt, 3);
    Add("draw_text_ext", DrawTextExt, 5);
    Add("draw_text_ext_transformed", DrawTextExtTransformed, 8);
    Add("draw_set_font", SetFont, 1);
    Add("draw_get_font", GetFont, 0);
    Add("draw_set_colour", SetColour, 1);
    Add("draw_set_alpha", SetAlpha, 1);
    Add("draw_set_halign", SetHAlign, 1);
    Add("draw_set_valign", SetVAlign, 1);
    Add("draw_text", DrawText, 3);
    Add("draw_text_transformed", DrawTextTransformed, 6);
    Add("draw_sprite_ext", DrawSpriteExt, 9);
    Add("asset_get_index", AssetGetIndex, 1);
    Add("sprite_exists", SpriteExists, 1);
    Add("sprite_get_width", SpriteField<0>, 1);
    Add("sprite_get_height", SpriteField<1>, 1);
    Add("sprite_get_xoffset", SpriteField<2>, 1);
    Add("sprite_get_yoffset", SpriteField<3>, 1);
    Add("font_get_name", FontGetName, 1);
    Add("font_get_info", FontGetInfo, 1);
    Add("font_get_texture", FontGetTexture, 1);
    Add("show_debug_message", ShowDebugMessage, -1);
    Add("show_error", ShowError, 2);
    Add("vertex_format_begin", FormatBegin, 0);
    Add("vertex_format_add_custom", FormatCustom, 2);
    Add("vertex_format_add_texcoord", FormatTexcoord, 0);
    Add("vertex_format_add_color", FormatColour, 0);
    Add("vertex_format_end", FormatEnd, 0);
    Add("vertex_delete_buffer", VertexDelete, 1);
    Add("vertex_create_buffer", VertexCreate, 0);
    Add("vertex_begin", VertexBegin, 2);
    Add("vertex_position", VertexPosition, 3);
    Add("vertex_colour", VertexColour, 3);
    Add("vertex_texcoord", VertexTexcoord, 3);
    Add("vertex_end", VertexEnd, 1);
    Add("vertex_freeze", VertexFreeze, 1);
    Add("vertex_submit", VertexSubmit, 3);
    Add("shader_get_uniform", ShaderGetUniform, 2);
    Add("shader_set", ShaderSet, 1);
    Add("shader_reset", ShaderReset, 0);
    // The float and integer forms share one handler, since the values are kept as doubles either
    // way.
    Add("shader_set_uniform_f", ShaderSetUniform, -1);
    Add("shader_set_uniform_i", ShaderSetUniform, -1);
    Add("texture_get_texel_width", TexelWidth, 1);
    Add("texture_get_texel_height", TexelHeight, 1);
    Add("time_source_create", TimeSourceCreate, -1);
    Add("time_source_start", TimeSourceStart, 1);
    Add("gpu_get_tex_filter", GetFilter, 0);
    Add("gpu_set_tex_filter", SetFilter, 1);
}

void Tick()
{
    // The loop runs over a copy because a callback may create another time source, and growing the
    // vector under the loop would invalidate its iterators. A source created during a tick first
    // runs in the next one.
    const std::vector<ScriptVar> sources = g_state.timeSources;
    VXObjectBase* global = Variable_GlobalObject();
    for (const ScriptVar& callback : sources) Compiled_CallMethod(callback, global, global);
}

}  // namespace LetteringRecorder
