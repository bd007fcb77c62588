// The collector's own state and the functions its files share (GC_Main,
// GC_Barrier, GC_Mark, GC_Sweep, GC_Free, GC_Thread, GC_Verify). Not for other modules: they use
// GC_Barrier.h and GC_Main.h.
//
// Everything here is main-thread state; the collector thread's handshake
// lives in GC_Thread.cpp.
#pragma once
#include <cstdint>
#include <vector>

#include "script/GC_Barrier.h"
#include "script/VXObjectBase.h"

// A marking-queue entry. Values are marked when they are queued
// (GC_MarkValue), so every entry is an object; a null object is an entry
// whose object was forgotten while queued.
struct GCQueueEntry {
    VXObjectBase* object;
    bool force;
};

struct GCCollectorState {
    // Switches and requests.
    bool enabled = true;
    bool request = false;
    bool forcedOn = false;        // collect even when running headless
    bool collecting = false;      // inside GC_FrameCollect (no re-entry)

    // The pass.
    uint32_t pass = 1;
    bool marking = false;
    int collectGeneration = 0;
    int markGenerationLimit = kGCGenerations;
    GCSweepRange sweep;
    std::vector<uint32_t> markBits;  // one bit per object-table index
    std::vector<GCQueueEntry> queue;
    size_t queuePosition = 0;
    int32_t markedCount = 0;

    // Pacing and statistics.
    int64_t budget = 100;         // microseconds of marking per call
    double smoothedWork = 0.0;
    int32_t previousObjectCount = -1;
    int nextGeneration = 0;
    int lastCollectedGeneration = 0;
    int64_t collectorFrame = 0;
    bool passFinished = false;

    int allocGeneration = 0;
    std::vector<VXObjectBase*> rootStack;
    std::vector<VXObjectBase*> rootList;  // extra roots, rebuilt at each call
    void (*rootListBuilder)(std::vector<VXObjectBase*>* roots) = nullptr;
    GCGeneration generations[kGCGenerations];

    bool verifyEachCall = false;
};

GCCollectorState& GC_State();

// True when the object's table index has its mark bit set.
bool GCMark_IsMarkedIndex(int32_t index);
// Queues the roots whose generation the pass collects: the global object,
// the object container, the root stack and the root list.
void GCMark_QueueRoots(int generation);
// Processes the queue. Unforced, the clock is read every 32 entries once
// minWork entries were processed and the call returns false at the
// deadline (the pass goes on at the next call). True when the queue is
// empty.
bool GCMark_Drain(bool forced, int64_t deadline, int64_t minWork);
// Empties the queue, clearing the queued flag of what it still holds.
void GCMark_ClearQueue();

// Sweep, one call: runs the dispose hooks, keeps what they may use, frees
// every unmarked object of generation <= g in the sweep range, ages the
// remembered sets and promotes. Returns the number of objects freed.
int32_t GCSweep_Run(int generation, bool threadActive);

// What destroying a batch of objects leaves for the main thread: deferred
// releases, and per kind a chain (through poolNext) of plain objects whose
// pool takes them back.
struct GCFreeOutput {
    struct Chain {
        VXObjectBase* head = nullptr;
        VXObjectBase* tail = nullptr;
        int32_t count = 0;
    };
    GCDeferList defer;
    Chain returned[OBJECT_KIND_COUNT];
};
// Destroys objects that have left the object table (BeforeDestroy already
// run), on either thread: each releases its contents with the defer list
// (DestroyOnGCThread); subclasses delete themselves, arrays wait on the
// defer list, plain objects of pooled kinds join `out->returned`, other
// plain objects are deleted. Empties the vector.
void GCFree_DestroyBatch(std::vector<VXObjectBase*>* objects, GCFreeOutput* out);
// Main thread: the deferred releases (GCDeferList_Complete), then the
// returned objects to their pools. Leaves the output empty.
void GCFree_Complete(GCFreeOutput* out);
// GCFree_DestroyNow (GC_Main.h) does both here and now.

// Thread side (GC_Thread.cpp).
bool GCThread_Active();
void GCThread_LatchActive();
bool GCThread_HasWork();
void GCThread_WaitIdle();
void GCThread_Submit(std::vector<VXObjectBase*>* objects);
void GCThread_PublishFrameRate(double fps);
int64_t GCThread_CollectionTime();
