// The collector's own state and the functions its files share (GC_Main,
// GC_Barrier, GC_Mark, GC_Sweep, GC_Free, GC_Thread, GC_Verify). Not for other modules: they use
// GC_Barrier.h and GC_Main.h.
//
// Everything here is main-thread state; the collector thread's handshake
// lives in GC_Thread.cpp.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/GC_Barrier.h"
#include "script/VXObjectBase.h"

class RefDynamicArrayOfRValue;

// A marking-queue entry. Values are marked when they are queued
// (GC_MarkValue), so every entry is an object; a null object is an entry
// whose object was forgotten while queued. An array entry with `from` above
// 0 goes on scanning the elements of an array already marked from that
// element; a card entry scans the cards of an old array that may hold
// objects the pass collects (OBJECT_FLAG_CARDS_QUEUED). Both kinds keep
// their object flagged while queued, so forgetting it finds the entry.
struct GCQueueEntry {
    VXObjectBase* object;
    int32_t from = 0;
    bool force = false;
    bool cards = false;
};

// The marking queue: entries in fixed chunks that are kept for reuse, so
// that pushing never moves what the queue holds nor, once the queue has
// been as long before, allocates (an allocation can stall a call).
class GCMarkQueue {
public:
    static constexpr size_t kChunk = 4096;

    GCMarkQueue() = default;
    GCMarkQueue(const GCMarkQueue&) = delete;
    GCMarkQueue& operator=(const GCMarkQueue&) = delete;
    ~GCMarkQueue();

    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    GCQueueEntry& operator[](size_t i)
    {
        const size_t j = m_head + i;
        return m_chunks[j / kChunk][j % kChunk];
    }
    const GCQueueEntry& operator[](size_t i) const
    {
        const size_t j = m_head + i;
        return m_chunks[j / kChunk][j % kChunk];
    }
    void push_back(const GCQueueEntry& entry);
    // Drops the first n entries.
    void DropFront(size_t n);
    void clear() { DropFront(m_count); }

private:
    std::vector<GCQueueEntry*> m_chunks;
    std::vector<GCQueueEntry*> m_spare;
    size_t m_head = 0;
    size_t m_count = 0;
};

// A remembered set taken out of use while it is walked in slices: entries
// are never moved or removed while frozen (an object that goes has its value
// cleared and its key listed in `gone`), so a walk by entry index sees every
// entry once. `target` is the set it is merged into afterwards.
struct GCFrozenSet {
    GCRememberedSet set{16};
    std::vector<VXObjectBase*> gone;
    int32_t cursor = 0;
    int target = 0;
};

// Freeing an object counts as this many units when the collector thread
// destroys it (the main thread only takes it out of the table), and as
// kGCFreeHereUnits when the sweep destroys it itself (its members and their
// cells released, the pool): destroying costs more than twice what marking
// an object does, and a sweep counted at the thread's rate made its calls
// two to three times as long as the marking calls of the same pass.
constexpr int64_t kGCFreeUnits = 4;
constexpr int64_t kGCFreeHereUnits = 11;
// An object the sweep frees without reading it (the thread's survey found
// it clean) costs the main thread only the table's bookkeeping.
constexpr int64_t kGCFreeUnreadUnits = 1;

