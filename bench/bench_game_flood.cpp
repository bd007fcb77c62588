// A flood of 100,000 mixed server messages on the game's own data file,
// with the character in its world room among 200 monsters: each frame the
// engine hands out what one pass over the socket gives (at most 1 MiB and
// the network's message cap) and runs the frame's update (steps,
// the session's receive budget, the async pass; no drawing). The frames
// are timed on the game's clock (Timing_Time) until the last message is
// handled. Goal: the 99th percentile of those frames at most 50 ms. The
// anchor is a frame of the same game with no message at all; the figures
// are the percentile in milliseconds and its ratio to the anchor's mean
// (and the percentile of the frames' processor time, which a loaded
// machine does not stretch),
// with the number of frames the flood took and the most messages that
// waited at once. Each repetition starts on a world without the feedback
// instances of the one before.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Bench_Game.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "file/Async_Request.h"
#include "foundation/World.h"
#include "host/Timing.h"
#include "instance/CInstance.h"
#include "net/Network_Socket.h"
#include "room/Run_Room.h"
#include "run/Run_Frame.h"
#include "run/Run_Main.h"
#include "script/Compiled_Api.h"
#include "script/IBuffer.h"
#include "session/scrClient/scrClient_Events.h"
#include "session/scrClient/scrClient_World.h"

