// The object table: registration under the sweep-range rule, leaving the
// table, and the teardown that frees every registered object.
#include "script/Object_Table.h"
#include "script/Object_Teardown.h"

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

#include "platform/Platform_System.h"
#include "script/GC_Barrier.h"
#include "script/GC_Main.h"
#include "script/Object_Family.h"
#include "script/Object_Prototypes.h"
#include "script/Script_Hooks.h"
#include "script/Script_Owner.h"
#include "script/VXObjectBase.h"

namespace {

// The entries and the free-index stack live in address space reserved once
// for the largest table, and growing only makes more of it usable: nothing
// is copied or cleared, the entries never move, and each step adds at most
// kLargestGrowth entries, so no frame pays for a large table's growth.
constexpr int32_t kMaxEntries = INT32_MAX / 2;
constexpr int32_t kMinimumGrowth = 64;
constexpr int32_t kLargestGrowth = 16384;
// The smallest reservation tried when the system refuses a larger one.
constexpr int32_t kLeastReserved = 1 << 20;

// The most objects the table held at once since its last trim (main thread,
// like registration).
int32_t g_peakCount = 0;

// Reserves room for up to kMaxEntries elements of `size` bytes (less when
// the system refuses that much); the count reserved, 0 when none.
int32_t Reserve(void** base, size_t size)
{
    for (int32_t n = kMaxEntries; n >= kLeastReserved; n /= 2) {
        if ((*base = Platform_ReserveAddress(size_t(n) * size))) return n;
    }
    *base = nullptr;
    return 0;
}

// The next size of an array of `current` usable elements out of `reserved`.
int32_t NextSize(int32_t current, int32_t reserved, int32_t least)
{
    int32_t step = current / 2;
    if (step < least) step = least;
    if (step > kLargestGrowth) step = kLargestGrowth;
    return int32_t(std::min<int64_t>(int64_t(current) + step, reserved));
}

// Pushes an index on the free stack; an index that cannot be pushed (no
// memory) is still found by the scan.
void PushFree(GCObjectTable& t, int32_t index)
{
    if (t.freeCount == t.freeCapacity) {
        if (!t.freeIndices) t.freeReserved = Reserve(reinterpret_cast<void**>(&t.freeIndices), sizeof(int32_t));
        const int32_t wanted = NextSize(t.freeCapacity, t.freeReserved, 16);
        if (wanted <= t.freeCapacity ||
            !Platform_CommitAddress(t.freeIndices, size_t(t.freeCapacity) * sizeof(int32_t),
                                    size_t(wanted - t.freeCapacity) * sizeof(int32_t)))
            return;
        t.freeCapacity = wanted;
    }
    t.freeIndices[t.freeCount++] = index;
}

// The added entries lie above every sweep range (ranges lie inside the
// table).
bool Grow(GCObjectTable& t)
{
    if (!t.entries) t.reserved = Reserve(reinterpret_cast<void**>(&t.entries), sizeof(VXObjectBase*));
    const int32_t wanted = NextSize(t.capacity, t.reserved, kMinimumGrowth);
    if (wanted <= t.capacity) return false;
    // The added entries read as null.
    if (!Platform_CommitAddress(t.entries, size_t(t.capacity) * sizeof(VXObjectBase*),
                                size_t(wanted - t.capacity) * sizeof(VXObjectBase*)))
        return false;
    const int32_t old = t.capacity;
    t.capacity = wanted;
    // Highest first, so the lowest new index is on top.
    for (int32_t i = t.capacity; i-- > old;) PushFree(t, i);
    return true;
}

// First empty entry in [from, to), or -1.
int32_t ScanEmpty(const GCObjectTable& t, int32_t from, int32_t to)
{
    if (from < 0) from = 0;
    if (to > t.capacity) to = t.capacity;
    for (int32_t i = from; i < to; ++i) {
        if (!t.entries[i]) return i;
    }
    return -1;
}

int32_t ScanOutside(const GCObjectTable& t, const GCSweepRange& r)
{
    const int32_t hint = t.scanHint;
    const int32_t rangeStart = r.Size() ? r.start : 0;
    const int32_t rangeEnd = r.Size() ? r.end : 0;
    int32_t i = ScanEmpty(t, hint, rangeStart < t.capacity ? rangeStart : t.capacity);
    if (i < 0) i = ScanEmpty(t, hint > rangeEnd ? hint : rangeEnd, t.capacity);
    if (i < 0) i = ScanEmpty(t, 0, rangeStart);
    if (i < 0) i = ScanEmpty(t, rangeEnd, hint < t.capacity ? hint : t.capacity);
    return i;
}

}  // namespace

GCObjectTable& GCObjectTable_Get()
{
    static GCObjectTable table;
    return table;
}

int32_t GCObjectTable::Register(VXObjectBase* object)
{
    const GCSweepRange range = GC_GetSweepRange();
    int32_t index = GC_TakeCompactedIndex();
    while (index < 0 && freeCount > 0) {
        const int32_t candidate = freeIndices[--freeCount];
        if (candidate < capacity && !range.Holds(candidate) && !entries[candidate]) {
            index = candidate;
            break;
        }
    }
    // The table grows only when no entry outside the sweep range is free
    // (growing whenever the range might fill it would let a collector that
    // is always under way push every new object above the last).
    if (index < 0 && count < capacity) index = ScanOutside(*this, range);
    if (index < 0) {
        if (!Grow(*this)) throw std::bad_alloc();
        while (index < 0 && freeCount > 0) {
            const int32_t candidate = freeIndices[--freeCount];
            if (candidate < capacity && !range.Holds(candidate) && !entries[candidate]) index = candidate;
        }
    }
    if (index < 0) throw std::bad_alloc();  // growth adds entries above the range
    entries[index] = object;
    if (++count > g_peakCount) g_peakCount = count;
    scanHint = index;
    object->tableIndex = index;
    return index;
}

