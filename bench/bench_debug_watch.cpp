// A breakpoint condition that never holds, met every frame by each of 100
// bytecode movers (the demo's bytecode mover's Step program), against the
// same frames without the breakpoint. The debug server listens in both,
// so the interpreter runs its debug loop either way; only the breakpoint
// differs. Each iteration times one frame without the breakpoint (its
// words disarmed) and one with it (armed), so that the ratio compares
// frames made under the same load of the machine. Counters: "plain_us" and
// "conditional_us", the mean frame; "ratio", the second over the first.
// Goal: ratio at most 1.5.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Bench_WrittenGame.h"
#include "Watch_Expression.h"
#include "debug/Debug_Link.h"
#include "debug/VM_Break.h"
#include "instance/Instance_Builtins.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/Code_Buffer_Cache.h"
#include "script/Code_Table.h"

namespace {

constexpr int kMovers = 100;
constexpr const char* kStepName = "dvl_Object_obj_bench_mover_Step_0";

// The demo's wrap-around, after a move down by one.
std::string StepProgram()
{
    std::ifstream in(RUNNER_DEMO_MOVER_STEP);
    std::stringstream text;
    text << "    push.v self.y\n    push.d 1\n    conv.d.v\n    add.v.v\n    pop.v.v self.y\n" << in.rdbuf();
    return text.str();
}

bool StartGame()
{
    GameDataBuilder game;
    GameDataBytecode step;
    step.name = kStepName;
    std::string error;
    if (!Bcasm_Assemble(StepProgram(), &step.program, &error)) {
        std::fprintf(stderr, "bench_debug_watch: %s\n", error.c_str());
        return false;
    }
    game.bytecode.push_back(step);
    game.objects.push_back({.name = "obj_bench_mover", .events = {{3, 0, kStepName}}});
    GameDataRoom& room = game.rooms.emplace_back();
    room.name = "room_bench";
    room.width = 1280;
    room.height = 720;
    for (int i = 0; i < kMovers; ++i)
        room.instances.push_back({.x = 10 * i, .y = 7 * i, .object = "obj_bench_mover"});
    if (!BenchGame_StartWritten(game, "bench_debug_watch")) return false;
    if (!Room_Current() || Room_Current()->activeCount != kMovers || !Debugger_StartServer(0)) return false;
    // The Step program runs: a frame moves the movers down.
    const float y = Room_Current()->activeHead->y;
    Run_Update();
    return Room_Current()->activeHead->y == y + 1;
}

// The first instruction of the Step program.
uint8_t* StepStart()
{
    for (CCode* code = Code_ListHead(); code; code = code->next)
        if (code->name && std::strcmp(code->name, kStepName) == 0 && code->vmBuffer)
            return code->vmBuffer->code + code->entryOffset;
    return nullptr;
}

void BM_ConditionNeverHolds(benchmark::State& state)
{
    static const bool started = StartGame();
    uint8_t* at = started ? StepStart() : nullptr;
    std::vector<uint8_t> condition;
    std::string error;
    if (!at || !WatchExpression_Pack("x > 100000", true, &condition, &error) ||
        !Breakpoint_Add(at, int32_t(condition.size()), condition.data())) {
        state.SkipWithError("the game or its breakpoint did not start");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double plain = 0, conditional = 0;
    for (auto _ : state) {
        Breakpoint_DisarmAll();
        Debug_BreakpointsOff() = true;
        Clock::time_point start = Clock::now();
        Run_Update();
        plain += std::chrono::duration<double>(Clock::now() - start).count();
        Debug_BreakpointsOff() = false;
        Breakpoint_ArmAll();
        start = Clock::now();
        Run_Update();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        conditional += wall;
        state.SetIterationTime(wall);
    }
    Breakpoint_DisarmAll();
    Breakpoint_Remove(at);
    const double n = double(state.iterations());
    state.counters["plain_us"] = n > 0 ? plain / n * 1e6 : 0;
    state.counters["conditional_us"] = n > 0 ? conditional / n * 1e6 : 0;
    state.counters["ratio"] = plain > 0 ? conditional / plain : 0;
}
BENCHMARK(BM_ConditionNeverHolds)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
