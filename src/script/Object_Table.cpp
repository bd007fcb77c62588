// The object table: registration under the sweep-range rule, leaving the
// table, and the teardown that frees every registered object.
#include "script/Object_Table.h"
#include "script/Object_Teardown.h"

#include <new>
#include <vector>

#include "host/Memory_Manager.h"
#include "script/GC_Barrier.h"
#include "script/GC_Main.h"
#include "script/Object_Family.h"
#include "script/Object_Prototypes.h"
#include "script/Script_Hooks.h"
#include "script/Script_Owner.h"
#include "script/VXObjectBase.h"

namespace {

constexpr int32_t kMinimumGrowth = 64;

// Pushes an index on the free stack; an index that cannot be pushed (no
// memory) is still found by the scan.
void PushFree(GCObjectTable& t, int32_t index)
{
    if (t.freeCount == t.freeCapacity) {
        const int32_t wanted = t.freeCapacity < 16 ? 16 : t.freeCapacity * 2;
        void* grown = MemRealloc(t.freeIndices, uint64_t(wanted) * sizeof(int32_t));
        if (!grown) return;
        t.freeIndices = static_cast<int32_t*>(grown);
        t.freeCapacity = wanted;
    }
    t.freeIndices[t.freeCount++] = index;
}

// The added entries lie above every sweep range (ranges lie inside the
// table).
bool Grow(GCObjectTable& t)
{
    int64_t wanted = int64_t(t.capacity) * 3 / 2;
    if (wanted < int64_t(t.capacity) + kMinimumGrowth) wanted = int64_t(t.capacity) + kMinimumGrowth;
    if (wanted > INT32_MAX / 2) return false;
    void* grown = MemRealloc(t.entries, uint64_t(wanted) * sizeof(VXObjectBase*));
    if (!grown) return false;
    t.entries = static_cast<VXObjectBase**>(grown);  // the added entries read as null
    const int32_t old = t.capacity;
    t.capacity = int32_t(wanted);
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
    int32_t index = -1;
    while (freeCount > 0) {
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
    ++count;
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

    MemoryManager::Free(table.entries);
    MemoryManager::Free(table.freeIndices);
    table = GCObjectTable{};
    for (int g = 0; g < kGCGenerations; ++g) GC_Generation(g)->ResetRange();
}
