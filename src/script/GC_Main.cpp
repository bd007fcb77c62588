// The garbage collector: a generational, incremental mark-and-sweep
// collector over the object table. Passes and their pacing are here;
// marking is GC_Mark.cpp, the sweep GC_Sweep.cpp, destruction GC_Free.cpp,
// the collector thread GC_Thread.cpp, the barrier and the shared state
// GC_Barrier.cpp, the heap verifier GC_Verify.cpp.
//
// Invariants:
//
// 1. Generations. Every registered object has a generation 0 to 4 and its
//    table index lies inside its generation's index range. New objects join
//    the allocation generation (0; 4 while the game data loads). A pass of
//    generation g collects generations 0..g over the sweep range, the union
//    of their index ranges; objects older than g are never freed by it.
//
// 2. Roots of a pass of generation g: the objects of the remembered set of
//    generation g, older than g, scanned for what they hold (the set is
//    frozen while the pass walks it in slices; what is remembered meanwhile
//    goes to a fresh set, and the barrier queues what the pass needs of it),
//    the cards of old arrays that may hold objects of generation g or
//    younger, and every call the global object and the entries of the root
//    stack and the root list, when their generation is at most g. (An older
//    root needs no tracing: what it holds of generation <= g is recorded by
//    3.) The object container is traced by every pass whatever its
//    generation, and what it keeps is not remembered: instances come and go
//    through it every frame. C++ locals are not roots: a local that holds
//    the only reference to an object across a collection call pushes it on
//    the root stack. Collection calls are the only safe points.
//
// 3. The write barrier, GC_WriteBarrier(parent, child), runs for every store
//    of a reference into an object. When parent is older than child, parent
//    is remembered in the set of every generation from child's up to its own
//    (excluded); a large array, told the element stored into
//    (GC_WriteBarrierSlot), lowers that element's card to the child's
//    generation instead. The sets record holders, never the objects held: a
//    pass scans a remembered holder as it is then, so a young object that an
//    old one has let go dies in the next young pass. A holder the walk finds
//    holding nothing of the pass's generation or younger leaves that set
//    (and so does one the pass itself collects); a card is recomputed from
//    what it holds when a pass scans it. An object freed or forgotten
//    (GC_ForgetObject) leaves every set. While a promoting sweep runs, the
//    generations the barrier uses are those the sweep will leave
//    (GCSweep_EffectiveGeneration), and the sets have been aged already.
//
// 4. Incremental marking. Between the calls of a pass the program runs. A
//    child stored into an object that marking has already passed (a long
//    array counts as passed once its first slice is marked), or will not
//    trace (outside the sweep range, older than g), is queued by the
//    barrier, and roots are queued again at every call, so the call that
//    empties the queue and finishes the frozen set has marked everything
//    reachable. Objects made during a pass get table indices outside its
//    sweep range and are not swept by it; those made while it marks count
//    as marked already (allocated black), so it never traces them: what the
//    program stores into one passes the barrier with the new object as its
//    parent, which queues the child (the parent is marked). A store into a
//    new object that names no parent, or another, would be missed; the
//    verifier reports any object the sweep will keep that refers to one it
//    will free.
//
// 5. An object is freed only by the sweep, or explicitly after it has left
//    the table (which makes the collector forget it). The dispose hooks run,
//    in slices while marking is still on, before anything is freed; the
//    objects whose hooks ran are queued, so the pass keeps what they can
//    reach (a hook may have stored its object anywhere) and a later pass
//    frees them. A hook runs at most once in an object's life. Once marking
//    is complete, the unmarked objects of the pass's range are doomed: the
//    program cannot reach them, except through a weak reference, which
//    reports a doomed target as gone (GC_IsDoomed). The sweep then walks the
//    range in slices, the range staying reserved; each unmarked object
//    leaves the table and has the weak references to it cleared, and only
//    then are its contents released (GC_Free.cpp): releases that touch
//    another object (array counts, native objects owned by values) wait
//    until the objects of the batch are destroyed, and freed arrays are
//    deleted only when the whole sweep is done and its last batch destroyed,
//    since garbage not yet destroyed may still count them. No script code
//    runs while objects are being freed.
//
// 6. The collector thread destroys objects that have left the table and are
//    unreachable, and surveys the sweep range ahead of the sweep
//    (GC_State.h): it reads the records of objects the sweep will free
//    (unmarked when marking ended: nothing but a weak reference leads to
//    them, and those report them gone), judged by copies of the mark bits
//    and generations, and writes only bits of its own. An object it found
//    clean (plain, in no set, queue or card list, no weak references)
//    leaves the table without the sweep reading it; its record keeps its
//    old table index until it is destroyed. The thread never changes an
//    array count, never releases a value-owned native object and never
//    touches the value-cell pool (those come back through the defer list to
//    the main thread); string counts are atomic. The main thread hands it
//    a batch only when the previous one is done and reads its output only
//    after that. A batch is handed over at the end of a call (or once it is
//    large), so the thread destroys it while the game runs (it stands aside while a call is under way, unless
//    the call waits for it: on a processor the two share, its work would
//    lengthen the pause); the last batch of a pass may still be in flight
//    when the pass ends, and its output comes back at a later call (a
//    forced pass waits for it).
//
// 7. Pauses and pacing. Every part of a pass runs in slices under the
//    call's budget: marking (long arrays and card scans a slice at a time,
//    the frozen set a few entries at a time), the dispose hooks, the sweep
//    with promotion and compaction, and the merging of remembered sets (a
//    set that would have to grow is replaced by one sized for both). Beyond
//    the budget, a call pays for what the program allocated since the
//    previous call (objects and value cells) at the rate that finishes the
//    pass before the program has made what the pass was given room for
//    when it began (nine twentieths of the way from the live data to nine
//    tenths of the ceiling, so that the next pass finds as much again), and
//    in any case before the heap reaches nine tenths of its ceiling, the
//    heap goal times the live data of the last full pass. Marking an entry
//    counts as three units of that work, as it costs about three times what
//    the sweep does per unit; freeing an object counts more when the sweep
//    destroys it than when the thread does, and least when the thread's
//    survey lets the sweep free it unread (a pass expects the share the
//    last sweep freed so), and inserting an entry of a
//    remembered set being merged as much as marking one, so that every call
//    of a pass takes about the same time for its units. That assist is
//    paid whatever it costs (GCCallLimits): the ceiling is a bound, and a
//    program that allocates faster than a budget can pay gets longer pauses
//    rather than a heap that grows until the system refuses it; past nine
//    tenths of the ceiling the assist is the whole pass, and the end of a
//    sweep waits for the collector thread to take its last batch (a pass
//    that leaves the heap past the ceiling counts the cells of that batch
//    only once the thread is done with it). A full pass (generation 3)
//    begins once the heap is a quarter of the way from the live data to the
//    ceiling, and pays at least a share of its estimated work at every call
//    (kGCFullPassCalls), stretching a call up to kGCLongestCall for it. A
//    young pass still marking when a full pass falls due is abandoned for
//    it (nothing has been freed yet), and a pass counts as having a fifth
//    more to do than its estimate, and at least a quarter as much again as
//    it has done. A pass that ends with the heap still past the ceiling
//    (garbage made while it ran, which it could not free) is followed by a
//    forced full pass in the same call. A forced pass (a requested
//    generation, gc_collect, a full collection) finishes in its call, first
//    finishing any sweep under way.
#include "script/GC_Main.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/Timing.h"
#include "script/GC_State.h"
#include "script/GC_Verify.h"
#include "script/Object_Family.h"
#include "script/Object_Table.h"
#include "script/RefArray.h"
#include "script/Script_Hooks.h"
#include "script/Script_Settings.h"
#include "script/VXObjectBase.h"

