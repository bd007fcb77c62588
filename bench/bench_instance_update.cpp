// One frame's update passes over 10,000 instances that each have a trivial
// Step event, the Step pass alone, and a plain C++ loop that calls the same
// compiled function 10,000 times. The ratio of a pass's time per instance to
// the loop's is what the event machinery (passes, lists, the event dispatch,
// and for the whole frame the animation step and the motion step) costs on
// top of the event's own code.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "GameData_Builder.h"
#include "data/Code_Binding.h"
#include "data/Game_File.h"
#include "host/Memory_Manager.h"
#include "instance/CInstance.h"
#include "instance/Instance_Builtins.h"
#include "instance/Instance_Commands.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Globals.h"
#include "run/Run_Hooks.h"
#include "script/Builtin_Variables.h"
#include "script/RValue.h"

namespace {

constexpr int kInstances = 10000;
volatile int64_t g_sink = 0;

// The Step event: a counter bump, about the least an event can do. Never
// inlined: the plain loop must make the call that the passes make, not fold
// the body into the loop.
[[gnu::noinline]] RValue& Step(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue**)
{
    g_sink = g_sink + 1;
    benchmark::DoNotOptimize(self);
    return result;
}

SNameId g_info{"dvl_Object_obj_bench_Step_0", 100000};
SCompiledScript g_compiled{"dvl_Object_obj_bench_Step_0", Step, &g_info};

bool StartGame()
{
    GameDataBuilder game;
    game.codeNames = {"dvl_Object_obj_bench_Step_0"};
    game.objects.push_back({.name = "obj_bench", .events = {{3, 0, "dvl_Object_obj_bench_Step_0"}}});
    GameDataRoom& room = game.rooms.emplace_back();
    room.name = "room_bench";
    for (int i = 0; i < kInstances; ++i) room.instances.push_back({.x = i % 640, .y = i / 640, .object = "obj_bench"});
    const std::string path = (std::filesystem::temp_directory_path() / "bench_instance_update.win").string();
    std::string error;
    if (!game.Write(path, &error)) {
        std::fprintf(stderr, "bench_instance_update: %s\n", error.c_str());
        return false;
    }
    // The runner's start-up turns the allocator's pools on.
    MemoryManager::Init();
    ParseCommandLine(nullptr);
    SCodeLink link;
    link.codeEntryCount = 1;
    link.compiledScripts = &g_compiled;
    Code_SetNativeLink(link);
    // The runner's hooks between the layers; these passes need no builtins.
    Run_InstallHooks();
    GameFile_SetBuiltinRegistrar(nullptr);
    Variable_BuiltIn_Init();
    Instance_InstallHooks();
    if (!RunnerLoadGame(path.c_str()) || !GetHeaderInformation(g_GameFile.image, g_GameFile.size) ||
        !LoadGameData() || !PrepareGame())
        return false;
    Run_Flags().running = true;
    Run_StartGame();
    return Room_Current() && Room_Current()->activeCount == kInstances;
}

void BM_UpdatePasses(benchmark::State& state)
{
    static const bool started = StartGame();
    if (!started) {
        state.SkipWithError("the game did not start");
        return;
    }
    for (auto _ : state) Run_Update();
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}
BENCHMARK(BM_UpdatePasses)->Unit(benchmark::kMicrosecond);

// The Step pass alone (the common pass shape and one dispatch per
// instance), without the other phases of the frame.
void BM_StepPass(benchmark::State& state)
{
    static const bool started = StartGame();
    if (!started) {
        state.SkipWithError("the game did not start");
        return;
    }
    for (auto _ : state) HandleStep(0);
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}
BENCHMARK(BM_StepPass)->Unit(benchmark::kMicrosecond);

void BM_PlainLoop(benchmark::State& state)
{
    std::vector<CInstance*> instances;
    if (CRoom* room = Room_Current())
        for (CInstance* i = room->activeHead; i; i = i->next) instances.push_back(i);
    if (instances.empty()) instances.assign(kInstances, nullptr);
    RValue result = RValue_Undefined();
    for (auto _ : state) {
        for (CInstance* i : instances) Step(i, i, result, 0, nullptr);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);

// The whole frame and the plain loop timed one after the other in every
// iteration, so that their ratio (the counter "ratio": frame time over loop
// time) compares runs made under the same load of the machine; "step_ratio"
// is the Step pass alone against the same loop. The cpu_ figures are the
// same from the thread's own processor time, which leaves out the time a
// loaded machine gives the thread to others. The iteration's own time is
// the frame's.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_UpdateVsPlainLoop(benchmark::State& state)
{
    static const bool started = StartGame();
    if (!started) {
        state.SkipWithError("the game did not start");
        return;
    }
    std::vector<CInstance*> instances;
    for (CInstance* i = Room_Current()->activeHead; i; i = i->next) instances.push_back(i);
    RValue result = RValue_Undefined();
    using Clock = std::chrono::steady_clock;
    // {wall, cpu} seconds of the frame, the Step pass and the loop.
    double frame[2] = {}, step[2] = {}, loop[2] = {};
    auto timed = [](double* into, auto&& work) {
        const Clock::time_point start = Clock::now();
        const double cpu = ThreadSeconds();
        work();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        into[0] += wall;
        into[1] += ThreadSeconds() - cpu;
        return wall;
    };
    for (auto _ : state) {
        const double wall = timed(frame, [] { Run_Update(); });
        timed(step, [] { HandleStep(0); });
        timed(loop, [&] {
            for (CInstance* i : instances) Step(i, i, result, 0, nullptr);
        });
        state.SetIterationTime(wall);
    }
    const double n = double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
    state.counters["frame_us"] = n > 0 ? frame[0] / n * 1e6 : 0;
    state.counters["loop_us"] = n > 0 ? loop[0] / n * 1e6 : 0;
    state.counters["ratio"] = loop[0] > 0 ? frame[0] / loop[0] : 0;
    state.counters["step_ratio"] = loop[0] > 0 ? step[0] / loop[0] : 0;
    state.counters["cpu_ratio"] = loop[1] > 0 ? frame[1] / loop[1] : 0;
    state.counters["cpu_step_ratio"] = loop[1] > 0 ? step[1] / loop[1] : 0;
}
BENCHMARK(BM_UpdateVsPlainLoop)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(2.0);

// Creating 10,000 instances of the object and destroying them all in one
// step, the room freeing them after the phase: what a burst of short-lived
// instances (bullets, particles made of instances) costs per instance.
void BM_CreateAndDestroyAll(benchmark::State& state)
{
    static const bool started = StartGame();
    if (!started) {
        state.SkipWithError("the game did not start");
        return;
    }
    CRoom* room = Room_Current();
    std::vector<CInstance*> made;
    made.reserve(kInstances);
    for (auto _ : state) {
        made.clear();
        for (int i = 0; i < kInstances; ++i) made.push_back(Instance_CreateAtDepth(0, float(i), 0, 0, nullptr));
        for (CInstance* i : made) Instance_Destroy(i);
        room->RemoveDestroyedInstances(false);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}
BENCHMARK(BM_CreateAndDestroyAll)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
