// One time-source tick with 1,000 running frame sources under root 0, each
// calling a native no-op method, against the anchor: a loop over a vector of
// 1,000 frame counters that calls the same method through Method_Call as
// each counter comes due. Goal: the tick at most 1.5x the anchor, both
// measured in this run. The counter "allocs/tick" reports the heap blocks a
// tick asks for (one snapshot of the children per parent that has any).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "host/Memory_Manager.h"
#include "particle/TimeSource.h"
#include "particle/TimeSource_Manager.h"
#include "script/Script_Static.h"
#include "script/Script_Var.h"

// Every block the tracked allocator takes from the C heap passes here
// (blocks its pools hand out again do not).
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
namespace {
std::atomic<int64_t> g_mallocs{0};
}
extern "C" void* malloc(size_t size)
{
    g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

namespace {

constexpr int kSources = 1000;

[[gnu::noinline]] RValue& NoOp(VXObjectBase*, VXObjectBase*, RValue& result, int, RValue**) { return result; }

ScriptVar& Callback()
{
    static ScriptVar method = [] {
        ScriptVar m;
        Method_Create(&m.Value(), NoOp, nullptr);
        return m;
    }();
    return method;
}

void BM_CounterLoopAnchor(benchmark::State& state)
{
    std::vector<int64_t> counters(kSources, 0);
    const RValue callee = Callback().Value();
    RValue result = RValue_Undefined();
    for (auto _ : state) {
        for (int64_t& elapsed : counters) {
            if (++elapsed >= 1) {
                elapsed = 0;
                Method_Call(nullptr, nullptr, result, 0, &callee, nullptr);
            }
        }
        benchmark::DoNotOptimize(counters.data());
    }
    state.SetItemsProcessed(state.iterations() * kSources);
}
BENCHMARK(BM_CounterLoopAnchor);

void BM_TimeSourceTick(benchmark::State& state)
{
    TimeSource_FreeAll();
    for (int i = 0; i < kSources; ++i) {
        const int32_t index = TimeSource_Create(0, 1, TIMESOURCE_UNITS_FRAMES, Callback().Value(), nullptr, -1,
                                                TIMESOURCE_EXPIRY_AFTER);
        TimeSource_Start(index);
    }
    const int64_t before = g_mallocs.load();
    for (auto _ : state) {
        TimeSource_GetRoot(0)->Advance(16667);
        TimeSource_GetRoot(2)->Advance(16667);
        TimeSource_Tick(16667);
    }
    state.counters["allocs/tick"] =
        benchmark::Counter(double(g_mallocs.load() - before) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations() * kSources);
    TimeSource_FreeAll();
}
BENCHMARK(BM_TimeSourceTick);

}  // namespace

int main(int argc, char** argv)
{
    MemoryManager::Init();
    MemoryManager::SetPoolsEnabled(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
