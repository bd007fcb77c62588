// The text library over stand-in draw builtins (the draw calls cost next to
// nothing, so what is measured is the library's own share): a HUD frame of
// 320 cached `lettering` chains against a loop making the same text draws
// directly (the floor any library has to pay: the runs the library drew,
// in their colours, places, font and scale, checked against the library's
// draws), and against a loop making every builtin call the library makes
// for that frame (its draw state included). The same HUD frame
// drawn for real (the text draws go through the engine's text path into the
// batch of the offscreen renderer, a DejaVu Sans face) against the glyph
// quads that frame produced, written straight into the batch (run under
// SDL_VIDEODRIVER=offscreen). A cache hit at 10^2
// to 10^5 elements; a miss (building a formatted element) at 10, 100 and
// 1,049 bytes; one sweeper tick as the element count grows; and a
// simulated hour of the HUD with 5% of its texts changing each frame,
// reporting the element count it settles at. Baking: the HUD's texts drawn
// from their baked buffers against the same handles drawn directly and
// against a loop appending the same glyph quads to one array (what a
// batcher's append costs); a timed bake of 50 texts of 10 to 1,049 bytes at
// the 200-microsecond budget (per frame: the time booked, the longest
// step); and an immediate bake of the same texts against a loop writing
// the same quads through the vertex builtins and into a plain array. The
// box elements: a miss building each fit and shrink element against a miss
// building the plain element of the same text, and a frame of 100 fit
// handles found and drawn against 100 plain handles.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Bench_GL.h"
#include "Lettering_Recorder.h"
#include "lettering/__LetteringSystem/Lettering.h"
#include "data/Code_Binding.h"
#include "draw/Font_Table.h"
#include "draw/GR_Text.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Frame.h"
#include "function/Function_Builtins.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "platform/Platform_Device.h"
#include "script/Builtin_Table.h"
#include "script/Code_Scratch.h"
#include "script/Compiled_Api.h"
#include "script/GC_Main.h"
#include "script/Internal_Builtins.h"
#include "script/Object_Family.h"
#include "script/Object_Table.h"
#include "script/RefString.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Global.h"
#include "sprite/Texture_DeviceRenderer.h"

