// The end of a pass, in slices across calls once marking is complete: the
// dispose hooks, then the sweep proper, which frees the unmarked objects,
// promotes and slides the survivors down (compaction of the object table)
// and merges the remembered sets that were aged or walked (the rules are at
// the top of GC_Main.cpp).
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "host/Console.h"
#include "host/Timing.h"
#include "script/GC_Main.h"
#include "script/GC_State.h"
#include "script/Object_Calls.h"
#include "script/Object_Table.h"
#include "script/RefArray.h"
#include "script/Script_Hooks.h"
#include "script/Script_Var.h"
#include "script/VXObjectBase.h"

namespace {

constexpr int32_t kSliceEntries = 32;   // table entries between clock reads
constexpr int32_t kMergeSlice = 256;    // set entries merged between clock reads
constexpr size_t kDestroyBatch = 64;    // swept objects destroyed at a time without the thread
constexpr size_t kThreadBatch = 4096;   // swept objects handed to the thread at a time within a call
constexpr int32_t kSweepFetch = 16;     // table entries ahead whose objects are fetched
// The merge room is written through in at least this many bytes a call, and
// in at most kMergeRoomCalls calls (a pass marks over more calls than that).
constexpr int64_t kMergeRoomStep = 64 * 1024;
constexpr int64_t kMergeRoomCalls = 8;

// The capacity of the set that holds `needed` remembered entries and the
// merges that fill it.
int64_t MergeCapacity(int64_t needed) { return std::min<int64_t>(int64_t(1) << 30, needed * 2); }

bool InPass(const GCCollectorState& s, int32_t index) { return index >= s.passStart && index < s.passEnd; }

// Inserts what is left of a frozen set into its target, a slice at a time,
// adding the work done to *work, and stops when the limits say so. True when
// every frozen set has been merged. Looking at an entry counts as a table
// entry of the sweep does; inserting one as marking an entry does: each
// lands anywhere in a set that may be far larger than the caches.
bool DrainMerges(GCCollectorState& s, const GCCallLimits& limits, int64_t* work)
{
    while (!s.merges.empty()) {
        GCFrozenSet& frozen = s.merges.back();
        GCRememberedSet& target = s.generations[frozen.target].remembered;
        const auto* entries = frozen.set.entries;
        while (frozen.cursor < frozen.set.capacity) {
            const int32_t stop = std::min(frozen.set.capacity, frozen.cursor + kMergeSlice);
            *work += (stop - frozen.cursor) / kGCSweepEntriesPerUnit;
            for (; frozen.cursor < stop; ++frozen.cursor) {
                const auto& e = entries[frozen.cursor];
                if (e.hash != 0 && e.value) {
                    target.Insert(e.key, e.value);
                    *work += kGCMarkUnits;
                }
            }
            if (!limits.forced && limits.Stop(Timing_Time(), *work)) return false;
        }
        s.merges.pop_back();
    }
    return true;
}

// Starts merging a frozen set back into its generation's set. The larger of
// the two becomes the live set at once (its cleared entries removed), so
// only the smaller is merged entry by entry.
void QueueMerge(GCCollectorState& s, GCFrozenSet&& frozen)
{
    GCRememberedSet& live = s.generations[frozen.target].remembered;
    if (frozen.set.used > live.used) {
        std::swap(frozen.set, live);
        for (VXObjectBase* gone : frozen.gone) live.Remove(gone);
        frozen.gone.clear();
    }
    frozen.cursor = 0;
    if (frozen.set.used == 0) return;
    // A set that would have to grow while the entries go in is replaced
    // by one large enough for both, and both are merged into it: growing
    // rehashes the whole set in one go.
    const int64_t needed = int64_t(live.used) + frozen.set.used;
    if (needed > live.growThreshold) {
        GCFrozenSet old;
        old.target = frozen.target;
        old.set = std::move(live);
        // The room made while the pass marked, when it is large enough:
        // its pages are in memory already.
        if (s.mergeRoom.used == 0 && needed <= s.mergeRoom.growThreshold) {
            live = std::move(s.mergeRoom);
            s.mergeRoom = GCRememberedSet(16);
        } else {
            live = GCRememberedSet(int32_t(MergeCapacity(needed)));
        }
        s.merges.push_back(std::move(old));
    }
    s.merges.push_back(std::move(frozen));
}

// Ages the remembered sets as promotion ages their objects: what sets
// g - 2 .. 0 hold moves up one generation. Each set is taken whole; only
// the one that joins a set still in use is merged entry by entry.
void AgeRememberedSets(GCCollectorState& s, int g)
{
    for (int i = g - 2; i >= 0; --i) {
        GCFrozenSet frozen;
        std::swap(frozen.set, s.generations[i].remembered);
        frozen.target = i + 1;
        QueueMerge(s, std::move(frozen));
    }
    // A room left unused (the sets grew past it) is let go.
    s.mergeRoom = GCRememberedSet(16);
    s.mergeRoomReady = 0;
}

// Destroys what has been swept: on the collector thread when it is active
// and idle (the output of its last batch is completed first), else here.
// The thread is handed a batch once it has kThreadBatch objects, or `all`
// of them (at the end of a call, so that it destroys them while the game
// runs): each batch wakes it, and on a processor it shares with the game
// every wake-up is a switch there and back.
void DestroySwept(GCCollectorState& s, bool all)
{
    if (s.swept.empty()) return;
    if (GCThread_Active()) {
        if (GCThread_HasWork() || (!all && s.swept.size() < kThreadBatch)) return;
        GC_CompleteThreadWork();
        GCThread_Submit(&s.swept);
        return;
    }
    if (!all && s.swept.size() < kDestroyBatch) return;
    // Kept from call to call, so its lists keep their room.
    static GCFreeOutput out;
    GCFree_DestroyBatch(&s.swept, &out);
    GCFree_Complete(&out);
}

// At the end of a call that leaves the sweep unfinished: what it swept goes
// to the thread, when it is active and idle, to be destroyed while the game
// runs. (Without the thread it is destroyed in the next call.)
void HandOver(GCCollectorState& s)
{
    if (GCThread_Active()) DestroySwept(s, true);
}

// Slides the objects above the swept range down into the room its
// survivors left (entries from sweepNext to the range's end, which no new
// object may take while the sweep lasts). The tail's end is fixed when the
// slide begins: objects made meanwhile lie above it. It stops only at the
// longest call, once the assist is paid (`work`: what the call did before,
// in units). True when done.
bool SlideTail(GCCollectorState& s, const GCCallLimits& limits, int64_t work)
{
    GCObjectTable& table = GCObjectTable_Get();
    const int g = s.collectGeneration;
    if (s.tailCursor == s.sweep.end && s.tailEnd == s.sweep.end) {
        int32_t top = -1;
        for (const GCGeneration& gen : s.generations) top = std::max(top, gen.highIndex);
        s.tailEnd = std::min(top + 1, table.capacity);
        // What lies above the range moves down (or, when the room runs
        // out, the ranges are widened back below): the new ranges need only
        // reach the last survivor, which the walk has slid below sweepNext.
        // (Reaching the range's end would keep every range as high as the
        // last pass's objects made it, and each pass would raise it again.)
        for (int i = 0; i <= g; ++i) s.newHigh[i] = std::min(s.newHigh[i], s.sweepNext - 1);
        // New objects meanwhile join the compacted run (GC_TakeCompactedIndex);
        // once it reaches the range's end, they take the entries the slide
        // leaves behind (found by the scan, not the stack of free indices).
        table.ClearFreeIndices();
        table.scanHint = s.sweep.end;
        s.sliding = true;
    }
    int32_t sinceCheck = 0;
    const int32_t nextBefore = s.sweepNext;
    while (s.tailCursor < s.tailEnd && s.sweepNext < s.sweep.end) {
        if (!limits.forced && ++sinceCheck >= kSliceEntries * 4) {
            sinceCheck = 0;
            if (!limits.Owing(work + (s.sweepNext - nextBefore) * kGCMoveUnits) &&
                Timing_Time() >= limits.hardDeadline) {
                return false;
            }
        }
        const int32_t i = s.tailCursor++;
        if (i + kSweepFetch < s.tailEnd) {
            if (const VXObjectBase* next = table.entries[i + kSweepFetch]) GC_FetchPlace(next);
        }
        VXObjectBase* object = table.entries[i];
        if (!object) continue;
        const int32_t to = s.sweepNext++;
        table.entries[to] = object;
        table.entries[i] = nullptr;
        object->tableIndex = to;
        const int generation = std::clamp(object->generation, 0, kGCGenerations - 1);
        s.indexGeneration[size_t(i)] = kGCNoGeneration;
        GC_SetIndexGeneration(s, to, generation);
        s.generations[generation].WidenRange(to);
        if (generation <= g) {
            s.newLow[generation] = std::min(s.newLow[generation], to);
            s.newHigh[generation] = std::max(s.newHigh[generation], to);
        }
    }
    if (s.tailCursor < s.tailEnd) {
        // No room left: what stays up there keeps the ranges it had.
        for (int i = 0; i <= g; ++i) s.newHigh[i] = std::max(s.newHigh[i], s.tailEnd - 1);
        s.tailCursor = s.tailEnd;
    }
    s.sliding = false;
    return true;
}

void FinishSweep(GCCollectorState& s)
{
    GCObjectTable& table = GCObjectTable_Get();
    if (s.promoting) {
        for (int i = 0; i <= s.collectGeneration; ++i) {
            GCGeneration& gen = s.generations[i];
            gen.lowIndex = s.newLow[i];
            gen.highIndex = s.newHigh[i];
        }
        // The entries from sweepNext to the end of the range are free now;
        // the scan finds them.
        table.ClearFreeIndices();
        if (table.scanHint > s.sweepNext) table.scanHint = s.sweepNext;
    }
    const bool compacted = s.promoting;
    GCSurvey_End();
    s.sweeping = false;
    s.promoting = false;
    GC_SetSweepRange(0, 0);
    // A table that once held far more than it does now gives its empty
    // tail back.
    if (compacted) {
        int32_t top = -1;
        for (const GCGeneration& gen : s.generations) top = std::max(top, gen.highIndex);
        table.Trim(top + 1);
    }
    // Nothing left that could count them, unless the thread still destroys
    // the sweep's last batch: then they go once its output is completed.
    if (!GCThread_OutputPending()) GCFree_DeleteHeldArrays(s);
}

}  // namespace

