// The cost of calling a builtin through Builtin_Call (argument block copy,
// result reset, current-builtin save and restore) against calling the same
// two-argument body directly with a ready argument block.
#include <benchmark/benchmark.h>

#include "script/Builtin_Table.h"

namespace {

// Kept out of line so that the direct call stays a real call, as a call
// through the table is.
[[gnu::noinline]] void AddTwo(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    result.InitReal(args[0].val + args[1].val);
}

int RegisterOnce()
{
    static const int index = [] {
        Function_Add("bench_add", AddTwo, 2, 0);
        return Function_Count() - 1;
    }();
    return index;
}

void BM_DirectCall(benchmark::State& state)
{
    RValue block[2];
    block[0].InitReal(1.5);
    block[1].InitReal(2.5);
    RValue result = RValue_Undefined();
    for (auto _ : state) {
        benchmark::DoNotOptimize(block);
        AddTwo(result, nullptr, nullptr, 2, block);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_DirectCall);

void BM_BuiltinCall(benchmark::State& state)
{
    const int index = RegisterOnce();
    RValue a = RValue_Undefined(), b = RValue_Undefined();
    a.InitReal(1.5);
    b.InitReal(2.5);
    RValue* args[] = {&a, &b};
    RValue result = RValue_Undefined();
    for (auto _ : state) {
        benchmark::DoNotOptimize(args);
        Builtin_Call(nullptr, nullptr, result, 2, index, args);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_BuiltinCall);

}  // namespace

BENCHMARK_MAIN();
