// Local-variable stores of the interpreter: 10^6 "pop.v.v local.<id>"
// words through the fast path the code conversion installs for them
// (VM_DoPopLocalFast) against the general assignment handler (VM_Pop) on
// the same word, in the same run. Each store writes a real into a local
// that holds one (the common case: a loop counter), from a value slot on
// the VM stack. Items per second counts stores.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "debug/VM_Exec.h"
#include "script/GC_Barrier.h"
#include "script/VM_Opcodes.h"
#include "script/VXObjectBase.h"

namespace {

constexpr int64_t kStores = 1000000;
constexpr int32_t kLocal = 100003;
// pop.v.v local.<id>: opcode 0x45, types variable/variable, scope -7.
constexpr uint32_t kWord = 0x45550000u | 0xFFF9u;
constexpr uint32_t kOperand = 0xA0000000u | uint32_t(kLocal);

void Stores(benchmark::State& state, VMHandler handler)
{
    VMActivation a;
    a.locals = VXObjectBase_Alloc(16, VALUE_UNSET, OBJECT_KIND_STRUCT, true);
    GCRootStack_Push(a.locals);
    alignas(16) uint8_t stack[64] = {};
    uint8_t operand[4];
    std::memcpy(operand, &kOperand, 4);
    for (auto _ : state) {
        for (int64_t i = 0; i < kStores; ++i) {
            RValue value;
            value.InitReal(double(i));
            value.flags = 0;
            VMStack_Write(stack + 16, value);
            uint8_t* top = handler(kWord, stack + 16, operand, &a);
            benchmark::DoNotOptimize(top);
        }
    }
    state.SetItemsProcessed(state.iterations() * kStores);
    GCRootStack_PopOne();
    a.locals->FreeObject(false);
}

void BM_LocalStoreFast(benchmark::State& state) { Stores(state, VM_DoPopLocalFast); }
void BM_LocalStoreGeneral(benchmark::State& state) { Stores(state, VM_Pop); }

}  // namespace

// The general handler is the anchor: the fast path's goal is at most 0.6
// of its time per store.
BENCHMARK(BM_LocalStoreGeneral)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalStoreFast)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
