// The collector's entry points: the frame loop's collection calls, full
// collections, the collector thread, the switches and figures that the
// collector builtins reach, and teardown. How the collector works, and the
// invariants it relies on, are described at the top of GC_Main.cpp.
//
// Main thread only, except where a function says otherwise.
#pragma once
#include <cstdint>
#include <vector>

class VXObjectBase;

// The per-frame collection: -1 goes on with (or starts) a pass of the
// generation the collector chose, within the marking budget; 0 to 4 start a
// fresh pass of that generation and finish it in this call. Does nothing
// while the collector is disabled and no collection was requested.
void GC_FrameCollect(int generation);
// A full collection: with the collector enabled for its duration, a pass of
// generation 4, then the collector thread's work is waited for and
// completed. Nothing when running headless (unless forced on).
void GC_FullCollect();
// The shutdown code's name for GC_FullCollect.
void GC_CollectAll();
// One call of a pass of generation g (the pass's frame number, forced: no
// clock). True when this call finished the pass.
bool GC_MarkAndSweep(int generation, int64_t frame, bool forced);
// Drops a pass under way without sweeping (its marks are forgotten).
void GC_AbandonPass();
// Frees, here and now, objects that have already left the object table and
// had BeforeDestroy run (the sweep without the thread, and teardown): every
// object's contents are released first, with the releases that touch other
// objects (array counts, value-owned native objects) held back until all of
// them are destroyed, and arrays deleted last; so the objects may refer to
// each other in any way. Empties the vector.
void GCFree_DestroyNow(std::vector<VXObjectBase*>* objects);

// The collector thread ("GC Thread"), which destroys swept objects in the
// background when the thread switch is on. Started once, when the game data
// starts loading; stopping waits for its batch and completes it.
void GC_StartThread();
void GC_StopThread();
// Waits for the batch in flight (if any), then hands the thread's output
// back: plain objects to their pools, deferred releases, cells and arrays.
void GC_CompleteThreadWork();
// The thread switch ("MultithreadGCOn" / "MultithreadGCOff"); it takes
// effect at the next sweep and only while the thread runs.
void GC_SetThreadSwitch(bool on);
bool GC_ThreadSwitch();

// Deletes objects waiting on the deferred-deletion lists (the pools of
// freed plain objects) within the budget (microseconds); returns the budget
// left.
int64_t GC_TrimDeferredDeletes(int64_t budgetMicros);

// The builtins' switches: gc_collect (request: the next call starts a fresh
// pass of generation 3 and finishes it), gc_enable / gc_is_enabled, the
// marking budget in microseconds (negative values become 0).
void GC_RequestCollect();
void GC_SetEnabled(bool enabled);
bool GC_IsEnabled();
void GC_SetTargetFrameTime(int64_t micros);
int64_t GC_GetTargetFrameTime();

// The heap goal: passes are paced by allocation so that the heap (objects
// and value cells) stays below this multiple of the live data the last
// full pass found; a full pass begins a quarter of the way there. 2 by default; values
// outside [1.1, 100] restore the default.
void GC_SetHeapGoal(double multiple);
double GC_GetHeapGoal();

// Running headless: the command line's -headless switches the collector
// off (gc_enable may switch it on again), and full collections do nothing.
// Forced on, it collects anyway (tests, and processes started with
// RUNNER_GC_FORCE_ON=1 in the environment).
void GC_ApplyHeadless(bool headless);
void GC_SetForcedOn(bool on);

// The figures of gc_get_stats. The marked, freed and traversal figures are
// those of the last collected generation, and 0 unless the latest call
// finished a pass.
struct GCStats {
    int64_t objectsTouched = 0;
    int64_t objectsCollected = 0;
    int64_t traversalTime = 0;
    int64_t collectionTime = 0;
    int64_t gcFrame = 0;
    int32_t generationCollected = 0;
    int32_t numGenerations = 0;
    int32_t numObjectsInGeneration[5] = {};
};
GCStats GC_GetStats();
// The generation the next pass collects.
int GC_NextGeneration();

// Extra roots rebuilt at every call while a room is current (the runner's
// stand-by instances): the builder appends them; null removes it.
void GC_SetRootListBuilder(void (*builder)(std::vector<VXObjectBase*>* roots));

// Shutdown: GC_Reset completes the thread's work and resets the pass
// counters, remembered sets and generation records (index ranges too, so
// it belongs after the object table is emptied); GC_Shutdown completes the
// thread's work and forgets the global object and the object container
// (their objects go with the object table).
void GC_Reset();
void GC_Shutdown();
