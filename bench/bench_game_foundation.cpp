// The game's array library over 10^4 reals with a method callback, against
// a bare C++ loop that calls the same method through Compiled_CallMethod
// and writes the same array; and timeToString per call. Each pair runs in
// the same process; the ratio of the pair is the figure.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data/Code_Binding.h"
#include "foundation/Foundation_Scripts.h"
#include "function/Function_Builtins.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "script/Builtin_Table.h"
#include "script/Compiled_Api.h"
#include "script/GC_Barrier.h"
#include "script/Internal_Builtins.h"
#include "script/Object_Family.h"
#include "script/Object_Table.h"
#include "script/Script_Static.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Global.h"

namespace {

// Measures array mapping, filtering, reducing and time formatting inside a script runtime that is
// brought up by hand, with no game data file loaded. Three small compiled functions act as
// callbacks; each array benchmark wraps one in a method value and passes it either to the library
// script or to a hand-written loop. Both sides of a pair build the same input outside the timed
// loop and share the runtime and its global object, made on first use.
constexpr int kCount = 10000;

// Reads only its first argument; the index and the array that the bare loop also passes are
// ignored.
COMPILED_FUNCTION(bench_double)
{
    CompiledFrame frame(bench_double_entry, self, result, argc, args);
    result.InitReal(frame.Arg(0).AsReal() * 2);
    return frame.Return();
}
COMPILED_FUNCTION(bench_is_even)
{
    CompiledFrame frame(bench_is_even_entry, self, result, argc, args);
    // The cast drops the fraction before the test, so 3.7 counts as 3 and is odd. A negative odd
    // number leaves -1, which is also not 0.
    result.InitBool(int64_t(frame.Arg(0).AsReal()) % 2 == 0);
    return frame.Return();
}
// The running total comes first and the element second. Over 0 to 9999 the total ends at 49995000,
// which a double holds exactly.
COMPILED_FUNCTION(bench_add)
{
    CompiledFrame frame(bench_add_entry, self, result, argc, args);
    result.InitReal(frame.Arg(0).AsReal() + frame.Arg(1).AsReal());
    return frame.Return();
}

// The static local runs the start-up once per process, however often the library re-enters a
// benchmark to settle its iteration count. Each benchmark calls this before it creates a script
// value, and outside its timed loop.
VXObjectBase* Setup()
{
    static VXObjectBase* global = [] {
        MemoryManager::Init();
        // The second hook has an empty body, so whatever is reported through it is dropped.
        Error_SetScriptHooks(nullptr, [](const char*, const char*, const char*, int, const std::vector<std::string>&) {});
        Function_Clear();
        Function_Math_Init();
        Function_Misc_Init();
        Function_Vexa_Init();
        Function_Internal_Init();
        Compiled_HandOver();
        SCodeLink link;
        Code_InitNativeLink(&link);
        Code_SetCompiledTable(link.compiledScripts, link.codeEntryCount);
        Code_BindVariablesFirst();
        Code_BindNames();
        GCContainer_Create();
        VXObjectBase* g = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        Variable_SetGlobalObject(g);
        return g;
    }();
    return global;
}

ScriptVar Reals()
{
    ScriptVar a = ScriptVar::NewArray();
    // Filling from the top makes the first write land on index 9999, so the later writes stay
    // within a length already reached.
    for (int32_t i = kCount - 1; i >= 0; --i) a[i] = ScriptVar(double(i));
    return a;
}

ScriptVar Method(CompiledFunction f)
{
    ScriptVar m;
    Method_Create(&m.Value(), f, nullptr);
    return m;
}

void BM_ArrayMap(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    const ScriptVar in = Reals();
    const ScriptVar callback = Method(bench_double);
    for (auto _ : state) {
        ScriptVar out = Compiled_CallScript(dvl_Script_array_map, g, g, in, callback);
        benchmark::DoNotOptimize(out.Value().arr);
    }
}
BENCHMARK(BM_ArrayMap);

void BM_ArrayMapBareLoop(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    const ScriptVar in = Reals();
    const ScriptVar callback = Method(bench_double);
    for (auto _ : state) {
        ScriptVar out = ScriptVar::NewArray();
        for (int32_t i = 0; i < in.Length(); ++i) {
            ScriptVar mapped;
            {
                // While the callback runs, the half-built array is held only by this C++ local, so
                // it is rooted against a collection during the call. The result is declared
                // outside the braces to outlive the root.
                GCRootScope root(out.Value().arr);
                mapped = Compiled_CallMethod(callback, g, g, in[i], ScriptVar(double(i)), in);
            }
            out[i] = mapped;
        }
        benchmark::DoNotOptimize(out.Value().arr);
    }
}
BENCHMARK(BM_ArrayMapBareLoop);

void BM_ArrayFilter(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    const ScriptVar in = Reals();
    const ScriptVar callback = Method(bench_is_even);
    for (auto _ : state) {
        ScriptVar out = Compiled_CallScript(dvl_Script_array_filter, g, g, in, callback);
        benchmark::DoNotOptimize(out.Value().arr);
    }
}
BENCHMARK(BM_ArrayFilter);

void BM_ArrayFilterBareLoop(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    const ScriptVar in = Reals();
    const ScriptVar callback = Method(bench_is_even);
    for (auto _ : state) {
        ScriptVar out = ScriptVar::NewArray();
        int32_t kept = 0;
        for (int32_t i = 0; i < in.Length(); ++i) {
            ScriptVar take;
            {
                GCRootScope root(out.Value().arr);
                take = Compiled_CallMethod(callback, g, g, in[i], ScriptVar(double(i)), in);
            }
            // The count doubles as the next write index, which keeps the output packed: element 4
            // is the third one kept and goes to index 2. The finished array has 5000 elements.
            if (take.Bool()) out[kept++] = in[i];
        }
        benchmark::DoNotOptimize(out.Value().arr);
    }
}
BENCHMARK(BM_ArrayFilterBareLoop);

void BM_ArrayReduce(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    const ScriptVar in = Reals();
    const ScriptVar callback = Method(bench_add);
    for (auto _ : state) {
        ScriptVar sum = Compiled_CallScript(dvl_Script_array_reduce, g, g, in, callback, ScriptVar(0.0));
        benchmark::DoNotOptimize(sum.Value().val);
    }
}
BENCHMARK(BM_ArrayReduce);

void BM_ArrayReduceBareLoop(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    const ScriptVar in = Reals();
    const ScriptVar callback = Method(bench_add);
    for (auto _ : state) {
        ScriptVar sum(0.0);
        // Needs no root, unlike the other two loops, because the value carried between calls is a
        // plain real and not an array under construction.
        for (int32_t i = 0; i < in.Length(); ++i)
            sum = Compiled_CallMethod(callback, g, g, sum, in[i], ScriptVar(double(i)));
        benchmark::DoNotOptimize(sum.Value().val);
    }
}
BENCHMARK(BM_ArrayReduceBareLoop);

void BM_TimeToString(benchmark::State& state)
{
    VXObjectBase* g = Setup();
    // Taken as milliseconds this is 86400000 + 3600000 + 60000 + 1000, one each of day, hour,
    // minute and second, so none of the four is zero.
    const ScriptVar ms(90061000.0);
    const ScriptVar parts(4.0);
    for (auto _ : state) {
        ScriptVar text = Compiled_CallScript(dvl_Script_timeToString, g, g, ms, parts);
        benchmark::DoNotOptimize(text.Value().str);
    }
}
BENCHMARK(BM_TimeToString);

}  // namespace

// The generated main does no runtime start-up, so a filtered run of a single benchmark still works
// through its own call to Setup.
BENCHMARK_MAIN();
