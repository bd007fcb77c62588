// Sign captions in the world room on the game's own data file, drawn on the
// offscreen window: 1,000 live objTextVisual labels ("Level 2" to
// "Level 16", "VIP" every tenth) spread over the view.
//
// BM_LabelsStepAndDraw runs one frame of every label: its Step (depth, the
// fade by the frame factor, the rise) and its Draw GUI (the view's corner,
// string, the cut and LetteringLiteral, the lettering call). Between frames
// (outside the timing) each label's alpha and point are put back, so none
// fades out. The anchor makes the same 1,000 lettering calls directly with
// the values each label's Draw GUI computes (computed once beforehand).
// Goal: at most 1.5 times the anchor.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Bench_Game.h"
#include "Bench_GameDraw.h"
#include "foundation/Screens.h"
#include "foundation/World.h"
#include "session/scrClient/scrClient_Events.h"

RValue& dvl_Object_objTextDamage_Step_0(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                        RValue** args);
RValue& dvl_Object_objTextDamage_Draw_64(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                         RValue** args);

namespace {

constexpr int kLabels = 1000;
constexpr double kOrange = 4235519;

CompiledBuiltin b_instance_create_layer{"instance_create_layer"};
CompiledBuiltin b_camera_get_view_x{"camera_get_view_x"};
CompiledBuiltin b_camera_get_view_y{"camera_get_view_y"};
CompiledVariable v_text{"text"};
CompiledVariable v_x{"x"};
CompiledVariable v_y{"y"};
CompiledVariable v_image_alpha{"image_alpha"};
CompiledVariable v_view_camera{"view_camera"};

CInstance* g_client = nullptr;
std::vector<CInstance*> g_labels;
std::vector<double> g_startY;

bool StartGame()
{
    // A software rasteriser draws on this thread, so that other processes'
    // load moves both figures alike (a value set outside is kept).
    setenv("LP_NUM_THREADS", "0", 0);
    if (!BenchGame_EnterWorld("bench_game_labels", BenchGame_ResChar({.id = "p1", .canChangeName = false}),
                              R"({"Type":"World","entities":[]})", &g_client, nullptr))
        return false;
    for (int k = 0; k < kLabels; ++k) {
        const double x = 40 + (k % 40) * 14, y = 30 + (k / 40) * 12;
        const ScriptVar id = Compiled_CallBuiltin(b_instance_create_layer, g_client, g_client, ScriptVar(x),
                                                  ScriptVar(y), ScriptVar("Instances"), ScriptVar(kObjTextVisual));
        CInstance* label = Instance_FindFirstById(nullptr, nullptr, id.Int());
        if (!label) return false;
        const std::string text = k % 10 == 0 ? std::string("VIP") : "Level " + std::to_string(2 + k % 15);
        Compiled_SetMember(label, v_text, ScriptVar(text.c_str()));
        g_labels.push_back(label);
        g_startY.push_back(y);
    }
    return Run_PendingRoom() == kRoomNothingPending;
}

bool Started()
{
    static const bool started = StartGame();
    return started;
}

void Renew()
{
    for (size_t i = 0; i < g_labels.size(); ++i) {
        Compiled_SetMember(g_labels[i], v_image_alpha, ScriptVar(1.0));
        Compiled_SetMember(g_labels[i], v_y, ScriptVar(g_startY[i]));
    }
}

void BM_LabelsStepAndDraw(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start with its labels");
    Graphics_StartFrame();
    for (auto _ : state) {
        RValue result = RValue_Undefined();
        for (CInstance* l : g_labels) dvl_Object_objTextDamage_Step_0(l, l, result, 0, nullptr);
        for (CInstance* l : g_labels) dvl_Object_objTextDamage_Draw_64(l, l, result, 0, nullptr);
        state.PauseTiming();
        Renew();
        Graphics_EndDeviceFrame();
        Graphics_StartFrame();
        state.ResumeTiming();
    }
    Graphics_EndDeviceFrame();
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_LabelsStepAndDraw)->Unit(benchmark::kMicrosecond);

// The anchor: each label's lettering call with the text, scale, alignment,
// point and colour its Draw GUI computes after one Step.
struct Call {
    CInstance* self;
    ScriptVar text, x, y;
};
std::vector<Call> g_calls;

void BM_LabelsDirectCalls(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start with its labels");
    Renew();
    const ScriptVar camera = Compiled_GetGlobalAt(v_view_camera, 0);
    const double vx = Compiled_CallBuiltin(b_camera_get_view_x, nullptr, nullptr, camera).Real();
    const double vy = Compiled_CallBuiltin(b_camera_get_view_y, nullptr, nullptr, camera).Real();
    g_calls.clear();
    for (CInstance* l : g_labels)
        g_calls.push_back({l, scrClient_ShownText(Compiled_GetMember(l, v_text), l, l),
                           ScriptVar(Compiled_GetMember(l, v_x).Real() - vx),
                           ScriptVar(Compiled_GetMember(l, v_y).Real() - 0.1 - vy - 20)});
    BenchGame_DrawFrames(
        state,
        [] {
            for (const Call& c : g_calls) Screen_Letter(c.self, c.self, c.text, 0.5, 1, 1, c.x, c.y, kOrange);
        },
        kLabels);
}
BENCHMARK(BM_LabelsDirectCalls)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
