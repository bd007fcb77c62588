// Destroying objects the collector has swept: one mechanism for the sweep on
// the main thread, the collector thread and teardown.
//
// Order (why it is safe for objects that refer to each other in any way):
// every object of the batch has left the table and had the weak references
// to it cleared before any is destroyed; destruction releases contents but
// holds back, on the defer list, every release that touches another object
// (array counts, native objects owned by values) and keeps arrays alive;
// GCDeferList_Complete then performs those releases, while every array they
// touch still exists, and deletes the arrays last.
#include "script/GC_Main.h"
#include "script/GC_State.h"
#include "script/RefArray.h"
#include "script/VXObjectBase.h"

namespace {

// Destroying an object waits mostly on memory: the object, its member map,
// the map's entries and the value cells they point at, each one read after
// the one before. The objects further on are fetched in stages meanwhile,
// each stage reading only what an earlier one fetched.
constexpr size_t kFetchObject = 12;
constexpr size_t kFetchMap = 8;
constexpr size_t kFetchEntries = 4;
constexpr size_t kFetchCells = 2;

void FetchAhead(VXObjectBase* const* objects, size_t n, size_t k)
{
    if (k + kFetchObject < n) {
        GC_FetchRecord(objects[k + kFetchObject]);
    }
    if (k + kFetchMap < n) {
        if (const MemberMap* map = objects[k + kFetchMap]->members) __builtin_prefetch(map, 1);
    }
    if (k + kFetchEntries < n) {
        if (const MemberMap* map = objects[k + kFetchEntries]->members) {
            __builtin_prefetch(map->entries, 1);
            if (map->capacity > 4) __builtin_prefetch(reinterpret_cast<const char*>(map->entries) + 64, 1);
        }
    }
    if (k + kFetchCells < n) {
        if (const MemberMap* map = objects[k + kFetchCells]->members; map && map->capacity <= 8) {
            for (int32_t i = 0; i < map->capacity; ++i) {
                if (map->entries[i].hash != 0) __builtin_prefetch(map->entries[i].value, 1);
            }
        }
    }
}

}  // namespace

void GCFree_DestroyBatch(std::vector<VXObjectBase*>* objects, GCFreeOutput* out)
{
    GCFree_DestroyRange(objects->data(), objects->size(), out);
    objects->clear();
}

void GCFree_DestroyRange(VXObjectBase* const* objects, size_t count, GCFreeOutput* out)
{
    for (size_t k = 0; k < count; ++k) {
        FetchAhead(objects, count, k);
        VXObjectBase* object = objects[k];
        // An object the sweep freed unread (GCSurvey_Clean) still holds its
        // old place.
        object->tableIndex = -1;
        object->generation = 0;
        const bool plain = VXObjectBase_IsPlain(object);
        const int32_t kind = object->kind;
        const bool pooled = plain && VXObjectBase_IsPooledKind(kind);
        // Subclasses delete themselves here (arrays go to the defer list).
        // A pooled object keeps a small member map, emptied, for its next
        // life: the map and its entries are not given back to the heap only
        // to be asked for again.
        object->DestroyOnGCThread(pooled, &out->defer);
        if (!plain) continue;
        if (!pooled) {
            delete object;
            continue;
        }
        VXObjectBase_ResetForPool(object);
        GCFreeOutput::Chain& chain = out->returned[kind];
        object->poolNext = chain.head;
        if (chain.head) chain.head->poolPrev = object;
        else chain.tail = object;
        chain.head = object;
        ++chain.count;
    }
}

void GCFree_Complete(GCFreeOutput* out)
{
    // While a sweep goes on in slices, garbage it has not reached yet may
    // still count these arrays: they wait for its end.
    GCCollectorState& s = GC_State();
    if (s.sweeping) {
        auto& arrays = out->defer.deferredArrays;
        s.heldArrays.insert(s.heldArrays.end(), arrays.begin(), arrays.end());
        arrays.clear();
    }
    GCDeferList_Complete(&out->defer);
    // A sweep that ended with its last batch on the thread held its arrays
    // for that batch.
    if (!s.sweeping && !GCThread_OutputPending()) GCFree_DeleteHeldArrays(s);
    for (int32_t kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
        GCFreeOutput::Chain& chain = out->returned[kind];
        if (chain.head) VXObjectBase_SplicePool(kind, chain.head, chain.tail, chain.count);
        chain = GCFreeOutput::Chain{};
    }
}

void GCFree_DeleteHeldArrays(GCCollectorState& s)
{
    for (RefDynamicArrayOfRValue* array : s.heldArrays) delete array;
    s.heldArrays.clear();
}

void GCFree_DestroyNow(std::vector<VXObjectBase*>* objects)
{
    if (objects->empty()) return;
    GCFreeOutput out;
    GCFree_DestroyBatch(objects, &out);
    GCFree_Complete(&out);
}
