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
#include "script/VXObjectBase.h"

void GCFree_DestroyBatch(std::vector<VXObjectBase*>* objects, GCFreeOutput* out)
{
    for (VXObjectBase* object : *objects) {
        const bool plain = VXObjectBase_IsPlain(object);
        const int32_t kind = object->kind;
        // Subclasses delete themselves here (arrays go to the defer list).
        object->DestroyOnGCThread(false, &out->defer);
        if (!plain) continue;
        if (!VXObjectBase_IsPooledKind(kind)) {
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
    objects->clear();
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
    for (int32_t kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
        GCFreeOutput::Chain& chain = out->returned[kind];
        if (chain.head) VXObjectBase_SplicePool(kind, chain.head, chain.tail, chain.count);
        chain = GCFreeOutput::Chain{};
    }
}

void GCFree_DestroyNow(std::vector<VXObjectBase*>* objects)
{
    if (objects->empty()) return;
    GCFreeOutput out;
    GCFree_DestroyBatch(objects, &out);
    GCFree_Complete(&out);
}