// A call spends its budget; work beyond it that keeps a full pass on its
// course (a share of its work at every call) may stretch a smaller budget up
// to this (microseconds). The assist, what allocation owes, is not capped.
constexpr int64_t kGCLongestCall = 800;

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
    // The generation of the object at each table index (kGCNoGeneration for
    // an empty entry), so the sweep passes over old objects without reading
    // them.
    std::vector<uint8_t> indexGeneration;
    GCMarkQueue queue;
    size_t queuePosition = 0;
    int32_t markedCount = 0;

    // The sweep of the pass, in slices once marking is complete: the
    // entries [sweepCursor, sweep.end) are still to be examined; survivors
    // already examined sit densely from sweep.start up to sweepNext. While
    // it lasts the sweep range stays reserved (no new object is given an
    // index in it), and objects not yet examined that the sweep will
    // promote count as promoted already (GCSweep_EffectiveGeneration).
    bool sweeping = false;
    int32_t passStart = 0;        // the sweep range the pass marked (the
    int32_t passEnd = 0;          // reserved range may have grown since)
    bool disposeScanned = false;
    int32_t disposeCursor = 0;
    int32_t sweepCursor = 0;
    int32_t sweepNext = 0;
    bool promoting = false;       // the pass's survivors below g - 1 move up one
    // After a promoting sweep has walked its range, the objects above it
    // (those made while the pass ran) slide down into the room it left,
    // from tailCursor up to tailEnd, so the table does not creep upwards
    // by what every pass made.
    int32_t tailCursor = 0;
    int32_t tailEnd = 0;
    bool sliding = false;         // the slide has begun (GC_TakeCompactedIndex)
    int32_t newLow[kGCGenerations] = {};   // ranges the sweep gives generations 0..g
    int32_t newHigh[kGCGenerations] = {};
    std::vector<VXObjectBase*> swept;       // left the table, not destroyed yet
    // Garbage arrays emptied but not deleted: garbage not yet destroyed may
    // still count them.
    std::vector<RefDynamicArrayOfRValue*> heldArrays;
    // A full pass ended with its last batch still on the collector thread:
    // the live cells it noted count that batch's cells, taken off when its
    // output is completed.
    bool liveCellsInFlight = false;
    // Objects the sweeps have freed without reading them (the survey found
    // them clean), since the process started.
    int64_t freedUnread = 0;
    int64_t passFreedUnread = 0;  // by the sweep under way
    // The share of what the last sweep freed that it freed unread: a pass
    // expects as much when it estimates its work.
    double unreadShare = 0;

    // Remembered sets walked in slices: the pass's own set while marking
    // (its roots), and sets waiting to be merged into another while the
    // sweep runs.
    GCFrozenSet rootSet;
    bool rootSetFrozen = false;
    std::vector<GCFrozenSet> merges;
    // The set that aging the remembered sets will merge into, made and
    // written through a share at each marking call of a promoting pass, so
    // that the sweep's first calls do not take its page faults
    // (GCSweep_PrepareMergeRoom). Empty while unused.
    GCRememberedSet mergeRoom{16};
    int64_t mergeRoomReady = 0;  // bytes of its entry array written so far

    // Old large arrays whose cards record younger objects
    // (OBJECT_FLAG_CARDED).
    std::vector<RefDynamicArrayOfRValue*> cardArrays;

    // Pacing and statistics. The budget is what every call may spend; the
    // work a pass owes beyond it is paid in proportion to what the program
    // allocated since the previous call (objects and value cells), at the
    // rate that finishes the pass before the heap reaches its goal, however
    // long that takes (the assist).
    int64_t budget = 100;         // microseconds of marking per call
    int64_t longestCall = kGCLongestCall;  // the cap on work beyond the assist
    bool assist = true;           // off: the assist is capped too (tests show what it bounds)
    double heapGoal = 2.0;        // the heap's ceiling, a multiple of the live data
    int64_t liveObjects = -1;     // after the last full pass (-1: none yet)
    int64_t liveCells = 0;
    int64_t allocatedObjects = 0; // made since the process started
    int64_t paidObjects = 0;      // what the calls so far have paid for
    int64_t paidCells = 0;
    int64_t passWork = 0;         // the pass's estimated work (queue entries and swept entries)
    int64_t freeUnits = kGCFreeUnits;  // what freeing an object counts in this pass
    int64_t passDone = 0;         // and what it has done so far
    // What the pass under way may let the program allocate (objects, value
    // cells) before it is done, set when it begins (GC_Main.cpp, PassRoom),
    // and the allocation counts then.
    double passRoomObjects = 0;
    double passRoomCells = 0;
    int64_t passAllocatedAtStart = 0;
    int32_t passObjectsAtStart = 0;
    int64_t passCellsAtStart = 0;  // value cells allocated when the pass began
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

constexpr uint8_t kGCNoGeneration = 0xFF;

// An object's record spans up to three cache lines (records are 16-byte
// aligned, not line aligned), and the collector's reads of one wait on
// memory: it fetches the whole record of an object it will mark or free a
// little ahead, and only the line or two of the generation and table index
// of one it will promote or move.
inline void GC_FetchRecord(const VXObjectBase* object)
{
    const char* p = reinterpret_cast<const char*>(object);
    __builtin_prefetch(p, 1);
    __builtin_prefetch(p + 64, 1);
    // The last field the collector reads of a record.
    __builtin_prefetch(reinterpret_cast<const char*>(&object->tableIndex) + sizeof(int32_t) - 1, 1);
}
inline void GC_FetchPlace(const VXObjectBase* object)
{
    __builtin_prefetch(&object->generation, 1);
    __builtin_prefetch(reinterpret_cast<const char*>(&object->tableIndex) + sizeof(int32_t) - 1, 1);
}

inline void GC_SetIndexGeneration(GCCollectorState& s, int32_t index, int generation)
{
    if (index < 0) return;
    if (size_t(index) >= s.indexGeneration.size()) s.indexGeneration.resize(size_t(index) * 2 + 64, kGCNoGeneration);
    s.indexGeneration[size_t(index)] = uint8_t(generation);
}

