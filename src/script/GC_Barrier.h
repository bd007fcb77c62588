// The collector's narrow interfaces that the value model calls: the write
// barrier, the write-parent (root) stack, the pass and generation counters,
// the sweep range, the marking queue entry point and the 16-byte value-cell
// pool. The marking and sweeping collector itself is built on these.
//
// Invariants the value model keeps for the collector:
// - Every store of an object or array pointer into a value that lives in an
//   object passes GC_WriteBarrier(parent, child), the parent being the
//   object on top of the write-parent stack (or the object written into).
// - Code that copies references into an object pushes that object first
//   and pops it after; the stack is not scanned for roots.
// - New objects join the allocation generation and widen its index range.
#pragma once
#include <cstdint>
#include <vector>

struct RValue;
class VXObjectBase;
class RefDynamicArrayOfRValue;

constexpr int kGCGenerations = 5;

// Records that `parent` now refers to `child`; nothing when either is null.
void GC_WriteBarrier(VXObjectBase* parent, VXObjectBase* child);

// The write-parent stack. Pop never drops below empty; Top is null when the
// stack is empty.
void GCRootStack_Push(VXObjectBase* object);
void GCRootStack_Pop(int count);
void GCRootStack_PopOne();
VXObjectBase* GCRootStack_Top();
int GCRootStack_Depth();

// Scoped push of a write parent.
class GCRootScope {
public:
    explicit GCRootScope(VXObjectBase* object) { GCRootStack_Push(object); }
    ~GCRootScope() { GCRootStack_PopOne(); }
    GCRootScope(const GCRootScope&) = delete;
    GCRootScope& operator=(const GCRootScope&) = delete;
};

// The number of the current collector pass (starts at 1).
uint32_t GC_CurrentPass();
// Generation of new objects: 4 while the game data loads, else 0.
int GC_GetAllocGeneration();
void GC_SetAllocGeneration(int generation);

// The index range of the object table that the current pass examines,
// [start, end); empty (start == end) when no sweep is under way.
struct GCSweepRange {
    int32_t start = 0;
    int32_t end = 0;
    int32_t Size() const { return end > start ? end - start : 0; }
    bool Holds(int32_t index) const { return index >= start && index < end; }
};
GCSweepRange GC_GetSweepRange();
void GC_SetSweepRange(int32_t start, int32_t end);

// A generation record: the index range of the object table its objects
// occupy ([lowIndex, highIndex], empty when lowIndex > highIndex).
struct GCGeneration {
    int32_t lowIndex = INT32_MAX;
    int32_t highIndex = -1;
    void WidenRange(int32_t index)
    {
        if (index < lowIndex) lowIndex = index;
        if (index > highIndex) highIndex = index;
    }
    void ResetRange()
    {
        lowIndex = INT32_MAX;
        highIndex = -1;
    }
};
GCGeneration* GC_Generation(int index);

// Appends an object to the marking queue (VXObjectBase::Mark has decided
// that it must be queued).
void GC_QueueObject(VXObjectBase* object, bool force);
// The mark generation limit: unforced marking skips objects above it.
int GC_MarkGenerationLimit();
// Counts an object marked in the current pass.
void GC_CountMarked();

// Values whose release the collector thread hands back to the main thread,
// cells to recycle, and emptied arrays to delete one batch later.
struct GCDeferList {
    struct Entry {
        RValue* value;
        bool recycleCell;  // the value is a member cell: return it afterwards
    };
    std::vector<Entry> decref;
    std::vector<RValue*> cellBatch;
    std::vector<RefDynamicArrayOfRValue*> deferredArrays;
};
// Main thread: releases every deferred value (last first), returns the
// flagged cells and the cell batch to the pool, deletes the deferred arrays
// and empties the list.
void GCDeferList_Complete(GCDeferList* list);

// The value-cell pool: 16-byte cells for member-map values. A new cell is
// zero-filled (the number 0). Cells are recycled through a free list; in the
// memory pass-through build every cell is its own allocation.
RValue* GCValueCell_Alloc();
void GCValueCell_Free(RValue* cell);
int64_t GCValueCell_InUse();
