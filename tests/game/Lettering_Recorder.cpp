// The stand-in builtins of Lettering_Recorder.h.
#include "Lettering_Recorder.h"

#include <cstring>
#include <string>

#include "host/Error.h"
#include "script/Builtin_Table.h"
#include "script/Compiled_Api.h"
#include "script/RValue.h"
#include "script/RefString.h"
#include "script/Script_Struct.h"
#include "script/Variable_Global.h"

namespace LetteringRecorder {
namespace {

State g_state;
CompiledVariable v_sources{"lettering_recorder_time_sources"};

using Args = RValue*;

double Num(int argc, Args args, int i) { return i < argc ? args[i].AsReal() : 0; }
std::string Str(int argc, Args args, int i)
{
    if (i >= argc) return "";
    const char* text = RValue_StringText(&args[i]);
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
            ++*lines;
            current = 0;
            continue;
        }
        if ((c & 0xC0) != 0x80) ++current;
        if (current > *longest) *longest = current;
    }
}

void StringWidth(RValue& result, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    int longest, lines;
    Measure(Str(argc, args, 0), &longest, &lines);
    result.InitReal(10.0 * longest);
}
void StringHeight(RValue& result, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    int longest, lines;
    Measure(Str(argc, args, 0), &longest, &lines);
    result.InitReal(12.0 * lines);
}
void SetFont(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) { g_state.font = Num(argc, args, 0); }
void GetFont(RValue& result, VXObjectBase*, VXObjectBase*, int, Args) { result.InitReal(g_state.font); }
void SetColour(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) { g_state.colour = Num(argc, args, 0); }
void SetAlpha(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) { g_state.alpha = Num(argc, args, 0); }
void SetHAlign(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) { g_state.hAlign = Num(argc, args, 0); }
void SetVAlign(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) { g_state.vAlign = Num(argc, args, 0); }
void RecordText(int argc, Args args, double sx, double sy)
{
    g_state.texts.push_back(TextDraw{Num(argc, args, 0), Num(argc, args, 1), Str(argc, args, 2), sx, sy,
                                     g_state.colour, g_state.alpha, g_state.font, g_state.hAlign, g_state.vAlign});
}
void DrawText(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) { RecordText(argc, args, 1, 1); }
void DrawTextTransformed(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    RecordText(argc, args, Num(argc, args, 3), Num(argc, args, 4));
}
void DrawSpriteExt(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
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
    return nullptr;
}
void AssetGetIndex(RValue& result, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    const std::string name = Str(argc, args, 0);
    double index = -1;
    for (const SpriteInfo& s : kSprites)
        if (name == s.name) index = s.index;
    if (name == "objNotASprite") index = 20;
    result.InitReal(index);
}
void SpriteExists(RValue& result, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    result.InitBool(SpriteAt(Num(argc, args, 0)) != nullptr);
}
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
void FontGetInfo(RValue& result, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    const double font = Num(argc, args, 0);
    if (font != 3 && font != 7) return;
    ++g_state.fontInfoRequests;
    Struct_Create(&result);
    JS_MakePlainObject(&result);
    VXObjectBase* info = result.obj;
    info->AddReal("ascenderOffset", 2, 0);
    info->AddReal("spriteIndex", -1, 0);
    info->AddReal("texture", 1, 0);
    info->AddBool("freetype", false, 0);
    info->AddReal("sdfSpread", 0, 0);
    info->AddBool("sdfEnabled", false, 0);
    RValue glyphs = RValue_Undefined();
    Struct_Create(&glyphs);
    JS_MakePlainObject(&glyphs);
    info->AddValue("glyphs", &glyphs, 0);
    RValue_ReleaseRefs(&glyphs);
}
void FontGetTexture(RValue& result, VXObjectBase*, VXObjectBase*, int, Args) { result.InitReal(1); }
// As the engine's: the message is the report's text, never its format.
void ShowError(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    Error_Raise("%s", Str(argc, args, 0).c_str());
}
void Nothing(RValue&, VXObjectBase*, VXObjectBase*, int, Args) {}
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
    result.InitReal(0x1000000 + g_formats++);
}
void TimeSourceCreate(RValue& result, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    g_state.calls.push_back("time_source_create " + std::to_string(int(Num(argc, args, 0))) + " " +
                            std::to_string(int(Num(argc, args, 1))) + " " + std::to_string(int(Num(argc, args, 2))) +
                            " " + std::to_string(int(Num(argc, args, 5))));
    g_state.timeSources.emplace_back(argc > 3 ? args[3] : RValue_Undefined());
    // The callbacks stay reachable for the collector, as a time source's.
    ScriptVar held = Compiled_GetGlobal(v_sources);
    if (held.Kind() != VALUE_ARRAY) held = ScriptVar::NewArray();
    held[held.Length()] = g_state.timeSources.back();
    Compiled_SetGlobal(v_sources, held);
    result.InitReal(double(g_state.timeSources.size() + 1));
}
void TimeSourceStart(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    g_state.calls.push_back("time_source_start " + std::to_string(int(Num(argc, args, 0))));
}
void GetFilter(RValue& result, VXObjectBase*, VXObjectBase*, int, Args) { result.InitBool(g_state.filter); }
void SetFilter(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    g_state.filter = argc > 0 && args[0].AsBool();
    g_state.calls.push_back(g_state.filter ? "filter on" : "filter off");
}

void Add(const char* name, BuiltinFunction f, int argc)
{
    int id;
    if (Function_Find(name, &id)) Function_Replace(name, f);
    else Function_Add(name, f, argc, 0);
}

}  // namespace

State& Get() { return g_state; }

void Clear()
{
    g_state = State{};
    g_formats = 0;
}

void Register()
{
    Add("string_width", StringWidth, 1);
    Add("string_height", StringHeight, 1);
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
    Add("vertex_delete_buffer", Nothing, 1);
    Add("time_source_create", TimeSourceCreate, -1);
    Add("time_source_start", TimeSourceStart, 1);
    Add("gpu_get_tex_filter", GetFilter, 0);
    Add("gpu_set_tex_filter", SetFilter, 1);
}

void Tick()
{
    const std::vector<ScriptVar> sources = g_state.timeSources;
    VXObjectBase* global = Variable_GlobalObject();
    for (const ScriptVar& callback : sources) Compiled_CallMethod(callback, global, global);
}

}  // namespace LetteringRecorder
