// Collector pauses and throughput: the frame loop's collection call
// (GC_FrameCollect with the default marking budget) over 100k and 1M live
// structs while 1 percent of them is replaced every frame, for 6,000
// frames, with and without the collector thread; and a full collection of
// the same heaps, the longest pause there is. Reported per call: median,
// 99th percentile and largest pause in microseconds; the frames a pass took
// on average and at most (the longest cycle, counted from the frame after
// the previous pass finished); and the heap's largest size over the run as
// a multiple of the live heap (registered objects over those alive at the
// start: the structs are all alike), over the whole run and after the first
// tenth of it (warm-up), and after warm-up over the objects still reachable
// at the end (a full collection then: a replaced struct that another one
// still points at stays reachable, so the live data outgrows the start's);
// and the full passes (generation 3 and up), the
// frames the longest of them took and the objects a full pass marked on
// average over the live heap (objects made during a pass are not marked);
// the pacer's units of work (GC_State.h) of the call that did the most and
// of the call with the longest processor time, and that call's phase (1: a
// sweep was under way, 2: it finished a pass, 4: it began one), and the
// work a full pass did over what it estimated at its start (the largest);
// and the share of the objects freed that the sweep freed without reading
// them (the collector thread's survey found them clean ahead of it); and
// the median processor time of the calls that found marking under way and
// of those that found a sweep under way (the units are counted so that the
// two take about as long).
// The pauses are wall-clock time; the
// cpu_ figures are the thread's own processor time in the same calls, which
// leaves out the time a loaded machine gives the thread to others.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <ctime>
#include <vector>

#include "script/GC_Barrier.h"
#include "script/GC_Main.h"
#include "script/GC_State.h"
#include "script/Object_Family.h"
#include "script/Object_Table.h"
#include "script/RefArray.h"
#include "script/Script_Hooks.h"
#include "script/VXObjectBase.h"

namespace {

VXObjectBase* NewStruct(double x)
{
    VXObjectBase* s = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    s->AddReal("x", x, VALUE_FLAG_MEMBER);
    s->AddReal("y", -x, VALUE_FLAG_MEMBER);
    return s;
}

// The heap as a loaded game has it: the global object and the container in
// generation 4, and a global array of n structs, each also pointing at
// another one; promoted by full collections as a long-running game's heap
// would be.
struct Heap {
    RefDynamicArrayOfRValue* list = nullptr;
    std::mt19937 random{7};

    explicit Heap(int32_t n)
    {
        GC_SetForcedOn(true);
        GC_SetAllocGeneration(4);
        VXObjectBase* global = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        Variable_SetGlobalObject(global);
        GCContainer_Create();
        GC_SetAllocGeneration(0);
        list = RefDynamicArrayOfRValue::Create();
        RValue listValue = RValue_Undefined();
        listValue.arr = list;
        listValue.kind = VALUE_ARRAY;
        global->AddValue("list", &listValue, VALUE_FLAG_MEMBER);
        list->DecRef();
        for (int32_t i = 0; i < n; ++i) Store(i, NewStruct(i));
        for (int32_t i = 0; i < n; ++i) Link(i);
        for (int i = 0; i < 3; ++i) GC_FullCollect();
    }
    ~Heap()
    {
        GC_StopThread();
        GCObjectTable_FreeAll();
        GC_Reset();
    }

