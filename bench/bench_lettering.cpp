// The text library over stand-in draw builtins (the draw calls cost next to
// nothing, so what is measured is the library's own share): a HUD frame of
// 320 cached `lettering` chains against a loop making the same draw-builtin
// calls directly (the floor any library has to pay); a cache hit at 10^2
// to 10^5 elements; a miss (building a formatted element) at 10, 100 and
// 1,049 bytes; one sweeper tick as the element count grows; and a
// simulated hour of the HUD with 5% of its texts changing each frame,
// reporting the element count it settles at.
#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK_MAIN();
