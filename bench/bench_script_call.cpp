// The cost of a script-to-script call: a compiled function calling another
// through the frame API (prologue and epilogue: stack-trace frame, current
// owner, root-stack depth, current builtin, result reset, arguments read in
// place), against the same body with no frame, and through a method value
// (Method_Call, bound and unbound).
#include <benchmark/benchmark.h>

#include "script/Compiled_Api.h"
#include "script/Object_Table.h"
#include "script/Script_Static.h"
#include "script/VXObjectBase.h"

namespace {

// The callee: adds its two arguments. Out of line, so every call is a real
// call.
[[gnu::noinline]] RValue& AddNoFrame(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    result.InitReal(Code_Argument(argc, args, 0).AsReal() + Code_Argument(argc, args, 1).AsReal());
    return result;
}

COMPILED_FUNCTION(dvl_Script_bench_add)
{
    CompiledFrame frame(dvl_Script_bench_add_entry, self, result, argc, args);
    frame.Line(1);
    result.InitReal(frame.Arg(0).AsReal() + frame.Arg(1).AsReal());
    return frame.Return();
}

struct Arguments {
    RValue a = RValue_Undefined();
    RValue b = RValue_Undefined();
    RValue* pointers[2] = {&a, &b};
    Arguments()
    {
        a.InitReal(1.5);
        b.InitReal(2.5);
    }
};

void BM_CallWithoutFrame(benchmark::State& state)
{
    Arguments args;
    RValue result = RValue_Undefined();
    for (auto _ : state) {
        benchmark::DoNotOptimize(args.pointers);
        AddNoFrame(nullptr, nullptr, result, 2, args.pointers);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_CallWithoutFrame);

void BM_ScriptToScriptCall(benchmark::State& state)
{
    Arguments args;
    RValue result = RValue_Undefined();
    for (auto _ : state) {
        benchmark::DoNotOptimize(args.pointers);
        dvl_Script_bench_add(nullptr, nullptr, result, 2, args.pointers);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ScriptToScriptCall);

void BM_ScriptCallHelper(benchmark::State& state)
{
    ScriptVar a(1.5), b(2.5);
    for (auto _ : state) {
        ScriptVar sum = Compiled_CallScript(dvl_Script_bench_add, nullptr, nullptr, a, b);
        benchmark::DoNotOptimize(sum.Value());
    }
}
BENCHMARK(BM_ScriptCallHelper);

void MethodCall(benchmark::State& state, bool bound)
{
    VXObjectBase* self = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    RValue method = RValue_Undefined();
    Method_Create(&method, dvl_Script_bench_add, bound ? self : nullptr);
    Arguments args;
    RValue result = RValue_Undefined();
    for (auto _ : state) {
        benchmark::DoNotOptimize(args.pointers);
        Method_Call(self, self, result, 2, &method, args.pointers);
        benchmark::DoNotOptimize(result);
    }
    GCObjectTable_FreeAll();
}

void BM_MethodCallUnbound(benchmark::State& state) { MethodCall(state, false); }
BENCHMARK(BM_MethodCallUnbound);

void BM_MethodCallBound(benchmark::State& state) { MethodCall(state, true); }
BENCHMARK(BM_MethodCallBound);

}  // namespace

BENCHMARK_MAIN();
