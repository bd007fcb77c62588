// Member access by variable id, the hottest calls of compiled code: reads
// and writes of a struct member held in a slot array and in a member map,
// a read that finds the member on the prototype, compiled code's plain
// store, and an indexed element write.
#include <benchmark/benchmark.h>

#include "script/Object_Table.h"
#include "script/RefArray.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Access.h"

namespace {

constexpr int32_t kSlotCount = 16;
constexpr int32_t kId = kFirstVariableId + 7;

// A struct with kSlotCount members, in a slot array or in its member map.
VXObjectBase* MakeStruct(bool withSlots)
{
    VXObjectBase* o = VXObjectBase_Alloc(withSlots ? kSlotCount : 0, VALUE_UNSET, OBJECT_KIND_STRUCT, withSlots);
    for (int32_t i = 0; i < kSlotCount; ++i) {
        RValue v = RValue_Undefined();
        v.InitReal(i);
        Variable_SetMember(o, kFirstVariableId + i, kNoArrayIndex, &v);
    }
    return o;
}

void BM_GetMember(benchmark::State& state)
{
    VXObjectBase* o = MakeStruct(state.range(0) != 0);
    RValue out = RValue_Undefined();
    for (auto _ : state) {
        Variable_GetMember(o, kId, kNoArrayIndex, &out, false, false);
        benchmark::DoNotOptimize(out.val);
    }
    GCObjectTable_FreeAll();
}
BENCHMARK(BM_GetMember)->ArgName("slots")->Arg(1)->Arg(0);

void BM_SetMember(benchmark::State& state)
{
    VXObjectBase* o = MakeStruct(state.range(0) != 0);
    RValue v = RValue_Undefined();
    double d = 0;
    for (auto _ : state) {
        v.InitReal(d += 1);
        Variable_SetMember(o, kId, kNoArrayIndex, &v);
    }
    benchmark::DoNotOptimize(o->FindSlot(kId)->val);
    GCObjectTable_FreeAll();
}
BENCHMARK(BM_SetMember)->ArgName("slots")->Arg(1)->Arg(0);

void BM_GetMember_FromPrototype(benchmark::State& state)
{
    VXObjectBase* proto = MakeStruct(false);
    VXObjectBase* o = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    o->prototype = proto;
    RValue out = RValue_Undefined();
    for (auto _ : state) {
        Variable_GetMember(o, kId, kNoArrayIndex, &out, false, false);
        benchmark::DoNotOptimize(out.val);
    }
    GCObjectTable_FreeAll();
}
BENCHMARK(BM_GetMember_FromPrototype);

// Compiled code's own access: the virtual slot-for-read, and the store.
void BM_SlotForRead(benchmark::State& state)
{
    VXObjectBase* o = MakeStruct(state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(o->GetSlotForRead(kId)->val);
    GCObjectTable_FreeAll();
}
BENCHMARK(BM_SlotForRead)->ArgName("slots")->Arg(1)->Arg(0);

void BM_StoreMember(benchmark::State& state)
{
    VXObjectBase* o = MakeStruct(state.range(0) != 0);
    RValue v = RValue_Undefined();
    double d = 0;
    for (auto _ : state) {
        v.InitReal(d += 1);
        Variable_StoreMember(o, kId, &v);
    }
    GCObjectTable_FreeAll();
}
BENCHMARK(BM_StoreMember)->ArgName("slots")->Arg(1)->Arg(0);

// A member array element, read and written through the member.
void BM_IndexedElement(benchmark::State& state)
{
    VXObjectBase* o = MakeStruct(true);
    RValue v = RValue_Undefined();
    v.InitReal(1);
    Variable_SetMember(o, kId, 63, &v);
    RValue out = RValue_Undefined();
    int32_t i = 0;
    for (auto _ : state) {
        Variable_SetMember(o, kId, i, &v);
        Variable_GetMember(o, kId, i, &out, false, false);
        benchmark::DoNotOptimize(out.val);
        i = (i + 1) & 63;
    }
    GCObjectTable_FreeAll();
}
BENCHMARK(BM_IndexedElement);

}  // namespace

BENCHMARK_MAIN();
