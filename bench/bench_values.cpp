// The value model against the plain C++ it stands for: filling a script
// array by appending against std::vector (through the value API, through
// the element store of compiled code and through an indexed variable
// write), and copying a string value (one count up, one down) against
// copying a std::string.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/Memory_Manager.h"
#include "script/Object_Table.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Var.h"
#include "script/Variable_Access.h"

namespace {

void BM_ArrayAppend_Value(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    for (auto _ : state) {
        RValue a = RValue_Undefined();
        RValue_InitArray(&a);
        for (int32_t i = 0; i < n; ++i) RValue_ArrayGetForWrite(&a, i)->AssignReal(double(i));
        benchmark::DoNotOptimize(a.arr->items);
        RValue_ReleaseRefs(&a);
        state.PauseTiming();
        GCObjectTable_FreeAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ArrayAppend_Value)->Arg(1000)->Arg(100000);

// `a[i] = value` as compiled code writes it (ScriptVar's element store).
void BM_ArrayAppend_ScriptVar(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    for (auto _ : state) {
        {
            ScriptVar a = ScriptVar::NewArray();
            for (int32_t i = 0; i < n; ++i) a[i] = ScriptVar(double(i));
            benchmark::DoNotOptimize(a.Value().arr->items);
        }
        state.PauseTiming();
        GCObjectTable_FreeAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ArrayAppend_ScriptVar)->Arg(1000)->Arg(100000);

// `a[i] = value` through the indexed write of a variable slot.
void BM_ArrayAppend_Indexed(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    for (auto _ : state) {
        RValue a = RValue_Undefined();
        RValue_InitArray(&a);
        for (int32_t i = 0; i < n; ++i) {
            RValue v;
            v.InitReal(double(i));
            v.flags = 0;
            RValue_SetIndexed(&a, &v, nullptr, i);
        }
        benchmark::DoNotOptimize(a.arr->items);
        RValue_ReleaseRefs(&a);
        state.PauseTiming();
        GCObjectTable_FreeAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ArrayAppend_Indexed)->Arg(1000)->Arg(100000);

void BM_ArrayAppend_Vector(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    for (auto _ : state) {
        std::vector<double> v;
        for (int32_t i = 0; i < n; ++i) v.push_back(double(i));
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ArrayAppend_Vector)->Arg(1000)->Arg(100000);

// The same anchor with elements of a script value's size (16 bytes): how
// much of the gap to the anchor above is the element size alone.
void BM_ArrayAppend_VectorOfValues(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    for (auto _ : state) {
        std::vector<RValue> v;
        for (int32_t i = 0; i < n; ++i) {
            RValue value = RValue_Undefined();
            value.InitReal(double(i));
            v.push_back(value);
        }
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ArrayAppend_VectorOfValues)->Arg(1000)->Arg(100000);

void BM_StringCopy_Value(benchmark::State& state)
{
    RValue text = RValue_Undefined();
    RValue_InitString(&text, "a string of some length for copying");
    for (auto _ : state) {
        RValue copy;
        RValue_CopyInit(&copy, &text);
        benchmark::DoNotOptimize(copy);
        RValue_ReleaseRefs(&copy);
    }
    RValue_ReleaseRefs(&text);
}
BENCHMARK(BM_StringCopy_Value);

void BM_StringCopy_StdString(benchmark::State& state)
{
    const std::string text = "a string of some length for copying";
    for (auto _ : state) {
        std::string copy = text;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_StringCopy_StdString);

}  // namespace

int main(int argc, char** argv)
{
    // The runner's start-up turns the allocator's pools on.
    MemoryManager::Init();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