namespace {

constexpr int32_t kMarkedThreshold = 200;
constexpr int64_t kTraversalThreshold = 500;  // microseconds

bool ForcedOnByEnvironment()
{
    static const bool on = [] {
        const char* value = std::getenv("RUNNER_GC_FORCE_ON");
        return value && std::strcmp(value, "1") == 0;
    }();
    return on;
}

// Running headless, full collections do nothing unless the collector was
// forced on (frame collections follow the enabled switch, which -headless
// turns off: GC_ApplyHeadless).
bool DisabledByHeadless()
{
    const GCCollectorState& s = GC_State();
    return Script_Settings().headless && !s.forcedOn && !ForcedOnByEnvironment();
}

// Sets a switch of the collector state for a scope, restoring it on every
// way out.
class ScopedFlag {
public:
    ScopedFlag(bool* flag, bool value) : m_flag(flag), m_saved(*flag) { *flag = value; }
    ~ScopedFlag() { *m_flag = m_saved; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool* m_flag;
    bool m_saved;
};

void RegrowMarkBits(GCCollectorState& s)
{
    const size_t words = (size_t(GCObjectTable_Get().capacity) + 31) / 32;
    // Room for twice the table at a time: new memory costs most when it is
    // first touched, so it is taken seldom.
    if (words > s.markBits.capacity()) s.markBits.reserve(words * 2);
    if (!s.marking && !s.sweeping) {
        s.markBits.assign(words, 0u);
    } else if (words > s.markBits.size()) {
        s.markBits.resize(words, 0u);
    }
}

// The heap's ceiling for objects or cells: the live data times the goal,
// with room for a few thousand more so a small heap is not collected
// without pause.
double HeapCeiling(const GCCollectorState& s, int64_t live)
{
    return std::max(double(live) * s.heapGoal, double(live) + 4096.0);
}

// What a pass that begins with the heap at `now` may let the program
// allocate before it is done: nine twentieths of the room between the live
// data and nine tenths of the ceiling, or what is left of it when less.
// What the program makes while a pass runs is not freed by it and is there
// when the next one begins; a pass that let the heap run up to the ceiling
// would leave the next one no room, its whole work owed in a few long
// calls. Spending less than half, a pass leaves the next one at least as
// much as it spent, so passes under a steady churn settle at the same share
// each and every pass begins with room in proportion to its work; the heap
// then peaks near twice the share (a pass's own allocation and the previous
// one's garbage), nine tenths of the room here: the closer to half, the more
// calls a pass is spread over and the shorter each. The room is counted in
// allocation, not in the heap's size: what the sweep frees as it goes would
// stretch the pass.
constexpr double kPassRoomShare = 0.45;

double PassRoom(const GCCollectorState& s, int64_t live, double now)
{
    if (live < 0) return 0;
    const double top = HeapCeiling(s, live) * 0.9;
    return std::max(0.0, std::min(top - now, (top - double(live)) * kPassRoomShare));
}

void StartPass(GCCollectorState& s, int g)
{
    ++s.pass;
    s.collectGeneration = g;
    GCGeneration& R = s.generations[g];
    R.traversalTime = 0;
    int32_t low = INT32_MAX, high = -1;
    for (int i = 0; i <= g; ++i) {
        low = std::min(low, s.generations[i].lowIndex);
        high = std::max(high, s.generations[i].highIndex);
    }
    if (high >= low) GC_SetSweepRange(low, high + 1);
    else GC_SetSweepRange(0, 0);
    GCMark_ClearQueue();
    s.marking = true;
    s.markedCount = 0;
    s.markGenerationLimit = g;
    s.disposeScanned = false;
    s.disposeCursor = s.sweep.start;
    s.passStart = s.sweep.start;
    s.passEnd = s.sweep.end;
    // Marking visits the live objects of the range, the sweep walks all of
    // it and frees the rest. A full pass expects the heap less the live data
    // to be garbage; a young one, half its range.
    const int64_t range = s.sweep.Size();
    const int64_t count = GCObjectTable_Get().count;
    const int64_t garbage =
        std::min(range, g >= 3 && s.liveObjects >= 0 ? std::max<int64_t>(0, count - s.liveObjects) : range / 2);
    // Whether the collector thread will destroy what the sweep frees is
    // settled for the whole pass here (the sweep latches it again).
    GC_LatchFreeing(s);
    // With the thread, what the last sweep freed unread this one expects to
    // free so again.
    const double freeUnits = s.freeUnits == kGCFreeUnits
                                 ? s.unreadShare * double(kGCFreeUnreadUnits) + (1 - s.unreadShare) * double(kGCFreeUnits)
                                 : double(s.freeUnits);
    s.passWork = (range - garbage) * kGCMarkUnits + range / kGCSweepEntriesPerUnit + int64_t(double(garbage) * freeUnits);
    // A compacting pass moves its survivors down, and what is made while it
    // runs (OwedWork adds that as it comes).
    if (g > 1) s.passWork += (range - garbage) * kGCMoveUnits;
    s.passDone = 0;
    s.passObjectsAtStart = int32_t(count);
    s.passCellsAtStart = GCValueCell_Allocated();
    GCMark_StartRoots(g);
    // The roots a young pass scans may be far more than its range: each
    // remembered holder, and the elements of every card queued.
    s.passWork += int64_t(s.rootSet.set.used) * 2 * kGCMarkUnits;
    for (const RefDynamicArrayOfRValue* array : s.cardArrays) {
        if (!(array->flags & OBJECT_FLAG_CARDS_QUEUED)) continue;
        for (int32_t c = 0; c < array->cardCount; ++c) {
            if (array->cards[c] <= g) s.passWork += kGCCardElements / 16 * kGCMarkUnits;
        }
    }
    s.passRoomObjects = PassRoom(s, s.liveObjects, double(count));
    s.passRoomCells = PassRoom(s, s.liveCells, double(GCValueCell_InUse()));
    s.passAllocatedAtStart = s.allocatedObjects;
}

// The live data as the last full pass left it: what was there when it
// began, less what it freed (objects made during the pass were not judged).
// Before the first full pass, everything counts as live.
void NoteLiveData(GCCollectorState& s, bool full)
{
    const int64_t cellsInUse = GCValueCell_InUse();
    if (full) {
        s.liveObjects = std::max<int64_t>(0, int64_t(s.passObjectsAtStart) - s.generations[s.collectGeneration].freed);
        s.liveCells = std::max<int64_t>(0, cellsInUse - (GCValueCell_Allocated() - s.passCellsAtStart));
        s.liveCellsInFlight = GCThread_OutputPending();
    } else if (s.liveObjects < 0) {
        s.liveObjects = GCObjectTable_Get().count;
        s.liveCells = cellsInUse;
    }
}

// True when the heap (objects or value cells) is past its ceiling.
bool HeapPastCeiling(const GCCollectorState& s)
{
    if (s.liveObjects < 0) return false;
    return double(GCObjectTable_Get().count) > HeapCeiling(s, s.liveObjects) ||
           double(GCValueCell_InUse()) > HeapCeiling(s, s.liveCells);
}

// A full pass begins once the heap is a quarter of the way from the live
// data to its ceiling.
bool FullPassDue(const GCCollectorState& s)
{
    if (s.liveObjects < 0) return false;
    const double objects = GCObjectTable_Get().count;
    const double cells = double(GCValueCell_InUse());
    const double objectTrigger =
        double(s.liveObjects) + (HeapCeiling(s, s.liveObjects) - double(s.liveObjects)) * 0.25;
    const double cellTrigger = double(s.liveCells) + (HeapCeiling(s, s.liveCells) - double(s.liveCells)) * 0.25;
    return objects >= objectTrigger || cells >= cellTrigger;
}

// The work this call owes: what the program allocated since the previous
// call (objects and cells, whichever owes more) times the rate that
// finishes the pass's remaining work before the program has allocated the
// room the pass was given (PassRoom), or the heap has reached nine tenths
// of its ceiling.
int64_t OwedWork(GCCollectorState& s)
{
    const int64_t objects = s.allocatedObjects - s.paidObjects;
    const int64_t cells = GCValueCell_Allocated() - s.paidCells;
    s.paidObjects = s.allocatedObjects;
    s.paidCells = GCValueCell_Allocated();
    if ((s.marking || s.sweeping) && s.collectGeneration > 1) s.passWork += objects * kGCMoveUnits;
    if (s.liveObjects < 0) return 0;
    // The estimate made when the pass began may fall short (a young pass
    // whose cards and remembered holders keep being stored into while it
    // runs): a pass counts as having at least a quarter as much again to do
    // as it has done, so that its pace rises with what it turns out to cost
    // instead of dropping to nothing once the estimate is spent. A fifth
    // more than the estimate is paced, so that a pass whose estimate falls
    // a little short still ends before its room is spent, rather than
    // paying what is left in the calls that spend it.
    const double remaining =
        double(std::max({s.passWork + s.passWork / 5 - s.passDone, s.passDone / 4, int64_t(256)}));
    // The room left: of the pass's own, and below nine tenths of the ceiling.
    auto roomLeft = [&s](double passRoom, int64_t allocatedSince, int64_t live, double now) {
        return std::max(1.0, std::min(passRoom - double(allocatedSince), HeapCeiling(s, live) * 0.9 - now));
    };
    const double objectRoom = roomLeft(s.passRoomObjects, s.allocatedObjects - s.passAllocatedAtStart,
                                       s.liveObjects, double(GCObjectTable_Get().count));
    const double cellRoom = roomLeft(s.passRoomCells, GCValueCell_Allocated() - s.passCellsAtStart, s.liveCells,
                                     double(GCValueCell_InUse()));
    const double owed = std::max(double(objects) * remaining / objectRoom, double(cells) * remaining / cellRoom);
    return int64_t(std::min(owed, 1e15));
}

void EndPass(GCCollectorState& s)
{
    GCMark_ClearQueue();
    s.marking = false;
    s.markGenerationLimit = kGCGenerations;
    GC_SetSweepRange(0, 0);
}

// A sweep under way is finished before anything else may start: its
// objects are half promoted and its sets half merged.
void FinishSweepNow(GCCollectorState& s)
{
    while (s.sweeping) GCSweep_Step(GCCallLimits::Forced());
}

void UpdateStatistics(GCCollectorState& s, GCGeneration& R, int g, int64_t frame)
{
    const int32_t m = s.markedCount;
    const int32_t f = R.freed;
    if (R.lastCollectedFrame == -1) {
        R.baselineFreed = f;
        R.baselineMarked = m;
    } else if (frame > R.lastCollectedFrame + 1) {
        // An older generation collected since this one last was: the
        // baseline starts again from this pass.
        for (int j = g + 1; j < kGCGenerations; ++j) {
            if (s.generations[j].lastCollectedFrame > R.lastCollectedFrame) {
                R.baselineMarked = m;
                R.baselineFreeRatio = m > 0 ? float(f) / float(m) : 4096.0f;
                break;
            }
        }
    }
    R.lastCollectedFrame = frame;
    R.marked = m;
}

}  // namespace

int GC_ChooseNextGeneration(GCCollectorState& s, int g)
{
    GCGeneration& R = s.generations[g];
    if (R.baselineMarked == 0) return 0;
    if (R.marked <= kMarkedThreshold && R.traversalTime <= kTraversalThreshold) return 0;
    bool escalate = false;
    const int32_t divisor = R.baselineMarked - R.baselineFreed;
    // Survivors now against the baseline's, in single precision.
    if (divisor > 0 && float(R.marked - R.freed) / float(divisor) > 2.0f) escalate = true;
    if (!escalate && g < 3 && R.marked > 0) {
        if (R.baselineFreeRatio == 0.0f) {
            escalate = true;
        } else if (R.baselineFreeRatio > 0.0f) {
            const float freedPerMarked = float(R.freed) / float(R.marked);
            if (freedPerMarked < 4.0f && freedPerMarked / R.baselineFreeRatio < 0.5f) escalate = true;
            R.baselineFreeRatio *= 1.1f;
        }
    }
    if (!escalate && (g == 1 || g == 2)) {
        const int64_t younger = s.generations[g - 1].traversalTime;
        if (younger > 0 && float(double(R.traversalTime) / double(younger)) > 2.0f) escalate = true;
    }
    if (!escalate) return 0;
    if (g + 1 >= 4) {
        s.generations[3].baselineMarked = s.generations[3].marked;
        return 3;
    }
    return g + 1;
}

void GC_ShrinkYoungerSets(GCCollectorState& s)
{
    for (int i = 0; i < s.nextGeneration; ++i) {
        GCRememberedSet& set = s.generations[i].remembered;
        if (set.capacity > 16 && set.capacity > 16 * set.used) set.Shrink(16);
    }
}

bool GC_MarkAndSweep(int g, int64_t frame, bool forced)
{
    GCCollectorState& s = GC_State();
    RegrowMarkBits(s);
    if (!s.marking && !s.sweeping) {
        if (g < 0 || g >= kGCGenerations) return false;
        StartPass(s, g);
        if (s.verifyEachCall) GC_VerifyPassStart();
    }
    GCGeneration& R = s.generations[s.collectGeneration];
    const int64_t start = Timing_Time();
    GCCallLimits limits;
    limits.forced = forced;
    // (A budget of centuries is one of decades here: the sums stay in range.)
    const int64_t budget = std::min<int64_t>(s.budget, int64_t(1) << 50);
    limits.deadline = start + budget;
    limits.hardDeadline = start + std::max(budget, s.longestCall);

    // A forced call pays for everything allocated so far too. The assist
    // (what the allocation since the previous call owes) is paid whatever
    // the time, unless switched off.
    const int64_t owedNow = OwedWork(s);
    int64_t owed = forced ? 0 : owedNow;
    if (s.assist) limits.mustWork = owed;
    // A full pass also owes a share of its whole work at every call, so that
    // it ends within kGCFullPassCalls calls where the longest call allows:
    // the garbage of old objects waits for it, and a pass that spreads its
    // sweep over the room the heap goal leaves starts the next one that much
    // later.
    if (!forced && s.collectGeneration >= 3) owed = std::max(owed, s.passWork / kGCFullPassCalls);
    limits.minWork = owed;
    const int64_t doneBefore = s.passDone;

    if (s.marking) {
        // A dispose hook that throws ends the pass; nothing has been freed
        // by then.
        struct EndOnThrow {
            GCCollectorState& s;
            bool done = false;
            ~EndOnThrow()
            {
                if (!done) EndPass(s);
            }
        } guard{s};
        GCSweep_PrepareMergeRoom(s);
        GCMark_QueueRoots(s.collectGeneration);
        bool complete = GCMark_Drain(limits);
        if (complete && !s.disposeScanned) {
            // The hooks run before anything is freed; what they may use is
            // marked before the sweep begins. An unpaid assist walks them
            // whatever the time.
            const bool owing = limits.After(s.passDone - doneBefore).Owing(0);
            complete = GCSweep_RunDisposeHooks(s.collectGeneration, forced || owing, limits.hardDeadline);
            if (complete) {
                s.disposeScanned = true;
                GCCallLimits rest = limits.After(s.passDone - doneBefore);
                rest.minWork = 0;
                complete = GCMark_Drain(rest);
            }
        }
        guard.done = true;
        if (!complete) {
            R.traversalTime += Timing_Time() - start;
            return false;
        }
        GCSweep_Begin(s.collectGeneration);
    }
    if (!GCSweep_Step(limits.After(s.passDone - doneBefore))) {
        R.traversalTime += Timing_Time() - start;
        return false;
    }
    UpdateStatistics(s, R, s.collectGeneration, frame);
    NoteLiveData(s, s.collectGeneration >= 3);
    R.traversalTime += Timing_Time() - start;
    s.passFinished = true;
    return true;
}

void GC_AbandonPass()
{
    GCCollectorState& s = GC_State();
    FinishSweepNow(s);
    if (s.marking) EndPass(s);
}

void GC_FrameCollect(int requested)
{
    GCCollectorState& s = GC_State();
    if (s.collecting) return;
    s.passFinished = false;
    GCThread_PublishFrameRate(FrameTimer::GetFPS());
    if (!s.enabled && !s.request) return;
    ScopedFlag collecting(&s.collecting, true);
    // The collector thread stands aside until the call returns, however it
    // returns.
    struct CallScope {
        CallScope() { GCThread_EnterCall(); }
        ~CallScope() { GCThread_LeaveCall(); }
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;
    } call;

    // A batch the thread finished since the last sweep comes back: its
    // plain objects to their pools, its cells and arrays.
    if (!s.sweeping && GCThread_OutputPending() && !GCThread_HasWork()) GC_CompleteThreadWork();
    const bool forced = s.request || requested >= 0;
    if (forced) FinishSweepNow(s);
    if (forced && s.marking) EndPass(s);
    // A young pass still marking when a full pass falls due gives way to
    // it (nothing has been freed yet): the garbage of old objects is the
    // full pass's to free, and every call the young pass goes on leaves
    // the full pass less room before the ceiling.
    if (!forced && s.marking && s.collectGeneration < 3 && FullPassDue(s)) EndPass(s);
    s.request = false;
    if (!s.marking && !s.sweeping) {
        if (requested >= 0) s.nextGeneration = std::min(requested, kGCGenerations - 1);
        else if (s.nextGeneration < 3 && FullPassDue(s)) s.nextGeneration = 3;
        GC_ShrinkYoungerSets(s);
    }
    auto afterPass = [&s] {
        const int g = s.collectGeneration;
        s.lastCollectedGeneration = g;
        s.nextGeneration = GC_ChooseNextGeneration(s, g);
        ++s.collectorFrame;
        if (s.verifyEachCall) GC_VerifyAfterPass(g);
    };
    const bool finished = GC_MarkAndSweep(s.nextGeneration, s.collectorFrame, forced);
    if (finished) afterPass();
    // What the program let go while an incremental pass ran outlives it; a
    // pass that ends with the heap still past its ceiling so (a game that
    // dropped most of its data at once) is followed by a full pass in the
    // same call, which frees everything unreachable now.
    // (The cells of a batch still on the thread are garbage: they count
    // once it is done.)
    if (finished && !forced && s.assist && HeapPastCeiling(s) && GCThread_OutputPending()) GC_CompleteThreadWork();
    if (finished && !forced && s.assist && HeapPastCeiling(s)) {
        GC_MarkAndSweep(3, s.collectorFrame, true);
        afterPass();
    }
    if (s.verifyEachCall) GC_VerifyAfterCall();
}

void GC_FullCollect()
{
    GCCollectorState& s = GC_State();
    if (DisabledByHeadless()) return;
    {
        ScopedFlag enabled(&s.enabled, true);
        GC_FrameCollect(4);
    }
    GC_CompleteThreadWork();
}

void GC_CollectAll() { GC_FullCollect(); }

int64_t GC_TrimDeferredDeletes(int64_t budgetMicros)
{
    // Output of a finished batch goes back first: its plain objects join
    // the pools that the trim empties.
    if (!GCThread_HasWork()) GC_CompleteThreadWork();
    return VXObjectBase_TrimPools(budgetMicros);
}

// --- Switches and figures.

void GC_RequestCollect()
{
    GCCollectorState& s = GC_State();
    s.request = true;
    s.nextGeneration = 3;
}

void GC_SetEnabled(bool enabled) { GC_State().enabled = enabled; }
void GC_ApplyHeadless(bool headless)
{
    if (headless && !GC_State().forcedOn && !ForcedOnByEnvironment()) GC_State().enabled = false;
}
bool GC_IsEnabled() { return GC_State().enabled; }
void GC_SetTargetFrameTime(int64_t micros) { GC_State().budget = micros < 0 ? 0 : micros; }
int64_t GC_GetTargetFrameTime() { return GC_State().budget; }
void GC_SetForcedOn(bool on) { GC_State().forcedOn = on; }
void GC_SetHeapGoal(double multiple) { GC_State().heapGoal = multiple >= 1.1 && multiple <= 100.0 ? multiple : 2.0; }
double GC_GetHeapGoal() { return GC_State().heapGoal; }
int GC_NextGeneration() { return GC_State().nextGeneration; }

void GC_SetRootListBuilder(void (*builder)(std::vector<VXObjectBase*>* roots))
{
    GC_State().rootListBuilder = builder;
}

GCStats GC_GetStats()
{
    const GCCollectorState& s = GC_State();
    GCStats stats;
    const GCGeneration& R = s.generations[s.lastCollectedGeneration];
    if (s.passFinished) {
        stats.objectsTouched = R.marked;
        stats.objectsCollected = R.freed;
        stats.traversalTime = R.traversalTime;
    }
    stats.collectionTime = GCThread_CollectionTime();
    stats.gcFrame = s.collectorFrame;
    stats.generationCollected = s.lastCollectedGeneration;
    stats.numGenerations = kGCGenerations;
    const GCObjectTable& table = GCObjectTable_Get();
    for (int32_t i = 0; i < table.capacity; ++i) {
        const VXObjectBase* object = table.entries[i];
        if (object && object->generation >= 0 && object->generation < kGCGenerations) {
            ++stats.numObjectsInGeneration[object->generation];
        }
    }
    return stats;
}

// --- Teardown.

void GC_Reset()
{
    GCCollectorState& s = GC_State();
    GC_CompleteThreadWork();
    GC_AbandonPass();
    s.nextGeneration = 0;
    s.collectorFrame = 0;
    s.liveObjects = -1;
    s.liveCells = 0;
    s.passWork = s.passDone = 0;
    s.rootList.clear();
    s.indexGeneration.clear();
    s.mergeRoom = GCRememberedSet(16);
    s.mergeRoomReady = 0;
    for (GCGeneration& g : s.generations) {
        for (auto& e : g.remembered) {
            if (e.value) e.key->flags &= ~uint32_t(OBJECT_FLAG_REMEMBERED);
        }
        g.remembered.Clear();
        g.remembered.Shrink(16);
        g.ResetRange();
        g.baselineMarked = g.baselineFreed = 0;
        g.marked = g.freed = 0;
        g.baselineFreeRatio = 4096.0f;
        g.lastCollectedFrame = -1;
        g.traversalTime = 0;
    }
}

void GC_Shutdown()
{
    GC_CompleteThreadWork();
    GC_AbandonPass();
    if (VXObjectBase* global = Variable_GlobalObject()) GC_ForgetRemembered(global);
    Variable_SetGlobalObject(nullptr);
    GCContainer_Forget();
}