// A full pass (generation 3 or more) owes at least this share of its
// estimated work at every call (it ends within this many calls when the
// longest call allows).
constexpr int64_t kGCFullPassCalls = 56;
// Marking one queue entry counts as this many units of work: an entry
// reads an object and its members from anywhere in memory, and costs about
// three times what the sweep does per unit (so that a call's units take
// about the same time in either).
constexpr int64_t kGCMarkUnits = 3;
// Sweeping this many table entries counts as one unit of work.
constexpr int64_t kGCSweepEntriesPerUnit = 8;
// Moving an object down the table (a compacting sweep's survivor, or what
// was made above its range meanwhile) counts as this many units, a third of
// a marked entry: each is a write to a record anywhere in memory, which the
// sweep waits on as marking waits on each of an entry's reads. (Counted as
// a quarter of a unit, the sweep's calls took 1.4 to 1.7 times as long as
// the marking calls of the same pass and set its longest pauses.)
constexpr int64_t kGCMoveUnits = 1;

// What one unforced collection call may and must do. It stops at its
// deadline once it has done minWork units, and at hardDeadline (the longest
// call) once it has done mustWork: the assist, what the program's
// allocation since the previous call owes, is paid whatever the time, so
// that a pass ends before the heap reaches its ceiling however fast the
// program allocates. Forced, nothing stops it.
struct GCCallLimits {
    bool forced = false;
    int64_t deadline = 0;
    int64_t hardDeadline = 0;
    int64_t minWork = 0;
    int64_t mustWork = 0;

    bool Stop(int64_t now, int64_t work) const
    {
        return !forced && ((work >= minWork && now >= deadline) || (work >= mustWork && now >= hardDeadline));
    }
    // True while the call may not stop whatever the time.
    bool Owing(int64_t work) const { return forced || work < mustWork; }
    // The same limits for what is left after `done` units.
    GCCallLimits After(int64_t done) const
    {
        GCCallLimits rest = *this;
        rest.minWork = std::max<int64_t>(0, minWork - done);
        rest.mustWork = std::max<int64_t>(0, mustWork - done);
        return rest;
    }
    static GCCallLimits Forced()
    {
        GCCallLimits limits;
        limits.forced = true;
        return limits;
    }
};

// The generation an object has for the remembered sets: while the sweep of
// a promoting pass runs, an object it has not reached yet and will promote
// counts as promoted (the sets were aged when the sweep began).
inline int GCSweep_EffectiveGeneration(const GCCollectorState& s, const VXObjectBase* object)
{
    int generation = object->generation;
    if (s.sweeping && s.promoting && generation < s.collectGeneration - 1 && object->tableIndex >= s.sweepCursor &&
        object->tableIndex < s.sweep.end) {
        ++generation;
    }
    return generation;
}

// True when the object's table index has its mark bit set.
bool GCMark_IsMarkedIndex(int32_t index);
// Queues the roots whose generation the pass collects: the global object,
// the object container, the root stack and the root list.
void GCMark_QueueRoots(int generation);
// The start of a pass of generation g: its remembered set is frozen to be
// walked as roots, and the old arrays whose cards may hold objects of
// generation below g are queued for a scan of those cards.
void GCMark_StartRoots(int generation);
// Processes the queue, feeding it from the frozen remembered set. Unforced,
// the clock is read every 32 entries (and after every slice of an array);
// the call returns false when the limits say stop (the pass goes on at the
// next call). True when the queue and the frozen set are done. The work
// done (entries processed, kGCMarkUnits each) is added to the pass's count
// (GCCollectorState::passDone).
bool GCMark_Drain(const GCCallLimits& limits);
// Empties the queue, clearing the queued flags of what it still holds, and
// gives the frozen remembered set back.
void GCMark_ClearQueue();
// Gives the pass's frozen remembered set back to its generation (to be
// merged in slices by the sweep).
void GCMark_ThawRoots();

// The generation the pass after a finished pass of generation g collects,
// from g's record (the thresholds and ratios at the top of GC_Main.cpp);
// never 4. A promotion past 3 renews generation 3's baseline instead.
int GC_ChooseNextGeneration(GCCollectorState& s, int g);
// Shrinks the remembered set of every generation below the next one that
// holds more than 16 entries' room and is less than a sixteenth full.
void GC_ShrinkYoungerSets(GCCollectorState& s);