void GCMark_ThawRoots()
{
    GCCollectorState& s = GC_State();
    if (!s.rootSetFrozen) return;
    s.rootSetFrozen = false;
    QueueMerge(s, std::move(s.rootSet));
    s.rootSet = GCFrozenSet{};
    // Outside a sweep nothing else would merge it, and the next pass must
    // find the whole set.
    int64_t work = 0;
    if (!s.sweeping) DrainMerges(s, GCCallLimits::Forced(), &work);
}

bool GCSweep_RunDisposeHooks(int g, bool forced, int64_t deadline)
{
    GCCollectorState& s = GC_State();
    if (Variable_FindName("@@Dispose@@") < 0) return true;
    const GCObjectTable& table = GCObjectTable_Get();
    int32_t sinceCheck = 0;
    while (s.disposeCursor < s.passEnd) {
        const int32_t i = s.disposeCursor++;
        if (!forced && ++sinceCheck >= kSliceEntries) {
            sinceCheck = 0;
            if (Timing_Time() >= deadline) return false;
        }
        if (i >= table.capacity || size_t(i) >= s.indexGeneration.size() || s.indexGeneration[size_t(i)] > g) continue;
        VXObjectBase* object = table.entries[i];
        if (!object || GCMark_IsMarkedIndex(i)) continue;
        if (object->flags & OBJECT_FLAG_DISPOSED) continue;
        const RValue* cell = object->FindDisposeMethod();
        if (!cell || cell->Kind() == VALUE_UNSET) continue;
        const RValue method = *cell;  // an object value: nothing to count
        // Flagged first, so a hook that throws does not run again; queued
        // so that this pass frees nothing it can reach (the hook may have
        // stored it anywhere).
        object->flags |= OBJECT_FLAG_DISPOSED;
        ScriptVar result;
        Method_CallWithSelf(object, &result.Value(), &method, 0, nullptr);
        if (i < table.capacity && table.entries[i] == object) object->Mark(true);
    }
    return true;
}