namespace {

CompiledVariable v_GUI_outline{"GUI_outline"};
CompiledVariable v_current_time{"current_time"};
CompiledVariable v_draw{"draw"};
CompiledVariable v_scale{"scale"};
CompiledVariable v_align{"align"};
CompiledVariable v_base_format{"base_format"};
CompiledVariable v_Draw{"Draw"};
CompiledVariable v___elementsArray{"__elementsArray"};
CompiledVariable v_Bake{"Bake"};
CompiledVariable v___element{"__element"};
CompiledVariable v___Bake{"__Bake"};
CompiledVariable v___vertexBaker{"__vertexBaker"};
CompiledVariable v___BakeVertexBufferTimed{"__BakeVertexBufferTimed"};
CompiledVariable v___vertexBuffer{"__vertexBuffer"};
CompiledVariable v___budget{"__budget"};
CompiledVariable v___budgetUsed{"__budgetUsed"};
CompiledBuiltin b_vertex_create_buffer{"vertex_create_buffer"};
CompiledBuiltin b_vertex_begin{"vertex_begin"};
CompiledBuiltin b_vertex_position{"vertex_position"};
CompiledBuiltin b_vertex_colour{"vertex_colour"};
CompiledBuiltin b_vertex_texcoord{"vertex_texcoord"};
CompiledBuiltin b_vertex_end{"vertex_end"};
CompiledBuiltin b_draw_set_colour{"draw_set_colour"};
CompiledBuiltin b_draw_text_transformed{"draw_text_transformed"};
CompiledBuiltin b_draw_set_font{"draw_set_font"};
CompiledBuiltin b_gpu_get_tex_filter{"gpu_get_tex_filter"};
CompiledBuiltin b_gpu_set_tex_filter{"gpu_set_tex_filter"};

constexpr int kHudTexts = 320;
// The format name as the game's draws pass it: a constant.
constinit CompiledString s_GUI_outline{"GUI_outline"};

VXObjectBase* Setup()
{
    static VXObjectBase* global = [] {
        MemoryManager::Init();
        Error_SetScriptHooks(nullptr, [](const char*, const char*, const char*, int, const std::vector<std::string>&) {});
        Function_Clear();
        Function_Math_Init();
        Function_Misc_Init();
        Function_Vexa_Init();
        LetteringRecorder::Register();
        Compiled_HandOver();
        SCodeLink link;
        Code_InitNativeLink(&link);
        Code_SetCompiledTable(link.compiledScripts, link.codeEntryCount);
        Code_BindVariablesFirst();
        Code_BindNames();
        GCContainer_Create();
        VXObjectBase* g = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        Variable_SetGlobalObject(g);
        Compiled_SetGlobal(v_GUI_outline, ScriptVar(3.0));
        Compiled_SetGlobal(v_current_time, ScriptVar(0.0));
        return g;
    }();
    return global;
}

// The HUD's texts: two in three tagged, the rest plain, as the game's.
std::vector<std::string> HudTexts(int changed)
{
    std::vector<std::string> texts;
    for (int i = 0; i < kHudTexts; ++i) {
        const std::string n = std::to_string(i + (i % 20 == 0 ? changed : 0));
        texts.push_back(i % 3 ? "[c_lime]HP[/c] " + n + " / 250" : "Level " + n);
    }
    return texts;
}

void Clear(VXObjectBase* g)
{
    Compiled_CallScript(dvl_Script___LetteringClearCache, g, g);
    LetteringRecorder::Get().texts.clear();
    LetteringRecorder::Get().sprites.clear();
}

// One HUD frame: a chain per text.
void DrawHud(VXObjectBase* g, const std::vector<ScriptVar>& texts)
{
    for (const ScriptVar& text : texts) {
        ScriptVar chain = Compiled_CallScript(dvl_Script_lettering, g, g, text);
        chain = Lettering_CallOn(chain, v_base_format, g, s_GUI_outline, ScriptVar(16777215.0));
        chain = Lettering_CallOn(chain, v_scale, g, ScriptVar(0.5));
        Lettering_CallOn(chain, v_draw, g, ScriptVar(10.0), ScriptVar(20.0));
    }
    // The stand-ins' records would otherwise grow all run long.
    LetteringRecorder::Get().texts.clear();
    LetteringRecorder::Get().calls.clear();
}

std::vector<ScriptVar> Values(const std::vector<std::string>& texts)
{
    std::vector<ScriptVar> out;
    for (const std::string& t : texts) out.emplace_back(t.c_str());
    return out;
}

void BM_HudFrameThroughLettering(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    Clear(g);
    const std::vector<ScriptVar> texts = Values(HudTexts(0));
    DrawHud(g, texts);
    for (auto _ : state) DrawHud(g, texts);
}
BENCHMARK(BM_HudFrameThroughLettering)->Unit(benchmark::kMicrosecond);

// The floor: the library's own text draws of one HUD frame (each run's
// text at its place and scale, in its colour and font, the texture filter
// on as the adaptor has it), caught once from the stand-ins and made
// directly: the filter on once, the font when it changes, a colour and a
// text draw per run, the filter back. The catch checks that these calls
// draw what the library drew.
struct CaughtDraws {
    std::vector<LetteringRecorder::TextDraw> draws;
    std::vector<ScriptVar> texts;
    std::vector<int> perText;   // the draws of each HUD text
};

bool SameDraw(const LetteringRecorder::TextDraw& a, const LetteringRecorder::TextDraw& b)
{
    return a.x == b.x && a.y == b.y && a.text == b.text && a.xscale == b.xscale && a.yscale == b.yscale &&
           a.colour == b.colour && a.alpha == b.alpha && a.font == b.font && a.hAlign == b.hAlign &&
           a.vAlign == b.vAlign;
}

void DrawCaughtDirectly(VXObjectBase* g, const CaughtDraws& caught)
{
    Compiled_CallBuiltin(b_gpu_set_tex_filter, g, g, ScriptVar(true));
    double font = -2;
    for (size_t i = 0; i < caught.draws.size(); ++i) {
        const LetteringRecorder::TextDraw& d = caught.draws[i];
        if (d.font != font) {
            font = d.font;
            Compiled_CallBuiltin(b_draw_set_font, g, g, ScriptVar(font));
        }
        Compiled_CallBuiltin(b_draw_set_colour, g, g, ScriptVar(d.colour));
        Compiled_CallBuiltin(b_draw_text_transformed, g, g, ScriptVar(d.x), ScriptVar(d.y), caught.texts[i],
                             ScriptVar(d.xscale), ScriptVar(d.yscale), ScriptVar(0.0));
    }
    Compiled_CallBuiltin(b_gpu_set_tex_filter, g, g, ScriptVar(false));
}

const CaughtDraws& HudDraws(VXObjectBase* g)
{
    static const CaughtDraws caught = [g] {
        CaughtDraws c;
        Clear(g);
        const std::vector<ScriptVar> texts = Values(HudTexts(0));
        DrawHud(g, texts);
        // One frame, text by text, caught.
        for (const ScriptVar& text : texts) {
            const size_t before = LetteringRecorder::Get().texts.size();
            ScriptVar chain = Compiled_CallScript(dvl_Script_lettering, g, g, text);
            chain = Lettering_CallOn(chain, v_base_format, g, s_GUI_outline, ScriptVar(16777215.0));
            chain = Lettering_CallOn(chain, v_scale, g, ScriptVar(0.5));
            Lettering_CallOn(chain, v_draw, g, ScriptVar(10.0), ScriptVar(20.0));
            c.perText.push_back(int(LetteringRecorder::Get().texts.size() - before));
        }
        c.draws = LetteringRecorder::Get().texts;
        for (const LetteringRecorder::TextDraw& d : c.draws) c.texts.emplace_back(d.text.c_str());
        // The direct calls draw the same.
        LetteringRecorder::Get().texts.clear();
        DrawCaughtDirectly(g, c);
        const std::vector<LetteringRecorder::TextDraw>& direct = LetteringRecorder::Get().texts;
        if (direct.size() != c.draws.size()) std::abort();
        for (size_t i = 0; i < direct.size(); ++i)
            if (!SameDraw(direct[i], c.draws[i])) std::abort();
        LetteringRecorder::Get().texts.clear();
        LetteringRecorder::Get().calls.clear();
        return c;
    }();
    return caught;
}

void BM_HudFrameDirectDrawCalls(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    const CaughtDraws& caught = HudDraws(g);
    for (auto _ : state) {
        DrawCaughtDirectly(g, caught);
        LetteringRecorder::Get().texts.clear();
        LetteringRecorder::Get().calls.clear();
    }
    state.counters["draws"] = double(caught.draws.size());
}
BENCHMARK(BM_HudFrameDirectDrawCalls)->Unit(benchmark::kMicrosecond);

// Every builtin call the library makes for the same frame, made directly:
// per text the filter read and switched on, the one text-run call of
// the text's element (its font, alignments, colour, alpha, scale and runs,
// prepared beforehand as the element's plan is), the filter put back.
// What separates this from the library's frame is the library's own work;
// what separates it from the floor is the state the calls set and reset.
void BM_HudFrameLibraryCallsDirect(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    const CaughtDraws& caught = HudDraws(g);
    constexpr double kX = 10, kY = 20;
    std::vector<std::vector<ScriptVar>> calls;
    size_t at = 0;
    for (int runs : caught.perText) {
        const LetteringRecorder::TextDraw& first = caught.draws[at];
        const double s = first.xscale;
        std::vector<ScriptVar> args{ScriptVar(kX), ScriptVar(kY), ScriptVar(first.font), ScriptVar(first.hAlign),
                                    ScriptVar(first.vAlign), ScriptVar(first.colour), ScriptVar(1.0), ScriptVar(s)};
        for (int r = 0; r < runs; ++r, ++at) {
            const LetteringRecorder::TextDraw& d = caught.draws[at];
            args.insert(args.end(), {runs == 1 ? ScriptVar() : ScriptVar(d.colour), caught.texts[at],
                                     ScriptVar((d.x - kX) / s), ScriptVar((d.y - kY) / s)});
        }
        calls.push_back(std::move(args));
    }
    std::vector<std::vector<RValue*>> argv;
    for (std::vector<ScriptVar>& args : calls) {
        argv.emplace_back();
        for (ScriptVar& a : args) argv.back().push_back(&a.Value());
    }
    const ScriptVar on(true);
    for (auto _ : state) {
        for (std::vector<RValue*>& args : argv) {
            const ScriptVar filter = Compiled_CallBuiltin(b_gpu_get_tex_filter, g, g);
            Compiled_CallBuiltin(b_gpu_set_tex_filter, g, g, on);
            Compiled_DrawTextRun(int(args.size()), args.data());
            Compiled_CallBuiltin(b_gpu_set_tex_filter, g, g, filter);
        }
        LetteringRecorder::Get().texts.clear();
        LetteringRecorder::Get().calls.clear();
    }
}
BENCHMARK(BM_HudFrameLibraryCallsDirect)->Unit(benchmark::kMicrosecond);

// --- The HUD drawn for real.

// The offscreen renderer of the drawing benchmarks (its 16 x 16 target)
// with a DejaVu Sans face; the library's text draws go to the engine's text
// path with that face.
struct GlText {
    bench_gl::Renderer* renderer = nullptr;
    int32_t font = -1;
    GlText()
    {
        Texture_InstallRenderer();
        renderer = &bench_gl::TheRenderer();
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        std::vector<uint8_t> face((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        font = Font_AddFromMemory(std::move(face), "DejaVuSans.ttf", 12, false, false, 32, 127);
        if (font < 0) std::abort();
    }
    void EndFrame()
    {
        Graphics_Flush();
        Graphics_StartFrame();
        Graphics_SetRenderTarget(0, renderer->target);
        Graphics_SetViewPort(0, 0, 16, 16);
        Graphics_SetViewArea(0, 0, 16, 16, 0);
        Graphics_EndDeviceFrame();
        Device_Finish();
        Graphics_BatchEndFrame();
    }
};

GlText& TheGlText()
{
    static GlText t;
    return t;
}

void DrawTextForReal(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    const char* text = argc >= 6 ? RValue_StringText(&args[2]) : nullptr;
    if (!text) return;
    GR_Text_SetFont(TheGlText().font);
    GR_Text_DrawTransformed(float(args[0].AsReal()), float(args[1].AsReal()), text, -1, -1, float(args[3].AsReal()),
                            float(args[4].AsReal()), float(args[5].AsReal()));
}

// The one-call draw of a prepared text: each run's text drawn as above, at
// the scale times its offset (the draw state stays the stand-ins').
void DrawTextRunForReal(int argc, RValue* const* args)
{
    if (argc < 8 || (argc - 8) % 4 != 0) return;
    const double x = args[0]->AsReal(), y = args[1]->AsReal();
    const double s = args[7]->Kind() == VALUE_UNDEFINED ? 1.0 : args[7]->AsReal();
    GR_Text_SetFont(TheGlText().font);
    for (int i = 8; i < argc; i += 4) {
        const char* text = RValue_StringText(args[i + 1]);
        if (!text) continue;
        GR_Text_DrawTransformed(float(x + s * args[i + 2]->AsReal()), float(y + s * args[i + 3]->AsReal()), text,
                                -1, -1, float(s), float(s), 0.0f);
    }
}

// Swaps the library's text draws between the stand-ins and the engine's.
void DrawForReal(bool real)
{
    struct Swap {
        const char* name;
        BuiltinFunction forReal;
        BuiltinFunction standIn;
    };
    static Swap swaps[] = {{"draw_text_transformed", &DrawTextForReal, nullptr}};
    for (Swap& swap : swaps) {
        int id = -1;
        if (!Builtin_Find(swap.name, &id)) std::abort();
        if (!swap.standIn) {
            const char* name = nullptr;
            int argumentCount = 0;
            Function_Get(id, &name, &swap.standIn, &argumentCount);
        }
        Function_Replace(swap.name, real ? swap.forReal : swap.standIn);
    }
    static CompiledTextRun s_standIn = nullptr;
    if (!s_standIn) s_standIn = Compiled_SetTextRun(nullptr);
    Compiled_SetTextRun(real ? DrawTextRunForReal : s_standIn);
}

// The glyph quads of one HUD frame drawn for real, caught as the batch
// flushed them.
struct CaughtBatch {
    const D3DTexture* texture;
    int32_t format, stride;
    std::vector<uint8_t> bytes;
};

void Catch(const BatchCapture& batch, void* user)
{
    auto* caught = static_cast<std::vector<CaughtBatch>*>(user);
    caught->push_back({batch.texture, batch.format, batch.stride,
                       std::vector<uint8_t>(batch.bytes, batch.bytes + batch.count * batch.stride)});
}

// Draws the HUD once for real (every glyph cached) and then once more with
// its batches caught. The library's text draw stays the engine's.
std::vector<CaughtBatch> PrepareRealHud(VXObjectBase* g, const std::vector<ScriptVar>& texts)
{
    GlText& t = TheGlText();
    Clear(g);
    DrawForReal(true);
    DrawHud(g, texts);
    t.EndFrame();
    std::vector<CaughtBatch> caught;
    Graphics_SetBatchObserver(&Catch, &caught);
    DrawHud(g, texts);
    Graphics_Flush();
    Graphics_SetBatchObserver(nullptr, nullptr);
    t.EndFrame();
    return caught;
}

int64_t Vertices(const std::vector<CaughtBatch>& caught)
{
    int64_t n = 0;
    for (const CaughtBatch& b : caught) n += int64_t(b.bytes.size()) / b.stride;
    return n;
}

void BM_HudFrameDrawnThroughLettering(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    const std::vector<ScriptVar> texts = Values(HudTexts(0));
    const std::vector<CaughtBatch> caught = PrepareRealHud(g, texts);
    for (auto _ : state) {
        DrawHud(g, texts);
        TheGlText().EndFrame();
    }
    DrawForReal(false);
    state.counters["vertices"] = double(Vertices(caught));
}
BENCHMARK(BM_HudFrameDrawnThroughLettering)->Unit(benchmark::kMicrosecond);

// The anchor: those glyph quads written straight into the batch, six
// vertices at a time as a text drawer writes a glyph.
void BM_HudGlyphQuadsRaw(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    const std::vector<ScriptVar> texts = Values(HudTexts(0));
    const std::vector<CaughtBatch> caught = PrepareRealHud(g, texts);
    DrawForReal(false);
    for (auto _ : state) {
        for (const CaughtBatch& b : caught) {
            auto* texture = const_cast<D3DTexture*>(b.texture);
            const size_t quad = size_t(b.stride) * 6;
            for (size_t at = 0; at + quad <= b.bytes.size(); at += quad)
                std::memcpy(Graphics_AllocVerts(kPrimTriangleList, texture, b.format, 6), b.bytes.data() + at, quad);
        }
        TheGlText().EndFrame();
    }
    state.counters["vertices"] = double(Vertices(caught));
}
BENCHMARK(BM_HudGlyphQuadsRaw)->Unit(benchmark::kMicrosecond);

void BM_CacheHit(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    Clear(g);
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) {
        const std::string text = "[c_red]text " + std::to_string(i);
        Compiled_CallScript(dvl_Script_LetteringExt, g, g, ScriptVar(text.c_str()));
    }
    const ScriptVar probe("[c_red]text 7");
    for (auto _ : state) {
        ScriptVar handle = Compiled_CallScript(dvl_Script_LetteringExt, g, g, probe);
        benchmark::DoNotOptimize(handle.Value().obj);
    }
    Clear(g);
}
BENCHMARK(BM_CacheHit)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_CacheMiss(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    Clear(g);
    const size_t bytes = size_t(state.range(0));
    std::string base;
    while (base.size() < bytes) base += base.size() % 40 == 0 ? "[c_red]" : "word ";
    base.resize(bytes - 8);
    int64_t i = 0;
    for (auto _ : state) {
        const std::string text = base + std::to_string(10000000 + i++);
        ScriptVar handle = Compiled_CallScript(dvl_Script_LetteringExt, g, g, ScriptVar(text.c_str()));
        benchmark::DoNotOptimize(handle.Value().obj);
        if (i % 4096 == 0) {
            state.PauseTiming();
            Clear(g);
            state.ResumeTiming();
        }
    }
    Clear(g);
}
BENCHMARK(BM_CacheMiss)->Arg(10)->Arg(100)->Arg(1049)->Unit(benchmark::kMicrosecond);

void BM_SweepTick(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    Clear(g);
    for (int i = 0; i < state.range(0); ++i) {
        const std::string text = "swept " + std::to_string(i);
        Compiled_CallScript(dvl_Script_LetteringExt, g, g, ScriptVar(text.c_str()));
    }
    // Nothing is old enough to go: every tick inspects and keeps.
    for (auto _ : state) LetteringRecorder::Tick();
    Clear(g);
}
BENCHMARK(BM_SweepTick)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// An hour at 60 frames a second with 16 of the 320 texts new each frame;
// a collection a second. Counters: the elements at the end and at most.
void BM_HudHour(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    for (auto _ : state) {
        Clear(g);
        double now = 0, peak = 0;
        for (int frame = 0; frame < 60 * 3600; ++frame) {
            DrawHud(g, Values(HudTexts(frame)));
            now += 1000.0 / 60;
            Compiled_SetGlobal(v_current_time, ScriptVar(double(int64_t(now))));
            LetteringRecorder::Tick();
            if (frame % 60 == 0) GC_FullCollect();
            const double n =
                Compiled_GetMember(Compiled_CallScript(dvl_Script___LetteringSystem, g, g), v___elementsArray).Length();
            if (n > peak) peak = n;
        }
        state.counters["elements_end"] = double(LetteringCache::Size());
        state.counters["elements_peak"] = peak;
    }
}
BENCHMARK(BM_HudHour)->Iterations(1)->Unit(benchmark::kSecond);

// --- Baking.

// The HUD's texts as formatted handles in font 3 at scale 0.5, held.
std::vector<ScriptVar> HudHandles(VXObjectBase* g)
{
    std::vector<ScriptVar> handles;
    for (const std::string& t : HudTexts(0))
        handles.push_back(Compiled_CallScript(dvl_Script_LetteringExt, g, g, ScriptVar(t.c_str()), ScriptVar(0.0),
                                              ScriptVar(0.0), ScriptVar(3.0), ScriptVar(0.5)));
    return handles;
}

void DrawHandles(VXObjectBase* g, const std::vector<ScriptVar>& handles)
{
    for (const ScriptVar& h : handles)
        Lettering_CallOn(h, v_Draw, g, ScriptVar(10.0), ScriptVar(20.0), ScriptVar(16777215.0), ScriptVar(1.0));
    LetteringRecorder::Get().texts.clear();
    LetteringRecorder::Get().submits.clear();
}

void BM_HudFrameBaked(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    Clear(g);
    const std::vector<ScriptVar> handles = HudHandles(g);
    for (const ScriptVar& h : handles) Lettering_CallOn(h, v_Bake, g);
    for (auto _ : state) DrawHandles(g, handles);
    Clear(g);
}
BENCHMARK(BM_HudFrameBaked)->Unit(benchmark::kMicrosecond);

void BM_HudFrameDirectHandles(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    Clear(g);
    const std::vector<ScriptVar> handles = HudHandles(g);
    for (auto _ : state) DrawHandles(g, handles);
    Clear(g);
}
BENCHMARK(BM_HudFrameDirectHandles)->Unit(benchmark::kMicrosecond);

// The anchor: the same glyph quads (as the bakers wrote them) appended to
// one vertex array each frame, with the HUD's scale and position applied.
void BM_HudFrameRawQuads(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    Clear(g);
    LetteringRecorder::Get().buffers.clear();
    const std::vector<ScriptVar> handles = HudHandles(g);
    for (const ScriptVar& h : handles) Lettering_CallOn(h, v_Bake, g);
    std::vector<LetteringRecorder::Vertex> quads;
    for (const LetteringRecorder::Buffer& b : LetteringRecorder::Get().buffers)
        quads.insert(quads.end(), b.vertices.begin() + 3, b.vertices.end());
    std::vector<float> batch;
    batch.reserve(quads.size() * 5);
    for (auto _ : state) {
        batch.clear();
        for (const LetteringRecorder::Vertex& v : quads) {
            batch.push_back(float(10 + 0.5 * v.x));
            batch.push_back(float(20 + 0.5 * v.y));
            batch.push_back(float(v.u));
            batch.push_back(float(v.v));
            uint32_t c = v.colour >> 24 ? v.colour : 0xFFFFFFFFu;
            float word;
            std::memcpy(&word, &c, 4);
            batch.push_back(word);
        }
        benchmark::DoNotOptimize(batch.data());
    }
    state.counters["vertices"] = double(quads.size());
    Clear(g);
}
BENCHMARK(BM_HudFrameRawQuads)->Unit(benchmark::kMicrosecond);

// 50 formatted texts of 10 to 1,049 bytes, as other players' chat lines.
std::vector<std::string> BakeTexts()
{
    std::vector<std::string> texts;
    for (int i = 0; i < 50; ++i) {
        const size_t bytes = 10 + size_t(i) * 1039 / 49;
        std::string t = i % 2 ? "[c_red]" : "";
        while (t.size() < bytes) t += (t.size() / 7) % 5 == 0 ? "Word " : "abcde";
        t.resize(bytes - 3);
        t += std::to_string(100 + i);
        texts.push_back(t);
    }
    return texts;
}

std::vector<ScriptVar> BakeElements(VXObjectBase* g, int64_t round)
{
    std::vector<ScriptVar> elements;
    for (const std::string& t : BakeTexts()) {
        const std::string text = t + " " + std::to_string(round);
        elements.push_back(Compiled_GetMember(
            Compiled_CallScript(dvl_Script_LetteringExt, g, g, ScriptVar(text.c_str()), ScriptVar(), ScriptVar(),
                                ScriptVar(3.0)),
            v___element));
    }
    return elements;
}

// Frame by frame, each unbaked element's timed step in turn while the
// frame's budget lasts. Counters: frames, the mean and largest time booked
// in a frame, and the longest single step (microseconds).
void BM_TimedBake(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    Clear(g);
    const ScriptVar system = Compiled_CallScript(dvl_Script___LetteringSystem, g, g);
    int64_t round = 0;
    double frames = 0, bookedSum = 0, bookedMax = 0, stepMax = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<ScriptVar> elements = BakeElements(g, round++);
        state.ResumeTiming();
        bool left = true;
        while (left) {
            LetteringRecorder::Tick();   // the frame's reset
            left = false;
            bool stepped = true;
            while (stepped && Compiled_GetMember(system, v___budgetUsed).Real() <
                                  Compiled_GetMember(system, v___budget).Real()) {
                stepped = false;
                for (const ScriptVar& e : elements) {
                    if (Compiled_GetMember(e, v___vertexBaker).Kind() == VALUE_UNDEFINED &&
                        Compiled_GetMember(e, v___vertexBuffer).Kind() != VALUE_UNDEFINED)
                        continue;
                    left = stepped = true;
                    const auto start = std::chrono::steady_clock::now();
                    Lettering_CallOn(e, v___BakeVertexBufferTimed, g);
                    const double us =
                        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
                    if (us > stepMax) stepMax = us;
                }
            }
            const double booked = Compiled_GetMember(system, v___budgetUsed).Real();
            if (left) {
                ++frames;
                bookedSum += booked;
                if (booked > bookedMax) bookedMax = booked;
            }
        }
        state.PauseTiming();
        Clear(g);
        LetteringRecorder::Get().buffers.clear();
        state.ResumeTiming();
    }
    state.counters["frames"] = frames / double(state.iterations());
    state.counters["booked_mean_us"] = frames ? bookedSum / frames : 0;
    state.counters["booked_max_us"] = bookedMax;
    state.counters["step_max_us"] = stepMax;
}
BENCHMARK(BM_TimedBake)->Unit(benchmark::kMillisecond);

// The 50 texts baked at once (Bake on each).
void BM_BakeAtOnce(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    Clear(g);
    int64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<ScriptVar> elements = BakeElements(g, round++);
        state.ResumeTiming();
        for (const ScriptVar& e : elements) Lettering_CallOn(e, v___Bake, g);
        state.PauseTiming();
        Clear(g);
        LetteringRecorder::Get().buffers.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BakeAtOnce)->Unit(benchmark::kMillisecond);

// The same quads (as the bakers wrote them) written by a C++ loop through
// the vertex builtins, and into a plain array.
std::vector<LetteringRecorder::Vertex> BakedQuads(VXObjectBase* g)
{
    Clear(g);
    LetteringRecorder::Get().buffers.clear();
    for (const ScriptVar& e : BakeElements(g, -1)) Lettering_CallOn(e, v___Bake, g);
    std::vector<LetteringRecorder::Vertex> quads;
    for (const LetteringRecorder::Buffer& b : LetteringRecorder::Get().buffers)
        quads.insert(quads.end(), b.vertices.begin(), b.vertices.end());
    Clear(g);
    LetteringRecorder::Get().buffers.clear();
    return quads;
}

void BM_QuadsThroughVertexBuiltins(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    const std::vector<LetteringRecorder::Vertex> quads = BakedQuads(g);
    for (auto _ : state) {
        const ScriptVar buffer = Compiled_CallBuiltin(b_vertex_create_buffer, g, g);
        Compiled_CallBuiltin(b_vertex_begin, g, g, buffer, ScriptVar(1.0));
        for (const LetteringRecorder::Vertex& v : quads) {
            Compiled_CallBuiltin(b_vertex_position, g, g, buffer, ScriptVar(v.x), ScriptVar(v.y));
            Compiled_CallBuiltin(b_vertex_colour, g, g, buffer, ScriptVar(double(v.colour & 0xFFFFFF)),
                                 ScriptVar(double(v.colour >> 24) / 255));
            Compiled_CallBuiltin(b_vertex_texcoord, g, g, buffer, ScriptVar(v.u), ScriptVar(v.v));
        }
        Compiled_CallBuiltin(b_vertex_end, g, g, buffer);
        state.PauseTiming();
        LetteringRecorder::Get().buffers.clear();
        state.ResumeTiming();
    }
    state.counters["vertices"] = double(quads.size());
}
BENCHMARK(BM_QuadsThroughVertexBuiltins)->Unit(benchmark::kMillisecond);

void BM_QuadsIntoArray(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    const std::vector<LetteringRecorder::Vertex> quads = BakedQuads(g);
    std::vector<float> out;
    for (auto _ : state) {
        out.clear();
        for (const LetteringRecorder::Vertex& v : quads) {
            out.push_back(float(v.x));
            out.push_back(float(v.y));
            float word;
            std::memcpy(&word, &v.colour, 4);
            out.push_back(word);
            out.push_back(float(v.u));
            out.push_back(float(v.v));
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_QuadsIntoArray)->Unit(benchmark::kMillisecond);

// --- Box elements. A miss builds a fit or shrink element (plain or
// formatted; the fit ones by words or, with the character wrap on, by
// characters) for texts of 10, 100 and 1,049 bytes in a 240 x 96 box,
// against a miss that builds the plain element of the same texts in the
// same run (BM_PlainMiss; the formatted ones also against the formatted
// element, BM_FormattedMiss): the search measures at most five passes before
// its layout, so the goal is at most 6x. Then a frame of 100 fit handles
// found and drawn against 100 plain handles of the same texts (goal
// at most 1.2x).

std::string MissText(size_t bytes)
{
    std::string base;
    while (base.size() < bytes) base += base.size() % 40 == 0 ? "[c_red]" : "word ";
    base.resize(bytes - 8);
    return base;
}

// Misses of `make` on fresh texts; the cache is emptied and the elements
// it held collected off the clock, as a game's frames collect them, so
// that the builds reuse freed blocks instead of touching fresh pages.
template <class Make>
void Misses(benchmark::State& state, VXObjectBase* g, size_t bytes, Make make)
{
    const std::string base = MissText(bytes);
    int64_t i = 0;
    for (auto _ : state) {
        const std::string text = base + std::to_string(10000000 + i++);
        {
            ScriptVar handle = make(ScriptVar(text.c_str()));
            benchmark::DoNotOptimize(handle.Value().obj);
        }
        if (i % 64 == 0) {
            state.PauseTiming();
            Clear(g);
            GC_FullCollect();
            ArgumentScratch_Reset();
            state.ResumeTiming();
        }
    }
    Clear(g);
    GC_FullCollect();
}

void BM_PlainMiss(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    Clear(g);
    Misses(state, g, size_t(state.range(0)), [&](const ScriptVar& text) {
        return Compiled_CallScript(dvl_Script_Lettering, g, g, text);
    });
}
BENCHMARK(BM_PlainMiss)->Arg(10)->Arg(100)->Arg(1049)->Unit(benchmark::kMicrosecond);

// The formatted element of the same texts: the anchor of the formatted fit
// and shrink elements, whose search lays out as this one does once.
void BM_FormattedMiss(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    Clear(g);
    Misses(state, g, size_t(state.range(0)), [&](const ScriptVar& text) {
        return Compiled_CallScript(dvl_Script_LetteringExt, g, g, text);
    });
}
BENCHMARK(BM_FormattedMiss)->Arg(10)->Arg(100)->Arg(1049)->Unit(benchmark::kMicrosecond);

constexpr CompiledFunction kBoxEntries[] = {dvl_Script_LetteringFit, dvl_Script_LetteringShrink,
                                            dvl_Script_LetteringFitExt, dvl_Script_LetteringShrinkExt};
constexpr const char* kBoxNames[] = {"LetteringFit", "LetteringShrink", "LetteringFitExt", "LetteringShrinkExt"};

// Arguments: the entry (index into kBoxEntries), the text's bytes, and 1
// for the character wrap.
void BM_BoxMiss(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    Clear(g);
    const int entry = int(state.range(0));
    const bool perCharacter = state.range(2) != 0;
    Compiled_CallScript(dvl_Script_LetteringSetCharacterWrap, g, g, ScriptVar(perCharacter));
    Misses(state, g, size_t(state.range(1)), [&](const ScriptVar& text) {
        return Compiled_CallScript(kBoxEntries[entry], g, g, text, ScriptVar(), ScriptVar(), ScriptVar(), ScriptVar(),
                                   ScriptVar(240.0), ScriptVar(96.0));
    });
    Compiled_CallScript(dvl_Script_LetteringSetCharacterWrap, g, g, ScriptVar(false));
    state.SetLabel(std::string(kBoxNames[entry]) + (perCharacter ? " by characters" : ""));
}
BENCHMARK(BM_BoxMiss)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (int entry = 0; entry < 4; ++entry)
            for (int bytes : {10, 100, 1049}) {
                b->Args({entry, bytes, 0});
                // Only the fit elements have a per-character layout.
                if (entry % 2 == 0) b->Args({entry, bytes, 1});
            }
    })
    ->Unit(benchmark::kMicrosecond);

// The hit-and-draw frame's texts: a HUD's mix of lengths, two in three
// tagged.
std::vector<ScriptVar> FrameTexts()
{
    std::vector<ScriptVar> texts;
    for (int i = 0; i < 100; ++i) {
        const std::string n = std::to_string(i);
        const std::string text = i % 3 ? "[c_lime]HP[/c] " + n + " / 250 and some words after it" : "Level " + n;
        texts.emplace_back(text.c_str());
    }
    return texts;
}

template <class Find>
void HitAndDraw(benchmark::State& state, VXObjectBase* g, Find find)
{
    const std::vector<ScriptVar> texts = FrameTexts();
    for (const ScriptVar& text : texts) find(text);
    for (auto _ : state) {
        for (const ScriptVar& text : texts)
            Lettering_CallOn(find(text), v_Draw, g, ScriptVar(10.0), ScriptVar(20.0), ScriptVar(16777215.0),
                             ScriptVar(1.0));
        // The stand-ins' records, cleared alike in both frames, and the
        // argument scratch that the frame tick resets.
        LetteringRecorder::Get().texts.clear();
        LetteringRecorder::Get().sprites.clear();
        ArgumentScratch_Reset();
    }
    Clear(g);
}

void BM_PlainHitAndDraw(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    Clear(g);
    HitAndDraw(state, g, [&](const ScriptVar& text) { return Compiled_CallScript(dvl_Script_Lettering, g, g, text); });
}
BENCHMARK(BM_PlainHitAndDraw)->Unit(benchmark::kMicrosecond);

// Arguments: the entry (0 LetteringFit, 2 LetteringFitExt) and 1 for the
// character wrap.
void BM_FitHitAndDraw(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    Clear(g);
    const int entry = int(state.range(0));
    const bool perCharacter = state.range(1) != 0;
    Compiled_CallScript(dvl_Script_LetteringSetCharacterWrap, g, g, ScriptVar(perCharacter));
    HitAndDraw(state, g, [&](const ScriptVar& text) {
        return Compiled_CallScript(kBoxEntries[entry], g, g, text, ScriptVar(), ScriptVar(), ScriptVar(), ScriptVar(),
                                   ScriptVar(240.0), ScriptVar(96.0));
    });
    Compiled_CallScript(dvl_Script_LetteringSetCharacterWrap, g, g, ScriptVar(false));
    state.SetLabel(std::string(kBoxNames[entry]) + (perCharacter ? " by characters" : ""));
}
BENCHMARK(BM_FitHitAndDraw)->Args({0, 0})->Args({0, 1})->Args({2, 0})->Args({2, 1})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
