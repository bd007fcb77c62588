// The value model against the plain C++ it stands for: filling a script
// array by appending against std::vector, and copying a string value
// (one count up, one down) against copying a std::string.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/Memory_Manager.h"
#include "script/Object_Table.h"
#include "script/RefArray.h"
#include "script/RefString.h"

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

BENCHMARK_MAIN();
