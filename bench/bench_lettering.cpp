// The text library over stand-in draw builtins (the draw calls cost next to
// nothing, so what is measured is the library's own share): a HUD frame of
// 320 cached `lettering` chains against a loop making the same draw-builtin
// calls directly (the floor any library has to pay); a cache hit at 10^2
// to 10^5 elements; a miss (building a formatted element) at 10, 100 and
// 1,049 bytes; one sweeper tick as the element count grows; and a
// simulated hour of the HUD with 5% of its texts changing each frame,
// reporting the element count it settles at. Baking: the HUD's texts drawn
// from their baked buffers against the same handles drawn directly and
// against a loop appending the same glyph quads to one array (what a
// batcher's append costs); a timed bake of 50 texts of 10 to 1,049 bytes at
// the 200-microsecond budget (per frame: the time booked, the longest
// step); and an immediate bake of the same texts against a loop writing
// the same quads through the vertex builtins and into a plain array.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "Lettering_Recorder.h"
#include "__LetteringSystem/Lettering.h"
#include "data/Code_Binding.h"
#include "function/Function_Builtins.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "script/Builtin_Table.h"
#include "script/Compiled_Api.h"
#include "script/GC_Main.h"
#include "script/Internal_Builtins.h"
#include "script/Object_Family.h"
#include "script/Object_Table.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Global.h"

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

constexpr int kHudTexts = 320;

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
        chain = Lettering_CallOn(chain, v_base_format, g, ScriptVar("GUI_outline"), ScriptVar(16777215.0));
        chain = Lettering_CallOn(chain, v_scale, g, ScriptVar(0.5));
        Lettering_CallOn(chain, v_draw, g, ScriptVar(10.0), ScriptVar(20.0));
    }
    LetteringRecorder::Get().texts.clear();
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

// The floor: the same draw-builtin calls (a colour and a text draw per
// run) made directly.
void BM_HudFrameDirectDrawCalls(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    const std::vector<ScriptVar> texts = Values(HudTexts(0));
    for (auto _ : state) {
        Compiled_CallBuiltin(b_draw_set_font, g, g, ScriptVar(3.0));
        for (size_t i = 0; i < texts.size(); ++i) {
            const int runs = i % 3 ? 2 : 1;
            for (int r = 0; r < runs; ++r) {
                Compiled_CallBuiltin(b_draw_set_colour, g, g, ScriptVar(16777215.0));
                Compiled_CallBuiltin(b_draw_text_transformed, g, g, ScriptVar(10.0), ScriptVar(20.0), texts[i],
                                     ScriptVar(0.5), ScriptVar(0.5), ScriptVar(0.0));
            }
        }
        LetteringRecorder::Get().texts.clear();
    }
}
BENCHMARK(BM_HudFrameDirectDrawCalls)->Unit(benchmark::kMicrosecond);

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

}  // namespace

BENCHMARK_MAIN();