void GCSweep_Begin(int g)
{
    GCCollectorState& s = GC_State();
    GCObjectTable& table = GCObjectTable_Get();
    s.passStart = s.sweep.start;
    s.passEnd = s.sweep.end;
    // The walk covers generations 0..g as they lie now, objects made during
    // marking included, so promotion moves every object of those
    // generations alike; the range stays reserved until the walk ends.
    int32_t first = INT32_MAX, last = -1;
    for (int i = 0; i <= g; ++i) {
        first = std::min(first, s.generations[i].lowIndex);
        last = std::max(last, s.generations[i].highIndex);
        s.newLow[i] = INT32_MAX;
        s.newHigh[i] = -1;
    }
    last = std::min(last, table.capacity - 1);
    if (last < first) {
        first = 0;
        last = -1;
    }
    GC_SetSweepRange(first, last + 1);
    s.sweepCursor = first;
    s.sweepNext = first;
    s.tailCursor = s.tailEnd = last + 1;
    s.promoting = g > 1;
    s.generations[g].freed = 0;
    s.passFreedUnread = 0;
    s.marking = false;
    s.markGenerationLimit = kGCGenerations;
    s.sweeping = true;
    GCMark_ThawRoots();
    GC_LatchFreeing(s);
    if (s.promoting) AgeRememberedSets(s, g);
    GCSurvey_Begin(s, first, last + 1);
}

