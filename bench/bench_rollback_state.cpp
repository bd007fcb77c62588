// Saving and loading the rollback state of 200 managed instances with ten
// variables each (seven reals, a string, a struct all of them share and an
// array of their own), against a memcpy of the same number of bytes timed
// in the same iteration. The counters "ratio" (save or load time over the
// memcpy's, from the sums) are what the encoding costs over moving the
// bytes; "min_ratio" takes the fastest iteration of each, which a loaded
// machine's preemptions (a few microseconds against a memcpy of two) do not
// reach.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "GameData_Builder.h"
#include "data/Code_Binding.h"
#include "data/Game_File.h"
#include "host/Memory_Manager.h"
#include "instance/CInstance.h"
#include "instance/Instance_Builtins.h"
#include "rollback/Rollback_State.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Frame.h"
#include "run/Run_Globals.h"
#include "run/Run_Hooks.h"
#include "script/Builtin_Variables.h"
#include "script/GC_Main.h"
#include "script/RValue.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Struct.h"

namespace {

constexpr int kInstances = 200;

bool StartGame()
{
    GameDataBuilder game;
    game.objects.push_back({.name = "obj_bench", .managed = true});
    GameDataRoom& room = game.rooms.emplace_back();
    room.name = "room_bench";
    for (int i = 0; i < kInstances; ++i) room.instances.push_back({.x = i % 640, .y = i / 640, .object = "obj_bench"});
    const std::string path = (std::filesystem::temp_directory_path() / "bench_rollback_state.win").string();
    std::string error;
    if (!game.Write(path, &error)) {
        std::fprintf(stderr, "bench_rollback_state: %s\n", error.c_str());
        return false;
    }
    MemoryManager::Init();
    // Headless runs keep the collector off; the loads need it.
    GC_SetForcedOn(true);
    ParseCommandLine(nullptr);
    Run_InstallHooks();
    GameFile_SetBuiltinRegistrar(nullptr);
    Variable_BuiltIn_Init();
    Instance_InstallHooks();
    if (!RunnerLoadGame(path.c_str()) || !GetHeaderInformation(g_GameFile.image, g_GameFile.size) ||
        !LoadGameData() || !PrepareGame())
        return false;
    Run_Flags().running = true;
    Run_StartGame();
    CRoom* current = Room_Current();
    if (!current || current->activeCount != kInstances) return false;

    RValue shared = RValue_Undefined();
    Struct_Create(&shared);
    RValue hp = RValue_Undefined();
    hp.InitReal(100);
    shared.obj->AddValue("hp", &hp, 0);
    int n = 0;
    for (CInstance* i = current->activeHead; i; i = i->next, ++n) {
        static const char* const reals[] = {"px", "py", "vx", "vy", "angle", "timer", "score"};
        for (int k = 0; k < 7; ++k) {
            RValue v = RValue_Undefined();
            v.InitReal(n * 7 + k + 0.5);
            i->AddValue(reals[k], &v, 0);
        }
        i->AddString("name", ("mover" + std::to_string(n)).c_str(), 0);
        i->AddValue("team", &shared, 0);
        RValue list = RValue_Undefined();
        list.kind = VALUE_ARRAY;
        list.arr = RefDynamicArrayOfRValue::Create();
        RefArray_SetLength(list.arr, 4);
        for (int k = 0; k < 4; ++k) list.arr->ElementAt(k)->InitReal(k);
        i->AddValue("path", &list, 0);
        RValue_Release(&list);
    }
    return true;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Times {
    double work = 0, copy = 0;
    double minWork = 1e9, minCopy = 1e9;
    void Add(double w, double c)
    {
        work += w;
        copy += c;
        minWork = std::min(minWork, w);
        minCopy = std::min(minCopy, c);
    }
};

void Report(benchmark::State& state, const Times& t, size_t bytes)
{
    const double work = t.work, copy = t.copy;
    const double n = double(state.iterations());
    state.counters["min_ratio"] = t.minCopy > 0 ? t.minWork / t.minCopy : 0;
    state.counters["bytes"] = double(bytes);
    state.counters["work_us"] = n > 0 ? work / n * 1e6 : 0;
    state.counters["memcpy_us"] = n > 0 ? copy / n * 1e6 : 0;
    state.counters["ratio"] = copy > 0 ? work / copy : 0;
}

void BM_SaveVsMemcpy(benchmark::State& state)
{
    static const bool started = StartGame();
    if (!started) {
        state.SkipWithError("the game did not start");
        return;
    }
    std::vector<uint8_t> bytes;
    std::vector<int32_t> ids;
    RollbackState_Save(&bytes, &ids);
    std::vector<uint8_t> copy(bytes.size());
    using Clock = std::chrono::steady_clock;
    Times times;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        RollbackState_Save(&bytes, &ids);
        Clock::time_point t1 = Clock::now();
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
        Clock::time_point t2 = Clock::now();
        times.Add(Seconds(t1 - t0), Seconds(t2 - t1));
        state.SetIterationTime(Seconds(t1 - t0));
    }
    Report(state, times, bytes.size());
}
BENCHMARK(BM_SaveVsMemcpy)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(1.0);

void BM_LoadVsMemcpy(benchmark::State& state)
{
    static const bool started = StartGame();
    if (!started) {
        state.SkipWithError("the game did not start");
        return;
    }
    std::vector<uint8_t> bytes;
    std::vector<int32_t> ids;
    RollbackState_Save(&bytes, &ids);
    std::vector<uint8_t> copy(bytes.size());
    using Clock = std::chrono::steady_clock;
    Times times;
    int64_t round = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        RollbackState_LoadState(bytes.data(), int32_t(bytes.size()), ids.data(), int32_t(ids.size() * 4));
        Clock::time_point t1 = Clock::now();
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
        Clock::time_point t2 = Clock::now();
        times.Add(Seconds(t1 - t0), Seconds(t2 - t1));
        state.SetIterationTime(Seconds(t1 - t0));
        // The arrays and structs each load replaces are garbage, which the
        // game's frames collect: collect now and then, outside the timing.
        if (++round % 16 == 0) {
            state.PauseTiming();
            GC_FullCollect();
            state.ResumeTiming();
        }
    }
    Report(state, times, bytes.size());
}
BENCHMARK(BM_LoadVsMemcpy)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