// The dispose hooks of a pass, in slices between marking and sweeping:
// runs the "@@Dispose@@" method of each unmarked object of generation <= g
// that has never run it, and queues the object so marking keeps what it may
// use. True when the sweep range has been walked.
bool GCSweep_RunDisposeHooks(int generation, bool forced, int64_t deadline);
// The sweep, in slices: the first call ages the remembered sets; each call
// frees unmarked objects of generation <= g, promotes and slides survivors
// down and merges frozen sets, until the deadline (forced: to the end).
// True when the pass's sweep is complete; the freed count goes into the
// generation's record. Unforced, a call stops when the limits say so, its
// work counted in units (kGCSweepEntriesPerUnit entries, or one object
// freed, GCCollectorState::freeUnits); the work goes into passDone. While
// the assist is unpaid, the end of the sweep waits for the collector thread
// to take its last batch (not to finish it).
void GCSweep_Begin(int generation);
bool GCSweep_Step(const GCCallLimits& limits);
// At each marking call of a pass whose sweep will age the remembered sets
// into a set larger than the one in use: makes that set ahead as the merge
// room (sized for the sets as they are now, with room for what marking
// remembers meanwhile; made again when they outgrow it), and writes the next
// share of its entries (zeroes over zeroes), so that its pages are faulted
// in a few at a time.
void GCSweep_PrepareMergeRoom(GCCollectorState& s);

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
// The same for `count` objects from `objects`, leaving the array as it is.
void GCFree_DestroyRange(VXObjectBase* const* objects, size_t count, GCFreeOutput* out);
// Main thread: the deferred releases (GCDeferList_Complete), then the
// returned objects to their pools. Leaves the output empty. While a sweep is
// under way the emptied arrays are held (GCCollectorState::heldArrays) and
// deleted when it ends.
void GCFree_Complete(GCFreeOutput* out);
// GCFree_DestroyNow (GC_Main.h) does both here and now.

// Deletes the arrays the last sweep held (GCCollectorState::heldArrays).
void GCFree_DeleteHeldArrays(GCCollectorState& s);

// Thread side (GC_Thread.cpp).
bool GCThread_Active();
// A batch was handed over and its output not completed yet (it may still
// be in flight).
bool GCThread_OutputPending();
void GCThread_LatchActive();
bool GCThread_HasWork();
void GCThread_WaitIdle();
// Tests: while held, the thread takes up no batch handed to it (one it has
// begun it finishes) unless the main thread waits for it, so that a batch
// stays in flight for as long as a test looks at it.
void GCThread_HoldBatches(bool hold);
// The main thread is inside a collection call from Enter to Leave: the
// thread destroys nothing meanwhile (GC_Thread.cpp says why), unless the
// call waits for it.
void GCThread_EnterCall();
void GCThread_LeaveCall();
void GCThread_Submit(std::vector<VXObjectBase*>* objects);
void GCThread_PublishFrameRate(double fps);
int64_t GCThread_CollectionTime();

// The survey: while a sweep lasts, the collector thread reads, ahead of it,
// the records of the objects the sweep will free, and notes each one that
// can leave the table without the main thread reading it: a plain object at
// its own index, in no remembered set, marking queue or card list, with no
// weak references. For those the sweep only clears the table entry (the
// thread resets the record as it destroys the object), so the pause no
// longer waits on memory for every object it frees. The thread reads only
// objects the sweep will free, which the program can no longer reach; the
// mark bits and generations it judges them by are copied when the sweep
// begins, as both change meanwhile. The range is surveyed in segments of
// kGCSurveySegment entries, each taken by one side only: by the thread, or
// by the sweep when it gets there first (it then reads the records itself).
constexpr int32_t kGCSurveySegment = 256;
// Main thread, as a sweep over [first, end) begins: hands the thread the
// survey when it destroys what the sweep frees.
void GCSurvey_Begin(const GCCollectorState& s, int32_t first, int32_t end);
// Main thread, before the sweep touches the segment of `index`: true when
// the thread has surveyed it (GCSurvey_Clean may be asked of its entries);
// false when the sweep takes it (or no survey runs). A segment the thread is
// surveying is waited for.
bool GCSurvey_Take(int32_t index);
// True for an entry of a surveyed segment whose object needs no reading.
bool GCSurvey_Clean(int32_t index);
// Main thread, once the walk is done (or abandoned): the thread lets go of
// the survey before this returns.
void GCSurvey_End();
// Segments the thread has surveyed in this sweep, and whether any is left
// for it (tests wait on these).
int32_t GCSurvey_Surveyed();
bool GCSurvey_Pending();
// Latches whether the collector thread destroys what the sweep frees
// (GCThread_LatchActive), and with it what freeing an object counts.
inline void GC_LatchFreeing(GCCollectorState& s)
{
    GCThread_LatchActive();
    s.freeUnits = GCThread_Active() ? kGCFreeUnits : kGCFreeHereUnits;
}
