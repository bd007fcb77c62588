// Value operators against the plain C++ they stand for: real + real through
// the operator routines against double addition, and string + string
// against std::string concatenation. Each pair runs the same dependency
// chain, so the figures compare the cost of the value layer itself.
#include <benchmark/benchmark.h>

#include <string>

#include "host/Memory_Manager.h"
#include "script/RValue_Operators.h"
#include "script/RefString.h"

namespace {

RValue Real(double d)
{
    RValue v = RValue_Undefined();
    v.InitReal(d);
    return v;
}

// acc += step, one dependent addition per iteration.
void BM_RealAddAssign_Value(benchmark::State& state)
{
    RValue acc = Real(0), step = Real(1.5);
    benchmark::DoNotOptimize(step);
    for (auto _ : state) {
        RValue_AddAssign(&acc, &step);
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(BM_RealAddAssign_Value);

void BM_RealAddAssign_Double(benchmark::State& state)
{
    double acc = 0, step = 1.5;
    benchmark::DoNotOptimize(step);
    for (auto _ : state) {
        acc += step;
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(BM_RealAddAssign_Double);

// r[i] = a[i] + b[i] over a block of values, the form compiled expressions
// use; items per second counts additions.
constexpr int kBlock = 1024;

void BM_RealAdd_Value(benchmark::State& state)
{
    static RValue a[kBlock], b[kBlock], r[kBlock];
    for (int i = 0; i < kBlock; ++i) {
        a[i] = Real(i);
        b[i] = Real(0.5 * i);
        r[i] = Real(0);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        for (int i = 0; i < kBlock; ++i) RValue_Add(&r[i], &a[i], &b[i]);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_RealAdd_Value);

void BM_RealAdd_Double(benchmark::State& state)
{
    static double a[kBlock], b[kBlock], r[kBlock];
    for (int i = 0; i < kBlock; ++i) {
        a[i] = i;
        b[i] = 0.5 * i;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        for (int i = 0; i < kBlock; ++i) r[i] = a[i] + b[i];
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_RealAdd_Double);

// An int32 plus a real: no fast path, one table lookup and the general rule.
void BM_Int32AddReal_Table(benchmark::State& state)
{
    RValue a = RValue_Undefined(), b = Real(1.5), r = Real(0);
    a.kind = VALUE_INT32;
    a.v32 = 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        RValue_Add(&r, &a, &b);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_Int32AddReal_Table);

// r = a + b for two texts of range(0) bytes each; r's old string is freed
// each time, as a loop variable's would be.
void BM_StringAdd_Value(benchmark::State& state)
{
    MemoryManager::Init();
    std::string text(size_t(state.range(0)), 'x');
    RValue a = RValue_Undefined(), b = RValue_Undefined(), r = RValue_Undefined();
    RValue_InitString(&a, text.c_str());
    RValue_InitString(&b, text.c_str());
    for (auto _ : state) {
        RValue_Add(&r, &a, &b);
        benchmark::DoNotOptimize(r);
    }
    RValue_ReleaseRefs(&a);
    RValue_ReleaseRefs(&b);
    RValue_ReleaseRefs(&r);
}
BENCHMARK(BM_StringAdd_Value)->Arg(8)->Arg(64)->Arg(1024);

void BM_StringAdd_StdString(benchmark::State& state)
{
    std::string a(size_t(state.range(0)), 'x'), b = a, r;
    for (auto _ : state) {
        r = a + b;
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_StringAdd_StdString)->Arg(8)->Arg(64)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