namespace {

constexpr int kMessages = 100000;
constexpr int kEntities = 200;
constexpr int32_t kNetworkingEvent = 68;
constexpr size_t kReadCap = size_t(1) << 20;

CompiledBuiltin b_instance_number{"instance_number"};
CompiledBuiltin b_instance_destroy{"instance_destroy"};
CInstance* g_client = nullptr;

bool StartGame()
{
    std::string world = R"({"Type":"World","entities":[)";
    for (int e = 0; e < kEntities; ++e)
        world += (e ? "," : "") + std::string(R"({"type":5,"entityId":)") + std::to_string(1000 + e) +
                 R"(,"worldInd":3,"x":)" + std::to_string(e % 60) + R"(,"y":)" + std::to_string(e / 60) +
                 R"(,"name":"Rat","hp":20000})";
    if (!BenchGame_EnterWorld("bench_game_flood", BenchGame_BareResChar(30, 30, false), world + "]}", &g_client,
                              nullptr, false))
        return false;
    Run_Update();
    return Run_PendingRoom() == kRoomNothingPending &&
           Compiled_CallBuiltin(b_instance_number, nullptr, nullptr, ScriptVar(kObjMonster)).Int() == kEntities;
}

bool Started()
{
    static const bool started = StartGame();
    return started;
}

// The k-th message of the mix: moves, hits, heals and pings, now and then
// a record update and an effect.
std::string Mixed(int k)
{
    const std::string id = std::to_string(1000 + (k * 7) % kEntities);
    switch (k % 8) {
    case 0:
    case 4: return R"({"Type":"Deltas","deltas":[{"event":"move","entityId":)" + id + R"(,"face":2,"x":)" +
                   (k % 16 < 8 ? "1" : "-1") + "}]}";
    case 1: return R"({"Type":"Deltas","deltas":[{"event":"damageEntity","entityId":)" + id +
                   R"(,"damage":3,"buff":false}]})";
    case 2: return R"({"Type":"Ping","Time":1})";
    case 3: return R"({"Type":"Deltas","deltas":[{"event":"healEntity","entityId":)" + id + R"(,"heal":3}]})";
    case 5: return R"({"Type":"WorldEntities","entities":[{"type":5,"entityId":)" + id +
                   R"(,"worldInd":3,"x":20,"y":2,"name":"Rat","hp":20000}]})";
    case 6: return R"({"Type":"Deltas","deltas":[{"event":"spawnEffect","target":{"id":)" + id +
                   R"(},"sprite":"spr_fx_hit"}]})";
    default: return R"({"Type":"Deltas","deltas":[{"event":"updateFace","entityId":)" + id + R"(,"face":4}]})";
    }
}

const std::vector<std::string>& Flood()
{
    static const std::vector<std::string> messages = [] {
        std::vector<std::string> m;
        for (int k = 0; k < kMessages; ++k) m.push_back(Mixed(k));
        return m;
    }();
    return messages;
}

void Post(const std::string& bytes)
{
    const int32_t map = CreateDsMap(0);
    DsMap_AddRealByIndex(map, "type", 3);
    DsMap_AddRealByIndex(map, "id", 0);
    const int32_t buffer = Buffer_Create(int32_t(bytes.size()), 1, 1);
    std::memcpy(Buffer_Get(buffer)->Data(), bytes.data(), bytes.size());
    DsMap_AddRealByIndex(map, "buffer", buffer);
    DsMap_AddRealByIndex(map, "size", double(bytes.size()));
    Async_PostMapEventWithBuffer(map, buffer, kNetworkingEvent);
}

// One frame as the run loop makes it, without the drawing.
void Frame()
{
    if (Run_PendingRoom() == kRoomNothingPending) Run_Update();
    Run_HandleRoomChange();
}

// The thread's processor time in microseconds: what a frame costs, apart
// from the waits a loaded machine adds.
int64_t CpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

double g_idleMeanMs = 0;

void BM_IdleFrame(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    int64_t total = 0, frames = 0;
    for (auto _ : state) {
        const int64_t start = Timing_Time();
        Frame();
        total += Timing_Time() - start;
        ++frames;
    }
    g_idleMeanMs = double(total) / double(frames) / 1000.0;
    state.counters["mean_ms"] = g_idleMeanMs;
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMillisecond);

void BM_FloodDrains(benchmark::State& state)
{
    if (!Started()) return state.SkipWithError("the game did not start");
    const std::vector<std::string>& flood = Flood();
    std::vector<double> frames, cpu;
    size_t mostWaiting = 0;
    for (auto _ : state) {
        // Each repetition on a settled world: the feedback of the last one
        // (numbers, blood, effects, ten seconds of them) goes first.
        state.PauseTiming();
        for (double object : {kObjTextDamage, kObjEffect, kObjBloodFloor, kObjProjectile})
            Compiled_CallBuiltin(b_instance_destroy, nullptr, nullptr, ScriptVar(object));
        Frame();
        state.ResumeTiming();
        frames.clear();
        cpu.clear();
        size_t next = 0;
        while (next < flood.size() || scrClient_Queued() > 0) {
            const int64_t start = Timing_Time(), startCpu = CpuMicros();
            const int cap = Network_Settings().messageCap;
            for (size_t bytes = 0, n = 0; next < flood.size() && bytes + flood[next].size() <= kReadCap &&
                                          n < size_t(cap);
                 ++next, ++n) {
                bytes += flood[next].size();
                Post(flood[next]);
            }
            Frame();
            frames.push_back(double(Timing_Time() - start) / 1000.0);
            cpu.push_back(double(CpuMicros() - startCpu) / 1000.0);
            mostWaiting = std::max(mostWaiting, scrClient_Queued());
            if (Run_PendingRoom() != kRoomNothingPending || !g_client)
                return state.SkipWithError("the session ended during the flood");
        }
    }
    const double p99 = Percentile(frames, 0.99);
    state.counters["p99_ms"] = p99;
    state.counters["max_ms"] = Percentile(frames, 1.0);
    state.counters["cpu_p99_ms"] = Percentile(cpu, 0.99);
    state.counters["frames"] = double(frames.size());
    state.counters["most_waiting"] = double(mostWaiting);
    state.counters["instances_at_end"] = Compiled_CallBuiltin(b_instance_number, nullptr, nullptr, ScriptVar(-3.0)).Real();
    if (g_idleMeanMs > 0) state.counters["p99_per_idle"] = p99 / g_idleMeanMs;
}
BENCHMARK(BM_FloodDrains)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
