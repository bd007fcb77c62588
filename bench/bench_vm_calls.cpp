// 10^5 calls of a two-argument script, add(s, i) = s + i, from a loop that
// sums i below 10^5, three ways in the same run: a bytecode loop calling a
// bytecode script through the interpreter, a compiled loop calling the
// compiled script through the compiled-code API (Compiled_CallScript, with
// its frame), and Lua 5.4 calling a Lua function. Compiled code is the
// anchor: the goals are bytecode at most 10 times its time, and at most 4
// times Lua's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Bcasm.h"
#include "debug/VM_Exec.h"
#include "script/Code_Buffer_Cache.h"
#include "script/Code_Table.h"
#include "script/Compiled_Api.h"
#include "script/GC_Barrier.h"
#include "script/GameData_View.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Names.h"

#include "Bench_Lua.h"

namespace {

constexpr int32_t kCalls = 100000;
constexpr double kExpected = 4999950000.0;  // the sum of i below 10^5

COMPILED_FUNCTION(dvl_Script_bench_vm_add)
{
    CompiledFrame frame(dvl_Script_bench_vm_add_entry, self, result, argc, args);
    frame.Line(1);
    result.InitReal(frame.Arg(0).AsReal() + frame.Arg(1).AsReal());
    return frame.Return();
}

// The script, as a compiler makes it: two arguments, no locals (flag 4).
constexpr const char* kAdd = ".args 2\n.flags 4\npush.v argscope.#0\npush.v argscope.#1\nadd.v.v\nret.v\n";
// The loop: i and s locals, the script called by its id (slot 0).
constexpr const char* kLoop = "push.i 0\npop.v.i local.#100001\npush.i 0\npop.v.i local.#100002\n"
                              "b test\n"
                              "body:\npush.l.v local.#100002\npush.l.v local.#100001\ncall.i #100000(2)\n"
                              "pop.v.v local.#100002\n"
                              "push.l.v local.#100001\npush.i 1\nadd.i.v\npop.v.v local.#100001\n"
                              "test:\npush.l.v local.#100001\npush.i 100000\nset.lt.i.v\nbt body\n"
                              "push.l.v local.#100002\nret.v\n";

CScript* g_addScript = nullptr;
CScript* ScriptAt(int32_t slot) { return slot == 0 ? g_addScript : nullptr; }

void BM_CallsCompiled(benchmark::State& state)
{
    VXObjectBase* self = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    GCRootStack_Push(self);
    for (auto _ : state) {
        ScriptVar s(0.0);
        for (ScriptVar i(0.0); i < ScriptVar(double(kCalls)); ++i)
            s = Compiled_CallScript(dvl_Script_bench_vm_add, self, self, s, i);
        if (s.Value().val != kExpected) state.SkipWithError("wrong sum");
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
    GCRootStack_PopOne();
}

bool Assemble(const char* text, BcasmProgram* program, benchmark::State& state)
{
    std::string error;
    if (Bcasm_Assemble(text, program, &error)) return true;
    state.SkipWithError(error.c_str());
    return false;
}

void BM_CallsBytecode(benchmark::State& state)
{
    VM_Install();
    VM_LocalsCount() = 4;
    Variable_InitTables(0, 4);
    BcasmProgram add, loop;
    if (!Assemble(kAdd, &add, state) || !Assemble(kLoop, &loop, state)) return;
    VMBuffer addBuffer(add.code.data(), int32_t(add.code.size()), true);
    CCode addCode(-1, 0);
    addCode.vmBuffer = &addBuffer;
    addCode.argumentCount = add.arguments;
    addCode.codeFlags = add.flags;
    addCode.name = "bench_vm_add";
    CScript script;
    script.name = "bench_vm_add";
    script.code = &addCode;
    g_addScript = &script;
    GameDataSource source;
    source.script = ScriptAt;
    GameData_SetSource(source);

    VMBuffer loopBuffer(loop.code.data(), int32_t(loop.code.size()), true);
    CCode loopCode(-1, 0);
    loopCode.vmBuffer = &loopBuffer;
    loopCode.name = "bench_vm_calls";
    VXObjectBase* self = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    GCRootStack_Push(self);
    for (auto _ : state) {
        RValue result = RValue_Undefined();
        VM_Execute(&loopCode, self, self, result, nullptr, 0, nullptr);
        if (result.val != kExpected) state.SkipWithError("wrong sum");
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
    GCRootStack_PopOne();
    GameData_SetSource(GameDataSource{});
    g_addScript = nullptr;
    script.code = nullptr;  // the script does not own this entry
}

#ifdef BENCH_HAVE_LUA
void BM_CallsLua(benchmark::State& state)
{
    BenchLua_Run(state,
                 "local function add(a, b) return a + b end\n"
                 "local s = 0\n"
                 "for i = 0, 99999 do s = add(s, i) end\n"
                 "return s\n",
                 kExpected, kCalls);
}
#endif

}  // namespace

BENCHMARK(BM_CallsCompiled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallsBytecode)->Unit(benchmark::kMillisecond);
#ifdef BENCH_HAVE_LUA
BENCHMARK(BM_CallsLua)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK_MAIN();
