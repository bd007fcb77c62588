// The collector's narrow interfaces used by the value model (see
// GC_Barrier.h): write barrier, write-parent stack, counters, sweep range,
// marking queue entry and the value-cell pool.
#include "script/GC_Barrier.h"

#include <atomic>
#include <new>

#include "host/Bucket.h"
#include "host/Memory_Manager.h"
#include "script/RValue.h"
#include "script/RefArray.h"
#include "script/VXObjectBase.h"

namespace {

struct CollectorState {
    std::vector<VXObjectBase*> rootStack;
    uint32_t pass = 1;
    int allocGeneration = 0;
    GCSweepRange sweep;
    GCGeneration generations[kGCGenerations];
    int markGenerationLimit = kGCGenerations;
    uint32_t markedCount = 0;
};

CollectorState& State()
{
    static CollectorState state;
    return state;
}

std::atomic<int64_t> g_cellsInUse{0};

#ifndef RUNNER_MEMORY_PASSTHROUGH
// 16-byte cells carved from 64 KiB chunks of the tracked allocator; chunks
// are never returned.
using CellBucket = CBucket<16, 65536, true>;

CellBucket& CellPool()
{
    static CellBucket pool;
    static const bool ready = [] {
        pool.Init();
        // Free cells count as free memory in the allocator's figures.
        MemoryManager::SetValueCellFreeBytesSource(
            [] { return uint64_t(CellPool().freeCount) * CellBucket::kBlockSize; });
        return true;
    }();
    (void)ready;
    return pool;
}
#endif

}  // namespace

void GC_WriteBarrier(VXObjectBase* parent, VXObjectBase* child)
{
    if (!parent || !child) return;
    // The generational collector records the reference here (remembered
    // sets and the marking queue during a pass); until it runs there is
    // nothing to record.
}

void GCRootStack_Push(VXObjectBase* object) { State().rootStack.push_back(object); }

void GCRootStack_Pop(int count)
{
    std::vector<VXObjectBase*>& stack = State().rootStack;
    if (count <= 0) return;
    if (size_t(count) >= stack.size()) stack.clear();
    else stack.resize(stack.size() - size_t(count));
}

void GCRootStack_PopOne() { GCRootStack_Pop(1); }

VXObjectBase* GCRootStack_Top()
{
    const std::vector<VXObjectBase*>& stack = State().rootStack;
    return stack.empty() ? nullptr : stack.back();
}

int GCRootStack_Depth() { return int(State().rootStack.size()); }

uint32_t GC_CurrentPass() { return State().pass; }
int GC_GetAllocGeneration() { return State().allocGeneration; }
void GC_SetAllocGeneration(int generation)
{
    if (generation >= 0 && generation < kGCGenerations) State().allocGeneration = generation;
}

GCSweepRange GC_GetSweepRange() { return State().sweep; }
void GC_SetSweepRange(int32_t start, int32_t end)
{
    State().sweep.start = start;
    State().sweep.end = end < start ? start : end;
}

GCGeneration* GC_Generation(int index)
{
    if (index < 0 || index >= kGCGenerations) return nullptr;
    return &State().generations[index];
}

void GC_QueueObject(VXObjectBase* object, bool force)
{
    // The marking queue belongs to the collector's pass; no pass runs yet.
    (void)object;
    (void)force;
}

int GC_MarkGenerationLimit() { return State().markGenerationLimit; }
void GC_CountMarked() { ++State().markedCount; }

void GCDeferList_Complete(GCDeferList* list)
{
    for (size_t i = list->decref.size(); i-- > 0;) {
        const GCDeferList::Entry& e = list->decref[i];
        RValue* v = e.value;
        switch (v->Kind()) {
        case VALUE_STRING:
            RValue_Release(v);
            break;
        case VALUE_ARRAY:
            // The array's lifetime is the collector's: only the count.
            if (v->arr) v->arr->DecRef();
            break;
        default:
            break;
        }
        RValue_SetUnset(v);
        if (e.recycleCell) GCValueCell_Free(v);
    }
    list->decref.clear();
    for (RValue* cell : list->cellBatch) GCValueCell_Free(cell);
    list->cellBatch.clear();
    for (size_t i = list->deferredArrays.size(); i-- > 0;) delete list->deferredArrays[i];
    list->deferredArrays.clear();
}

RValue* GCValueCell_Alloc()
{
#ifdef RUNNER_MEMORY_PASSTHROUGH
    // Every cell its own block, so the address sanitizer sees each one.
    void* cell = MemAlloc(sizeof(RValue), true);
#else
    CellBucket& pool = CellPool();
    void* cell;
    {
        MutexLock hold(&pool.lock);
        cell = pool.TakeBlock(true);
        if (!cell) {
            void* chunk = MemAlloc(CellBucket::kChunkBytes);
            if (chunk) {
                pool.AddChunk(chunk);
                cell = pool.TakeBlock(true);
            }
        }
    }
#endif
    if (!cell) throw std::bad_alloc();
    g_cellsInUse.fetch_add(1, std::memory_order_relaxed);
    return static_cast<RValue*>(cell);
}

void GCValueCell_Free(RValue* cell)
{
    if (!cell) return;
    g_cellsInUse.fetch_sub(1, std::memory_order_relaxed);
#ifdef RUNNER_MEMORY_PASSTHROUGH
    MemoryManager::Free(cell);
#else
    CellPool().Free(cell);
#endif
}

int64_t GCValueCell_InUse() { return g_cellsInUse.load(std::memory_order_relaxed); }
