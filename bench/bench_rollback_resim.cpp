// The sync test's cost per frame and the state checksum's speed.
//
// BM_SyncFrameVsTwoUpdates: the demo's room_rollback with 200 managed
// movers. Each iteration times two plain updates of the room, puts the room
// back as it was (untimed), then times one sync-test frame: the frame's
// update and state save, the load of the frame before, its update again,
// the second save and the checksum comparison. "ratio" is the sync frame's
// time over the two updates' (sums over all iterations).
//
// BM_ChecksumVsMemcpy: Rollback_Checksum over 1 MiB against a memcpy of the
// same MiB in the same iteration; "ratio" as above.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Game_Start.h"
#include "data/Code_Binding.h"
#include "data/Game_File.h"
#include "graphics/Graphics_Builtins.h"
#include "host/Memory_Manager.h"
#include "host/Random.h"
#include "instance/CInstance.h"
#include "instance/Instance_Builtins.h"
#include "instance/CEvent.h"
#include "instance/Event_Perform.h"
#include "instance/Object_Table.h"
#include "io/IO_Main.h"
#include "rollback/Rollback_EngineListener.h"
#include "rollback/Rollback_Frames.h"
#include "rollback/Rollback_Session.h"
#include "rollback/Rollback_SessionState.h"
#include "rollback/Rollback_State.h"
#include "room/Room.h"
#include "room/Room_Builtins.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Frame.h"
#include "run/Run_Globals.h"
#include "run/Run_Hooks.h"
#include "run/Run_Main.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_Variables.h"
#include "script/Compiled_Api.h"
#include "script/GC_Main.h"
#include "script/Internal_Builtins.h"
#include "sprite/TextureLoadManager.h"

namespace {

constexpr int kMovers = 200;
RollbackSession g_session;

// One frame under the session, as the rollback frame step runs it.
bool SyncFrame()
{
    uint8_t input[2] = {};
    int32_t flags = 0;
    if (Rollback_GetFrameInputs(&g_session, input, 2, &flags) != kRollbackOK) return false;
    if (Run_PendingRoom() == kRoomNothingPending) Run_Update();
    Rollback_SetCurrentFrame(Rollback_GetCurrentFrame() + 1);
    Rollback_NextFrame(&g_session);
    return true;
}

bool StartRoom()
{
    MemoryManager::Init();
    GC_SetForcedOn(true);
    ParseCommandLine(nullptr);
    Run_InstallHooks();
    GameStart_RegisterBuiltins();
    Compiled_HandOver();
    if (!RunnerLoadGame(RUNNER_DEMO_DATA) || !GetHeaderInformation(g_GameFile.image, g_GameFile.size) ||
        !LoadGameData() || !PrepareGame())
        return false;
    Run_Flags().running = true;
    Run_StartGame();
    Run_PendingRoom() = Room_FindByName("room_rollback");
    if (Run_HandleRoomChange()) return false;
    // The bench drives the frames itself: the host's game goes.
    Rollback_ResetSessionState();
    Run_SetFrameCallback(nullptr);
    Rollback_SetActive(0);
    CRoom* room = Room_Current();
    // The host would end the game; more movers make 200.
    const int32_t host = Object_FindByName("obj_rollback_host"), mover = Object_FindByName("obj_rollback_mover");
    for (CInstance* i = room->activeHead; i; i = i->next)
        if (i->objectIndex == host) {
            room->DeleteInstance(i, true);
            break;
        }
    int count = 0;
    for (CInstance* i = room->activeHead; i; i = i->next) count += i->Has(INSTANCE_MANAGED);
    for (int k = count; k < kMovers; ++k) {
        CInstance* i = room->AddInstance(float(k * 6 % 1280), float(k * 3 % 720), mover);
        Perform_Event_Safe(i, i, EVENT_CREATE, 0);
    }
    Random_SetSeed(5);
    Rollback_InitSession(&g_session);
    Rollback_CurrentSession() = &g_session;
    Rollback_StartReplayCheckSession(&g_session, Rollback_GetSessionListener(), "dravon", 1, 2, false, false);
    Rollback_SetAdvanceHook(&SyncFrame);
    Rollback_Poll(&g_session);
    // Frame 1 is not compared: from the second on every frame is.
    return SyncFrame() && SyncFrame();
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_SyncFrameVsTwoUpdates(benchmark::State& state)
{
    static const bool started = StartRoom();
    if (!started) {
        state.SkipWithError("room_rollback did not start");
        return;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<uint8_t> before;
    std::vector<int32_t> ids;
    double sync = 0, plain = 0;
    int64_t round = 0;
    for (auto _ : state) {
        RollbackState_Save(&before, &ids);
        const Clock::time_point t0 = Clock::now();
        Run_Update();
        Run_Update();
        const Clock::time_point t1 = Clock::now();
        RollbackState_LoadState(before.data(), int32_t(before.size()), ids.data(), int32_t(ids.size() * 4));
        const Clock::time_point t2 = Clock::now();
        Rollback_Poll(&g_session);
        SyncFrame();
        const Clock::time_point t3 = Clock::now();
        plain += Seconds(t1 - t0);
        sync += Seconds(t3 - t2);
        state.SetIterationTime(Seconds(t3 - t2));
        // What the loads replace is garbage, which the game's frames collect.
        if (++round % 16 == 0) GC_FullCollect();
    }
    const double n = double(state.iterations());
    state.counters["sync_us"] = n > 0 ? sync / n * 1e6 : 0;
    state.counters["two_updates_us"] = n > 0 ? plain / n * 1e6 : 0;
    state.counters["ratio"] = plain > 0 ? sync / plain : 0;
    state.counters["state_bytes"] = double(g_session.stats.savedInstanceBytes);
}
BENCHMARK(BM_SyncFrameVsTwoUpdates)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(1.0);

void BM_ChecksumVsMemcpy(benchmark::State& state)
{
    std::vector<uint8_t> data(1 << 20), copy(1 << 20);
    for (size_t k = 0; k < data.size(); ++k) data[k] = uint8_t(k * 131 + (k >> 9));
    using Clock = std::chrono::steady_clock;
    double sum = 0, move = 0;
    uint32_t checksum = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        checksum ^= Rollback_Checksum(data.data(), int32_t(data.size()));
        benchmark::DoNotOptimize(checksum);
        const Clock::time_point t1 = Clock::now();
        std::memcpy(copy.data(), data.data(), data.size());
        benchmark::ClobberMemory();
        const Clock::time_point t2 = Clock::now();
        sum += Seconds(t1 - t0);
        move += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    const double n = double(state.iterations());
    state.counters["checksum_us"] = n > 0 ? sum / n * 1e6 : 0;
    state.counters["memcpy_us"] = n > 0 ? move / n * 1e6 : 0;
    state.counters["ratio"] = move > 0 ? sum / move : 0;
}
BENCHMARK(BM_ChecksumVsMemcpy)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
