// A tight loop, for (i = 0; i < 10^6; i++) s += i * 2 % 7, with i and s
// local variables, in the same run: as bytecode through the interpreter; as
// plain C++ on doubles, the native anchor; as compiled code through the
// script values of compiled game code (ScriptVar); and as Lua 5.4 on
// integers and on floats. The goals: bytecode at most 8 times the plain C++
// loop, at most 3 times Lua's (both kinds reported).
//
// The interpreter's % on two doubles that hold integers divides them as
// integers (VM_Fmod); both float anchors take the same shortcut rather than
// a library fmod: the C++ loop calls VM_Fmod itself, and Lua's float loop
// turns the product into an integer (| 0, exact for integral floats) before
// its %, adding the remainder to a float sum.
//
// A second pair measures the comparison alone: a loop whose test compares
// a NaN-holding local with a number each turn, beside the same loop with a
// plain number (the NaN rule must cost nothing on the common path).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "Bcasm.h"
#include "debug/VM_Exec.h"
#include "debug/VM_Operand.h"
#include "script/Code_Buffer_Cache.h"
#include "script/Code_Table.h"
#include "script/GC_Barrier.h"
#include "script/Script_Var.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Names.h"

#include "Bench_Lua.h"

namespace {

constexpr int32_t kTurns = 1000000;
constexpr double kExpected = 2999997.0;  // the sum of i * 2 % 7 below 10^6

// What a compiler makes of the loop: the locals read as values, typed int
// constants beside them.
constexpr const char* kLoop = "push.i 0\npop.v.i local.#100001\npush.i 0\npop.v.i local.#100002\n"
                              "b test\n"
                              "body:\npush.l.v local.#100002\npush.l.v local.#100001\npush.i 2\nmul.i.v\n"
                              "push.i 7\nmod.i.v\nadd.v.v\npop.v.v local.#100002\n"
                              "push.l.v local.#100001\npush.i 1\nadd.i.v\npop.v.v local.#100001\n"
                              "test:\npush.l.v local.#100001\npush.i 1000000\nset.lt.i.v\nbt body\n"
                              "push.l.v local.#100002\nret.v\n";

void BM_LoopNative(benchmark::State& state)
{
    for (auto _ : state) {
        double s = 0;
        for (double i = 0; i < double(kTurns); i += 1) {
            benchmark::DoNotOptimize(i);
            s += VM_Fmod(i * 2, 7);
        }
        if (s != kExpected) state.SkipWithError("wrong sum");
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * kTurns);
}

void BM_LoopCompiled(benchmark::State& state)
{
    for (auto _ : state) {
        ScriptVar s(0.0);
        for (ScriptVar i(0.0); i < ScriptVar(double(kTurns)); ++i) s += i * ScriptVar(2.0) % ScriptVar(7.0);
        if (s.Value().val != kExpected) state.SkipWithError("wrong sum");
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * kTurns);
}

// Runs `text` as a code entry once per iteration; its result must be
// `expected`.
void RunBytecode(benchmark::State& state, const char* text, double expected)
{
    VM_Install();
    VM_LocalsCount() = 4;
    Variable_InitTables(0, 4);
    BcasmProgram program;
    std::string error;
    if (!Bcasm_Assemble(text, &program, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    VMBuffer buffer(program.code.data(), int32_t(program.code.size()), true);
    CCode code(-1, 0);
    code.vmBuffer = &buffer;
    code.name = "bench_vm_loop";
    VXObjectBase* self = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    GCRootStack_Push(self);
    for (auto _ : state) {
        RValue result = RValue_Undefined();
        VM_Execute(&code, self, self, result, nullptr, 0, nullptr);
        if (result.val != expected) state.SkipWithError("wrong sum");
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * kTurns);
    GCRootStack_PopOne();
}

void BM_LoopBytecode(benchmark::State& state) { RunBytecode(state, kLoop, kExpected); }

// for (i = 0; i < 10^6; i++) if (x > 0.5) n++, with x a local holding
// NaN or 1: the comparison's own cost in either case (n ends at 10^6 for
// 1 and at 0 for NaN: no comparison holds for a NaN difference).
std::string CompareLoop(const char* x)
{
    return std::string("push.d ") + x +
           "\npop.v.d local.#100003\npush.i 0\npop.v.i local.#100001\npush.i 0\npop.v.i local.#100002\n"
           "b test\n"
           "body:\npush.l.v local.#100003\npush.d 0.5\nset.gt.d.v\nbf next\n"
           "push.l.v local.#100002\npush.i 1\nadd.i.v\npop.v.v local.#100002\n"
           "next:\npush.l.v local.#100001\npush.i 1\nadd.i.v\npop.v.v local.#100001\n"
           "test:\npush.l.v local.#100001\npush.i 1000000\nset.lt.i.v\nbt body\n"
           "push.l.v local.#100002\nret.v\n";
}
void BM_CompareNumber(benchmark::State& state) { RunBytecode(state, CompareLoop("1").c_str(), double(kTurns)); }
void BM_CompareNaN(benchmark::State& state) { RunBytecode(state, CompareLoop("nan").c_str(), 0.0); }

#ifdef BENCH_HAVE_LUA
void BM_LoopLuaIntegers(benchmark::State& state)
{
    BenchLua_Run(state,
                 "local s = 0\n"
                 "for i = 0, 999999 do s = s + i * 2 % 7 end\n"
                 "return s\n",
                 kExpected, kTurns);
}
void BM_LoopLuaFloats(benchmark::State& state)
{
    BenchLua_Run(state,
                 "local s = 0.0\n"
                 "for i = 0.0, 999999.0 do s = s + ((i * 2.0) | 0) % 7 end\n"
                 "return s\n",
                 kExpected, kTurns);
}
#endif

}  // namespace

BENCHMARK(BM_LoopNative)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopCompiled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopBytecode)->Unit(benchmark::kMillisecond);
#ifdef BENCH_HAVE_LUA
BENCHMARK(BM_LoopLuaIntegers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopLuaFloats)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_CompareNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareNaN)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
