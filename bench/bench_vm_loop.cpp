// A tight loop, for (i = 0; i < 10^6; i++) s += i * 2 % 7, with i and s
// local variables, three ways in the same run: as bytecode through the
// interpreter, as compiled code through the script values of compiled game
// code (ScriptVar), and as Lua 5.4. Compiled code is the anchor: the goals
// are bytecode at most 8 times its time, and at most 3 times Lua's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Bcasm.h"
#include "debug/VM_Exec.h"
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

void BM_LoopBytecode(benchmark::State& state)
{
    VM_Install();
    VM_LocalsCount() = 4;
    Variable_InitTables(0, 4);
    BcasmProgram program;
    std::string error;
    if (!Bcasm_Assemble(kLoop, &program, &error)) {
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
        if (result.val != kExpected) state.SkipWithError("wrong sum");
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * kTurns);
    GCRootStack_PopOne();
}

#ifdef BENCH_HAVE_LUA
void BM_LoopLua(benchmark::State& state)
{
    BenchLua_Run(state,
                 "local s = 0\n"
                 "for i = 0, 999999 do s = s + i * 2 % 7 end\n"
                 "return s\n",
                 kExpected, kTurns);
}
#endif

}  // namespace

BENCHMARK(BM_LoopCompiled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopBytecode)->Unit(benchmark::kMillisecond);
#ifdef BENCH_HAVE_LUA
BENCHMARK(BM_LoopLua)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK_MAIN();