void GCSweep_PrepareMergeRoom(GCCollectorState& s)
{
    const int g = s.collectGeneration;
    if (g < 2) return;
    // Aging merges set g - 2 into set g - 1 (the younger sets are then
    // taken whole); marking remembers more meanwhile: a quarter more.
    const GCRememberedSet& live = s.generations[g - 1].remembered;
    const int64_t needed = int64_t(live.used) + s.generations[g - 2].remembered.used;
    if (needed <= live.growThreshold) return;
    const int64_t wanted = needed + needed / 4;
    if (s.mergeRoom.growThreshold < wanted) {
        s.mergeRoom = GCRememberedSet(int32_t(MergeCapacity(wanted)));
        s.mergeRoomReady = 0;
    }
    const int64_t bytes = int64_t(sizeof(GCRememberedSet::Entry)) * s.mergeRoom.capacity;
    if (s.mergeRoomReady >= bytes) return;
    const int64_t step = std::max(kMergeRoomStep, bytes / kMergeRoomCalls);
    const int64_t length = std::min(step, bytes - s.mergeRoomReady);
    std::memset(reinterpret_cast<char*>(s.mergeRoom.entries) + s.mergeRoomReady, 0, size_t(length));
    s.mergeRoomReady += length;
}

bool GCSweep_Step(const GCCallLimits& callLimits)
{
    GCCollectorState& s = GC_State();
    GCObjectTable& table = GCObjectTable_Get();
    const int g = s.collectGeneration;
    GCGeneration& R = s.generations[g];
    const int32_t end = std::min(s.sweep.end, table.capacity);
    if (s.indexGeneration.size() < size_t(end)) s.indexGeneration.resize(size_t(end), kGCNoGeneration);
    const uint8_t* generations = s.indexGeneration.data();
    DestroySwept(s, false);
    const int32_t firstEntry = s.sweepCursor;
    const int32_t firstNext = s.sweepNext;
    const int32_t freedBefore = R.freed;
    const int64_t unreadBefore = s.passFreedUnread;
    auto work = [&] {
        const int64_t unread = s.passFreedUnread - unreadBefore;
        return (s.sweepCursor - firstEntry) / kGCSweepEntriesPerUnit +
               (int64_t(R.freed - freedBefore) - unread) * s.freeUnits + unread * kGCFreeUnreadUnits +
               (s.sweepNext - firstNext) * kGCMoveUnits;
    };
    GCCallLimits limits = callLimits;
    limits.hardDeadline = std::max(limits.hardDeadline, limits.deadline);
    const bool forced = limits.forced;
    const uint32_t* bits = s.markBits.data();
    const int32_t bitCount = int32_t(s.markBits.size() * 32);
    while (s.sweepCursor < end) {
        const int32_t stop = std::min(end, s.sweepCursor + kSliceEntries);
        // A slice lies within one segment of the survey (both start at the
        // range's start, and a segment is a whole number of slices).
        const bool surveyed = GCSurvey_Take(s.sweepCursor);
        const int32_t segmentEnd =
            s.sweep.start + ((s.sweepCursor - s.sweep.start) / kGCSurveySegment + 1) * kGCSurveySegment;
        for (int32_t i = s.sweepCursor; i < stop; ++i) {
            // The objects the walk will write a few entries on (those it
            // frees, and every survivor a promoting sweep moves) are fetched
            // meanwhile: each is a read from anywhere in memory.
            if (const int32_t ahead = i + kSweepFetch; ahead < end) {
                if (VXObjectBase* next = table.entries[ahead]) {
                    const bool unmarked = ahead >= bitCount || !((bits[ahead >> 5] >> (ahead & 31)) & 1u);
                    if (unmarked && generations[ahead] <= g) {
                        if (!surveyed || ahead >= segmentEnd || !GCSurvey_Clean(ahead)) GC_FetchRecord(next);
                    } else if (s.promoting) {
                        GC_FetchPlace(next);
                    }
                }
            }
            VXObjectBase* object = table.entries[i];
            if (!object) continue;
            // The cursor moves first: an object past it counts as not yet
            // promoted.
            s.sweepCursor = i + 1;
            const int generation = generations[i];
            if (InPass(s, i) && generation <= g && !GCMark_IsMarkedIndex(i)) {
                if (surveyed && GCSurvey_Clean(i)) {
                    // Nothing to clear in the object: the thread resets it
                    // as it destroys it.
                    table.UnregisterUnread(i);
                    s.swept.push_back(object);
                    ++R.freed;
                    ++s.freedUnread;
                    ++s.passFreedUnread;
                    continue;
                }
                if (object->tableIndex == i) {
                    // Leaving the table also takes it out of the remembered
                    // sets; weak references to it are cleared first.
                    object->BeforeDestroy();
                    table.Unregister(object);
                    s.swept.push_back(object);
                    ++R.freed;
                    continue;
                }
                // The table is damaged; freeing this object could only make
                // it worse, so it is left alone.
                DebugConsole.Output("Entry in wrong slot - entry = %d, actual = %d\n", i, object->tableIndex);
            }
            if (!s.promoting) continue;
            // Survivors (old objects in the range too) are promoted and slid
            // down; only those that change are read.
            const int32_t to = s.sweepNext++;
            int now = generation;
            if (generation < g - 1) {
                now = ++object->generation;
            }
            if (to < i) {
                table.entries[to] = object;
                table.entries[i] = nullptr;
                object->tableIndex = to;
                s.indexGeneration[size_t(i)] = kGCNoGeneration;
            }
            if (now != generation || to < i) s.indexGeneration[size_t(to)] = uint8_t(now);
            if (now < kGCGenerations) {
                s.generations[now].WidenRange(to);
                if (now <= g) {
                    s.newLow[now] = std::min(s.newLow[now], to);
                    s.newHigh[now] = std::max(s.newHigh[now], to);
                }
            }
        }
        s.sweepCursor = stop;
        // What this slice swept is destroyed in the next one when the time
        // is up, so a call ends close to its deadline.
        if (!forced) {
            const int64_t done = work();
            if (limits.Stop(Timing_Time(), done)) {
                s.passDone += done;
                HandOver(s);
                return false;
            }
        }
        // Handing a batch to the thread completes the one before on this
        // thread, which takes time of its own.
        DestroySwept(s, false);
        if (!limits.Owing(work()) && Timing_Time() >= limits.hardDeadline) {
            s.passDone += work();
            HandOver(s);
            return false;
        }
    }
    // The walk is done: the thread lets go of the survey.
    GCSurvey_End();
    if (R.freed > 0) s.unreadShare = double(s.passFreedUnread) / double(R.freed);
    int64_t done = work();
    const bool merged = DrainMerges(s, limits, &done);
    s.passDone += done;
    if (!merged) {
        HandOver(s);
        return false;
    }
    DestroySwept(s, true);
    if (!s.swept.empty()) {
        // The thread still destroys an earlier batch: an unpaid assist
        // waits for it rather than leave the pass to a later call.
        if (!limits.Owing(done)) return false;
        GCThread_WaitIdle();
        DestroySwept(s, true);
    }
    // The last batch may still be in flight: the thread destroys it while
    // the game runs and its output comes back at a later call (the sweep's
    // held arrays wait for it). Forced, the pass leaves nothing behind.
    if (forced) GC_CompleteThreadWork();
    // Last, so that what the program makes after the slide and before the
    // sweep ends is little.
    if (s.promoting) {
        const int32_t nextBefore = s.sweepNext;
        const bool slid = SlideTail(s, limits, done);
        s.passDone += (s.sweepNext - nextBefore) * kGCMoveUnits;
        if (!slid) return false;
    }
    FinishSweep(s);
    return true;
}
