// Sequence objects' script members read and written from compiled code.
//
// Head: 1,000 reads of a live sequence instance's "headPosition" (a native
// member: its accessor on the class's prototype), against 1,000 reads of a
// plain member of a script struct (the member-access benchmark's anchor),
// both through Compiled_GetMember and timed one after the other in each
// iteration; the counter "ratio" compares them. Goal: at most 1.5x.
//
// Keyframes: a track's "keyframes" member assigned an array of 1,000
// graphic keyframes (every element checked, then stored with its write
// barrier); the counter "ns_per_keyframe" reports the time of one.
#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

#include "script/Compiled_Api.h"
#include "script/Object_Table.h"
#include "script/RefArray.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Access.h"
#include "script/Variable_Names.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Tracks.h"

namespace {

constexpr int kReads = 1000;
constexpr int kKeyframes = 1000;

CompiledVariable v_headPosition{"headPosition"};
CompiledVariable v_plain{"plain"};
CompiledVariable v_keyframes{"keyframes"};

// The thread's own processor time: the two sides are compared under the
// same load however busy the machine is.
double Now()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

ScriptVar ObjectVar(VXObjectBase* o)
{
    RValue v = RValue_Undefined();
    v.obj = o, v.flags = 0, v.kind = VALUE_OBJECT;
    return ScriptVar(v);
}

void BM_HeadPositionRead(benchmark::State& state)
{
    auto* instance = new CSequenceInstance();
    SequenceInstance_Add(instance);
    instance->headPosition = 12.5f;
    v_headPosition.ref.id = Variable_Instance_Find("headPosition");
    // A script struct with a handful of members, "plain" among them.
    VXObjectBase* plain = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    for (const char* name : {"a", "b", "plain", "c", "d"}) {
        RValue v = RValue_Undefined();
        v.InitReal(12.5);
        Variable_SetMember(plain, Variable_Instance_FindOrAdd(name), kNoArrayIndex, &v);
    }
    v_plain.ref.id = Variable_Instance_Find("plain");
    const ScriptVar head = ObjectVar(instance), member = ObjectVar(plain);
    double native = 0, anchor = 0, sum = 0;
    for (auto _ : state) {
        const double t0 = Now();
        for (int i = 0; i < kReads; ++i) sum += Compiled_GetMember(head, v_headPosition).Real();
        const double t1 = Now();
        for (int i = 0; i < kReads; ++i) sum += Compiled_GetMember(member, v_plain).Real();
        const double t2 = Now();
        native += t1 - t0, anchor += t2 - t1;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["ratio"] = anchor > 0 ? native / anchor : 0;
    state.counters["head_ns"] = native * 1e9 / (double(state.iterations()) * kReads);
    state.counters["plain_ns"] = anchor * 1e9 / (double(state.iterations()) * kReads);
    GCObjectTable_FreeAll();
}
BENCHMARK(BM_HeadPositionRead)->MinTime(1.0);

void BM_KeyframesAssign(benchmark::State& state)
{
    CSequenceBaseTrack* track = SequenceTrack_New(kSeqTrackGraphic);
    v_keyframes.ref.id = Variable_Instance_Find("keyframes");
    auto* sequence = new CSequence();
    Sequence_Add(sequence);
    sequence->AddTrack(track);
    ScriptVar list = ScriptVar::NewArray();
    RefDynamicArrayOfRValue* array = list.Value().arr;
    RefArray_SetLength(array, kKeyframes);
    for (int i = 0; i < kKeyframes; ++i) {
        auto* k = new CKeyframe(kSeqTrackGraphic);
        k->frame = float(i);
        RValue* e = array->ElementAt(i);
        e->obj = k, e->flags = 0, e->kind = VALUE_OBJECT;
    }
    const ScriptVar target = ObjectVar(track);
    double seconds = 0;
    for (auto _ : state) {
        const double t0 = Now();
        Compiled_SetMember(target, v_keyframes, list);
        const double t1 = Now();
        seconds += t1 - t0;
    }
    if (track->keyframeStore->count != kKeyframes) state.SkipWithError("the keyframes were not stored");
    state.counters["ns_per_keyframe"] = seconds * 1e9 / (double(state.iterations()) * kKeyframes);
    GCObjectTable_FreeAll();
}
BENCHMARK(BM_KeyframesAssign)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
