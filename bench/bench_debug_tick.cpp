// The per-frame cost of the debugger link's service. Each iteration times a
// batch of Debug_Tick calls with no debug server (the anchor: one test and
// a return), then opens the server on 127.0.0.1 and times a batch with it
// listening and no debugger connected (the service's whole pass: patches
// out and in, a poll for connections, the frame sample), then closes it
// again (untimed) through the quit command. Counters: "idle_ns" and
// "listening_ns", the mean cost of one call; "apart_ns", their difference.
// Goal: at most 2000 ns apart.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>

#include "debug/Debug_Link.h"
#include "host/Console.h"

namespace {

constexpr int kBatch = 1000;

double TimeBatch()
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) Debug_Tick();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// The quit command as a debugger would send it: with nobody connected the
// next tick destroys the server.
void CloseServer()
{
    const uint32_t quit[4] = {Debug_PacketMagic, 44, 16, 20};
    uint8_t bytes[16];
    std::memcpy(bytes, quit, 16);
    ProcessDebugPacket(nullptr, nullptr, bytes, sizeof bytes);
    Debug_Tick();
}

void BM_DebugTick(benchmark::State& state)
{
    double idle = 0;
    double listening = 0;
    for (auto _ : state) {
        idle += TimeBatch();
        state.PauseTiming();
        const bool open = Debugger_StartServer(0);
        state.ResumeTiming();
        if (!open) {
            state.SkipWithError("cannot listen on 127.0.0.1");
            return;
        }
        listening += TimeBatch();
        state.PauseTiming();
        CloseServer();
        state.ResumeTiming();
    }
    const double calls = double(state.iterations()) * kBatch;
    state.counters["idle_ns"] = idle / calls;
    state.counters["listening_ns"] = listening / calls;
    state.counters["apart_ns"] = (listening - idle) / calls;
}

}  // namespace

BENCHMARK(BM_DebugTick)->Iterations(200);

BENCHMARK_MAIN();