void GCObjectTable::Unregister(VXObjectBase* object)
{
    // Before the index goes: the collector may hold the object in its
    // remembered sets, marking queue, mark bits or root stack.
    GC_ForgetObject(object);
    const int32_t index = object->tableIndex;
    if (index >= 0 && index < capacity && entries[index] == object) {
        entries[index] = nullptr;
        PushFree(*this, index);
        if (index < scanHint) scanHint = index;
        --count;
    }
    object->tableIndex = -1;
    object->generation = 0;
}

void GCObjectTable::UnregisterUnread(int32_t index)
{
    GC_ForgetUnread(entries[index], index);
    entries[index] = nullptr;
    PushFree(*this, index);
    if (index < scanHint) scanHint = index;
    --count;
}

// Besides twice top, the table keeps room for the most objects it held at
// once since the last trim: room that a burst of objects needs again before
// each compaction (a large message read every few frames) stays, instead of
// being given back and touched afresh each time; it goes at the first
// compaction after a cycle that did not need it.
void GCObjectTable::Trim(int32_t top)
{
    if (top < 0) top = 0;
    const int32_t peak = g_peakCount;
    g_peakCount = count;
    const int64_t wanted = std::max<int64_t>(int64_t(top) + std::max(top, kMinimumGrowth), peak);
    const int32_t keep = int32_t(std::min<int64_t>(wanted, capacity));
    if (int64_t(capacity) <= int64_t(keep) * 2) return;
    // The generations' ranges say where the objects are; the entries given
    // back must say so too.
    for (int32_t i = keep; i < capacity; ++i) {
        if (entries[i]) return;
    }
    Platform_DecommitAddress(entries, size_t(keep) * sizeof(VXObjectBase*), size_t(capacity - keep) * sizeof(VXObjectBase*));
    capacity = keep;
    if (scanHint > capacity) scanHint = capacity;
    // Indices at or above the capacity left on the stack are passed over
    // by Register.
    if (freeCount <= keep && freeCapacity > keep) {
        Platform_DecommitAddress(freeIndices, size_t(keep) * sizeof(int32_t), size_t(freeCapacity - keep) * sizeof(int32_t));
        freeCapacity = keep;
    }
}

void GCObjectTable_RegisterNew(VXObjectBase* object)
{
    GCObjectTable_Get().Register(object);
    object->generation = GC_GetAllocGeneration();
    object->creationPass = GC_CurrentPass();
    // Made while a pass marks, it counts as marked by that pass: the pass
    // neither traces nor frees it, and whatever is stored into it passes the
    // barrier, which queues what the pass would otherwise miss. Otherwise
    // unmarked (a pooled object may carry the mark of the pass it was freed
    // in).
    object->lastMarkPass = GC_Marking() ? GC_CurrentPass() : 0;
    GC_NoteNewObject(object);
}

namespace {

std::vector<void (*)()>& FreeAllHooks()
{
    static std::vector<void (*)()> hooks;
    return hooks;
}

}  // namespace

void GCObjectTable_AddFreeAllHook(void (*hook)())
{
    for (void (*h)() : FreeAllHooks())
        if (h == hook) return;
    FreeAllHooks().push_back(hook);
}

void GCObjectTable_FreeAll()
{
    GCObjectTable& table = GCObjectTable_Get();
    // Nothing may be in flight on the collector thread, and no pass may
    // hold on to the objects.
    GC_CompleteThreadWork();
    GC_AbandonPass();
    // Values outside the table that count arrays are let go first.
    Script_ReleaseTempValues();
    for (void (*hook)() : FreeAllHooks()) hook();
    GCContainer_Forget();
    JS_ForgetSharedPrototypes();
    Variable_SetGlobalObject(nullptr);
    Script_SetCurrentOwner(nullptr);
    GCRootStack_Pop(GCRootStack_Depth());

    std::vector<VXObjectBase*> objects;
    objects.reserve(size_t(table.count));
    for (int32_t i = 0; i < table.capacity; ++i) {
        if (table.entries[i]) objects.push_back(table.entries[i]);
    }
    // As the sweep does: weak references are cleared and the objects leave
    // the table; then the collector's destruction releases the contents, so
    // no release touches an array already freed.
    for (VXObjectBase* object : objects) {
        object->BeforeDestroy();
        table.Unregister(object);
    }
    GCFree_DestroyNow(&objects);
    VXObjectBase_FreePools();

    Platform_ReleaseAddress(table.entries, size_t(table.reserved) * sizeof(VXObjectBase*));
    Platform_ReleaseAddress(table.freeIndices, size_t(table.freeReserved) * sizeof(int32_t));
    table = GCObjectTable{};
    g_peakCount = 0;
    for (int g = 0; g < kGCGenerations; ++g) GC_Generation(g)->ResetRange();
}