    void Store(int32_t i, VXObjectBase* s)
    {
        RValue v = RValue_Undefined();
        v.obj = s;
        v.kind = VALUE_OBJECT;
        RValue view = RValue_Undefined();
        view.arr = list;
        view.kind = VALUE_ARRAY;
        view.ArraySetElement(&v, nullptr, i);
    }
    void Link(int32_t i)
    {
        VXObjectBase* other = list->ElementAt(int32_t(random() % uint32_t(list->Length())))->obj;
        list->ElementAt(i)->obj->AddObject("next", other, VALUE_FLAG_MEMBER);
    }
    // One percent of the structs replaced (the old ones become garbage)
    // and linked from another struct.
    void Mutate()
    {
        const int32_t n = list->Length();
        for (int32_t k = 0; k < n / 100; ++k) {
            const int32_t i = int32_t(random() % uint32_t(n));
            Store(i, NewStruct(k));
            Link(i);
            Link(int32_t(random() % uint32_t(n)));
        }
    }
};

double ThreadMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void BM_FramePause(benchmark::State& state)
{
    Heap heap(int32_t(state.range(0)));
    GC_SetThreadSwitch(state.range(1) != 0);
    if (state.range(1)) GC_StartThread();
    std::vector<double> pauses, cpu, markCpu, sweepCpu;
    const int64_t framesBefore = GC_GetStats().gcFrame;
    const double live = double(GCObjectTable_Get().count);
    const int64_t unreadBefore = GC_State().freedUnread;
    const int64_t madeBefore = GC_State().allocatedObjects;
    int32_t largestHeap = GCObjectTable_Get().count, largestAfterWarmUp = 0;
    int64_t passesSoFar = framesBefore, framesInPass = 0, longestPass = 0;
    // Full passes (generation 3 or more): the frames each took, from the
    // call that began it to the call that finished it.
    int64_t fullPasses = 0, fullFrames = 0, longestFull = 0, frame = 0, fullMarked = 0;
    bool inFull = false;
    int64_t largestUnits = 0, longestCallUnits = 0;
    double doneOverEstimate = 0;
    double longestCpu = 0;
    int longestCallPhase = 0;
    for (auto _ : state) {
        heap.Mutate();
        const GCCollectorState& before = GC_State();
        const uint32_t passBefore = before.pass;
        const int64_t doneBefore = before.marking || before.sweeping ? before.passDone : 0;
        const bool sweepingBefore = before.sweeping;
        const bool markingBefore = before.marking;
        const double cpuStart = ThreadMicros();
        const auto start = std::chrono::steady_clock::now();
        GC_FrameCollect(-1);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        cpu.push_back(ThreadMicros() - cpuStart);
        if (markingBefore) markCpu.push_back(cpu.back());
        if (sweepingBefore) sweepCpu.push_back(cpu.back());
        state.SetIterationTime(took.count());
        pauses.push_back(took.count() * 1e6);
        {
            const GCCollectorState& after = GC_State();
            const int64_t units = after.pass == passBefore ? after.passDone - doneBefore : after.passDone;
            largestUnits = std::max(largestUnits, units);
            if (cpu.back() > longestCpu) {
                longestCpu = cpu.back();
                longestCallUnits = units;
                longestCallPhase = (sweepingBefore ? 1 : 0) + (after.passFinished ? 2 : 0) + (after.pass != passBefore ? 4 : 0);
            }
        }
        largestHeap = std::max(largestHeap, GCObjectTable_Get().count);
        // Warmed up once the first tenth of the frames has run.
        if (++frame > int64_t(state.max_iterations / 10)) {
            largestAfterWarmUp = std::max(largestAfterWarmUp, GCObjectTable_Get().count);
        }
        const GCCollectorState& gc = GC_State();
        if (gc.collectGeneration >= 3 && (gc.marking || gc.sweeping || gc.passFinished)) {
            if (!inFull) fullFrames = 0;
            inFull = true;
            ++fullFrames;
        }
        if (inFull && gc.passFinished) {
            inFull = false;
            ++fullPasses;
            longestFull = std::max(longestFull, fullFrames);
            fullMarked += gc.generations[gc.collectGeneration].marked;
            doneOverEstimate = std::max(doneOverEstimate, double(gc.passDone) / double(std::max<int64_t>(1, gc.passWork)));
        }
        ++framesInPass;
        // The pass counter of the statistics, without their count of the
        // whole table.
        if (const int64_t passes = GC_State().collectorFrame; passes != passesSoFar) {
            passesSoFar = passes;
            longestPass = std::max(longestPass, framesInPass);
            framesInPass = 0;
        }
    }
    // A pass still under way at the end counts with the frames it has had.
    longestPass = std::max(longestPass, framesInPass);
    const int64_t passes = GC_GetStats().gcFrame - framesBefore;
    const double freed = double(GC_State().allocatedObjects - madeBefore) - (double(GCObjectTable_Get().count) - live);
    state.counters["freed_unread"] = freed > 0 ? double(GC_State().freedUnread - unreadBefore) / freed : 0.0;
    GC_FullCollect();
    const double reachable = double(GCObjectTable_Get().count);
    state.counters["p50_us"] = Percentile(pauses, 0.5);
    state.counters["p99_us"] = Percentile(pauses, 0.99);
    state.counters["max_us"] = Percentile(pauses, 1.0);
    state.counters["cpu_p50_us"] = Percentile(cpu, 0.5);
    state.counters["cpu_p99_us"] = Percentile(cpu, 0.99);
    state.counters["cpu_max_us"] = Percentile(cpu, 1.0);
    state.counters["mark_cpu_p50_us"] = markCpu.empty() ? 0.0 : Percentile(markCpu, 0.5);
    state.counters["sweep_cpu_p50_us"] = sweepCpu.empty() ? 0.0 : Percentile(sweepCpu, 0.5);
    state.counters["frames_per_pass"] = passes > 0 ? double(pauses.size()) / double(passes) : 0.0;
    state.counters["longest_pass_frames"] = double(longestPass);
    state.counters["heap_over_live"] = live > 0 ? double(largestHeap) / live : 0.0;
    state.counters["heap_over_live_warm"] = live > 0 ? double(largestAfterWarmUp) / live : 0.0;
    state.counters["heap_over_reachable_warm"] = reachable > 0 ? double(largestAfterWarmUp) / reachable : 0.0;
    state.counters["full_passes"] = double(fullPasses);
    state.counters["full_marked_over_live"] = fullPasses > 0 && live > 0 ? double(fullMarked) / double(fullPasses) / live : 0.0;
    state.counters["largest_call_units"] = double(largestUnits);
    state.counters["full_done_over_estimate"] = doneOverEstimate;
    state.counters["longest_call_units"] = double(longestCallUnits);
    state.counters["longest_call_phase"] = double(longestCallPhase);
    state.counters["longest_full_frames"] = double(std::max(longestFull, inFull ? fullFrames : int64_t(0)));
    GC_SetThreadSwitch(true);
}
BENCHMARK(BM_FramePause)
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->ArgNames({"live", "thread"})
    ->Iterations(6000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Allocation no frame budget can pay, at the collection calls of 100
// frames: 0, a step that makes range(1) structs and drops them; 1, a tenth
// of the live structs replaced every frame (100k and 1M live); 2, an array of range(1) structs
// built over the frames (all of it live); 3, the whole list dropped at once
// and built anew. Reported: the largest heap after a call over the live
// data the collector found then (the bound: the heap goal), and over the
// reachable objects counted at the end, and the 99th percentile and largest
// pause.
void BM_BadInput(benchmark::State& state)
{
    Heap heap(int32_t(state.range(0)));
    const int64_t made = state.range(1);
    const int scenario = int(state.range(2));
    const int frames = 100;
    double overFound = 0;
    std::vector<double> pauses;
    int32_t largestHeap = 0;
    RefDynamicArrayOfRValue* built = nullptr;
    for (auto _ : state) {
        for (int frame = 0; frame < frames; ++frame) {
            const int32_t n = heap.list->Length();
            if (scenario == 0 && frame == 0) {
                for (int64_t k = 0; k < made; ++k) NewStruct(double(k));
            } else if (scenario == 1) {
                for (int32_t k = 0; k < n / 10; ++k) heap.Store(int32_t(heap.random() % uint32_t(n)), NewStruct(k));
            } else if (scenario == 2) {
                if (!built) {
                    built = RefDynamicArrayOfRValue::Create();
                    RValue v = RValue_Undefined();
                    v.arr = built;
                    v.kind = VALUE_ARRAY;
                    Variable_GlobalObject()->AddValue("built", &v, VALUE_FLAG_MEMBER);
                    built->DecRef();
                }
                RValue view = RValue_Undefined();
                view.arr = built;
                view.kind = VALUE_ARRAY;
                const int64_t from = made * frame / frames, to = made * (frame + 1) / frames;
                for (int64_t k = from; k < to; ++k) {
                    RValue v = RValue_Undefined();
                    v.obj = NewStruct(double(k));
                    v.kind = VALUE_OBJECT;
                    view.ArraySetElement(&v, nullptr, int32_t(k));
                }
            } else if (scenario == 3 && frame == 0) {
                for (int32_t k = 0; k < n; ++k) heap.Store(k, NewStruct(k));
            }
            const auto start = std::chrono::steady_clock::now();
            GC_FrameCollect(-1);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            pauses.push_back(took.count() * 1e6);
            const GCCollectorState& gc = GC_State();
            const int32_t count = GCObjectTable_Get().count;
            largestHeap = std::max(largestHeap, count);
            if (gc.liveObjects > 0) overFound = std::max(overFound, double(count) / double(gc.liveObjects));
        }
    }
    GC_FullCollect();
    state.counters["heap_over_found_live"] = overFound;
    state.counters["heap_over_reachable"] = double(largestHeap) / double(GCObjectTable_Get().count);
    state.counters["p99_us"] = Percentile(pauses, 0.99);
    state.counters["max_us"] = Percentile(pauses, 1.0);
}
BENCHMARK(BM_BadInput)
    ->Args({100000, 1000000, 0})
    ->Args({100000, 0, 1})
    ->Args({1000000, 0, 1})
    ->Args({100000, 2000000, 2})
    ->Args({1000000, 0, 3})
    ->ArgNames({"live", "made", "scenario"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_FullCollect(benchmark::State& state)
{
    Heap heap(int32_t(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        heap.Mutate();
        state.ResumeTiming();
        GC_FullCollect();
    }
}
BENCHMARK(BM_FullCollect)->Arg(100000)->Arg(1000000)->ArgNames({"live"})->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
