// rollback_get_input's struct for the twelve default keys (each with its
// _pressed and _released member: 36 members unpacked from the player's two
// bytes and the frame before) against making a plain struct with the same
// 36 members directly, side by side in one iteration: a batch of each,
// timed apart. The counter "ratio" is the input struct's time over the
// direct one's (from the sums); "min_ratio" takes the fastest batch of
// each, which a loaded machine's preemptions do not reach. The structs are
// garbage once made: every object is freed between batches, outside the
// timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "host/Memory_Manager.h"
#include "rollback/Rollback_Input.h"
#include "rollback/Rollback_SessionState.h"
#include "script/Object_Table.h"
#include "script/RValue.h"
#include "script/Script_Struct.h"
#include "script/VXObjectBase.h"

namespace {

constexpr int kBatch = 256;

// One player on the default keys; this frame holds some keys the frame
// before did not, so both edges are read.
void StartInput()
{
    MemoryManager::Init();
    RollbackInput_EnsureDefault();
    RollbackInput_SetPlayerCount(1);
    int32_t size = 0;
    uint8_t* block = RollbackInput_GetFrameBlock(&size);
    block[0] = 0x5A;
    block[1] = 0x03;
    RollbackInput_CommitFrame();
    block[0] = 0xA5;
    block[1] = 0x06;
    RollbackInput_CommitFrame();
}

// The 36 member names of the default keys, in the order get_input adds them.
std::vector<std::string> MemberNames()
{
    std::vector<std::string> names;
    for (const InputDefinition& d : RollbackInput_Definitions())
        for (const char* suffix : {"", "_pressed", "_released"}) names.push_back(d.label + suffix);
    return names;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_GetInputVsDirectStruct(benchmark::State& state)
{
    static const bool started = (StartInput(), true);
    (void)started;
    const std::vector<std::string> names = MemberNames();
    using Clock = std::chrono::steady_clock;
    double input = 0, direct = 0, minInput = 1e9, minDirect = 1e9;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        for (int k = 0; k < kBatch; ++k) {
            RValue v = RollbackInput_GetPlayerInput(0, false);
            benchmark::DoNotOptimize(v.obj);
            RValue_Release(&v);
        }
        const Clock::time_point t1 = Clock::now();
        for (int k = 0; k < kBatch; ++k) {
            RValue v = RValue_Undefined();
            Struct_Create(&v);
            JS_MakePlainObject(&v);
            double bit = 0;
            for (const std::string& name : names) v.obj->AddReal(name.c_str(), bit = 1 - bit, 0);
            benchmark::DoNotOptimize(v.obj);
            RValue_Release(&v);
        }
        const Clock::time_point t2 = Clock::now();
        const double a = Seconds(t1 - t0), b = Seconds(t2 - t1);
        input += a, direct += b;
        minInput = std::min(minInput, a), minDirect = std::min(minDirect, b);
        state.SetIterationTime(a);
        state.PauseTiming();
        GCObjectTable_FreeAll();
        state.ResumeTiming();
    }
    const double n = double(state.iterations()) * kBatch;
    state.counters["input_ns"] = n > 0 ? input / n * 1e9 : 0;
    state.counters["direct_ns"] = n > 0 ? direct / n * 1e9 : 0;
    state.counters["ratio"] = direct > 0 ? input / direct : 0;
    state.counters["min_ratio"] = minDirect > 0 ? minInput / minDirect : 0;
}
BENCHMARK(BM_GetInputVsDirectStruct)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
