// The collector's narrow interfaces that the value model calls: the write
// barrier, the write-parent (root) stack, the pass and generation records,
// the sweep range, the marking queue entry points, forgetting objects that
// are freed outside the collector, the defer list of the collector thread
// and the 16-byte value-cell pool. The collector itself is GC_Main.h; its
// invariants are stated at the top of GC_Main.cpp.
//
// Rules the value model keeps for the collector:
// - Every store of an object or array pointer into a value that lives in an
//   object passes GC_WriteBarrier(parent, child), the parent being the
//   object on top of the write-parent stack (or the object written into).
//   A store with no parent recorded (null) is not seen by the collector: it
//   is only sound into a value that is not inside an object.
// - Code that copies references into an object pushes that object first
//   and pops it after (GCRootScope).
// - Objects pushed on the root stack are also roots of every collection: a
//   C++ local (RValue, ScriptVar) that holds the only reference to an array
//   or object across a collection call must have that object pushed (for
//   example with GCRootScope). Locals are never scanned. Collections happen
//   only in the frame's collection calls (GC_FrameCollect, GC_FullCollect),
//   never inside an allocation.
// - An object freed outside the collector leaves the object table through
//   GCObjectTable::Unregister, which forgets it in the collector first
//   (GC_ForgetObject).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/CHashMap.h"

struct RValue;
class VXObjectBase;
class RefDynamicArrayOfRValue;

constexpr int kGCGenerations = 5;

// Records that `parent` now refers to `child`; nothing when either is null.
void GC_WriteBarrier(VXObjectBase* parent, VXObjectBase* child);
// The same for a store into the value `slot` of the parent: when the parent
// is a large array older than the child, the card of the slot records the
// child's generation instead of the array joining the remembered sets in
// between, so a pass scans that card rather than the whole array.
void GC_WriteBarrierSlot(VXObjectBase* parent, VXObjectBase* child, const RValue* slot);
// Elements moved within one array by `shift` places: those now at
// [from, to) were at [from + shift, to + shift) of the same array (a
// deletion shifts by the count deleted, an insertion by minus the count
// inserted). The array refers to the same objects as before, so the
// remembered sets stay as they are; each card of the range takes the
// youngest generation of the cards its elements came from, and while
// marking, a moved child the pass would miss is queued.
void GC_WriteBarrierShifted(RefDynamicArrayOfRValue* array, int32_t from, int32_t to, int32_t shift);
// The store of a child into an object that every pass traces whatever its
// generation (the keep-alive container): nothing is remembered, since a
// remembered child would stay a root of its generation's passes after the
// object let it go; only a child that the pass under way would miss is
// queued.
void GC_WriteBarrierTracedRoot(VXObjectBase* parent, VXObjectBase* child);

// Cards: one byte per kGCCardElements elements of an array of at least
// kGCCardMinElements allocated elements that an older store has reached.
constexpr int32_t kGCCardShift = 8;
constexpr int32_t kGCCardElements = 1 << kGCCardShift;
constexpr int32_t kGCCardMinElements = 1024;
constexpr uint8_t kGCCardClean = 0xFF;

// The write-parent stack, whose entries are also collection roots. Pop never
// drops below empty; Top is null when the stack is empty.
void GCRootStack_Push(VXObjectBase* object);
void GCRootStack_Pop(int count);
void GCRootStack_PopOne();
VXObjectBase* GCRootStack_Top();
// The stack's size, which Push and Pop keep here. Visible only so that the
// depth every compiled frame reads on entry and exit is one load.
extern constinit int g_gcRootStackDepth;
inline int GCRootStack_Depth() { return g_gcRootStackDepth; }
// Entry i from the bottom (0 .. depth - 1), null outside.
VXObjectBase* GCRootStack_At(int index);

// Scoped push of a write parent (popped on every way out, exceptions too).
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
// [start, end); empty (start == end) when no pass is under way.
struct GCSweepRange {
    int32_t start = 0;
    int32_t end = 0;
    int32_t Size() const { return end > start ? end - start : 0; }
    bool Holds(int32_t index) const { return index >= start && index < end; }
};
GCSweepRange GC_GetSweepRange();
void GC_SetSweepRange(int32_t start, int32_t end);

using GCRememberedSet = CHashMap<VXObjectBase*, VXObjectBase*>;

// A generation record: the index range of the object table its objects
// occupy ([lowIndex, highIndex], empty when lowIndex > highIndex; it may be
// wider than the objects need, never narrower), the remembered set and the
// statistics of the last pass that collected it.
struct GCGeneration {
    // Objects of this generation held by older objects, and older objects
    // that hold objects younger than this generation. Key and value are the
    // object. An object in a set has OBJECT_FLAG_REMEMBERED. While a pass
    // walks a set it is frozen (GCFrozenSet, GC_State.h) and this one holds
    // only what was added since.
    GCRememberedSet remembered{16};
    int32_t index = 0;
    int32_t lowIndex = INT32_MAX;
    int32_t highIndex = -1;
    int64_t lastCollectedFrame = -1;
    int32_t baselineMarked = 0;
    int32_t baselineFreed = 0;
    int32_t marked = 0;             // "objects_touched"
    int32_t freed = 0;              // "objects_collected"
    float baselineFreeRatio = 4096.0f;
    int64_t traversalTime = 0;      // microseconds, "traversal_time"

    void Remember(VXObjectBase* object);
    void ForgetObject(VXObjectBase* object);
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
// Removes the object from every remembered set that holds it.
void GC_ForgetRemembered(VXObjectBase* object);
// An object leaves the collector's sight: out of the remembered sets, the
// marking queue, the mark bits and the root stack (its entries there become
// null, so pushes and pops still pair). Called by GCObjectTable::Unregister
// before the object's index is given up; after it nothing the collector
// holds points at the object.
void GC_ForgetObject(VXObjectBase* object);
// The same for an object the sweep frees at `index` without reading it,
// which the survey found in no remembered set, queue or card list: its mark
// bit and generation entry are cleared, and it leaves the root stack and
// the root list (found by pointer).
void GC_ForgetUnread(VXObjectBase* object, int32_t index);

// True while a pass is between its start and its end (marking or sweeping).
bool GC_PassUnderWay();
// True while a pass is marking (objects are queued only then).
bool GC_Marking();
// True for an object the sweep under way has found unreachable but not yet
// freed: whoever reaches it by a weak reference must treat it as gone.
bool GC_IsDoomed(const VXObjectBase* object);
// A new object has been registered: its generation's range takes it in.
void GC_NoteNewObject(VXObjectBase* object);
// While a compacting sweep slides the objects above its range down, the
// entry a new object takes: the next one of the compacted run, so that what
// the program makes meanwhile joins the run rather than staying above the
// range (which every later pass would then have to walk). -1 otherwise.
int32_t GC_TakeCompactedIndex();
// Appends an object to the marking queue (VXObjectBase::Mark has decided
// that it must be queued and set OBJECT_FLAG_QUEUED).
void GC_QueueObject(VXObjectBase* object, bool force);
// Queues the object of a value of kind 2, 6 or 11 (array, object,
// accessor); the parent is not used. The value is read now, not later, so
// its storage may change after the call.
void GC_MarkValue(const RValue* value, VXObjectBase* parent);
// While the collector scans an object of a remembered set, the youngest
// generation among the objects it queues (VXObjectBase::Mark lowers it);
// -1 when no such scan is under way. A scan that finds nothing younger than
// the pass collects lets the set forget the object.
extern int g_GCScanYoungest;
inline void GC_NoteQueuedGeneration(int generation)
{
    if (generation < g_GCScanYoungest) g_GCScanYoungest = generation;
}
// Queues (VXObjectBase::Mark without force) an object that an object being
// marked holds. While the marking queue is being processed the object is
// first fetched and held back for a few more such objects, so that reading
// it does not wait on memory; everything held back is queued before the
// processing stops.
void GC_MarkHeld(VXObjectBase* object);
// Marks an array's elements from `from` for one slice of marking and
// queues the rest of them (the array itself is marked already).
void GCMark_ArrayElements(RefDynamicArrayOfRValue* array, int32_t from);
// The mark generation limit: unforced marking skips objects above it.
int GC_MarkGenerationLimit();
// Counts an object marked in the current pass (MarkForGC).
void GC_CountMarked();

// Values whose release the collector hands back to the main thread, cells
// to recycle, and blocks and arrays to free once those values are released.
// Filled by DestroyOnGCThread: on the collector thread nothing changes an
// array's count or owner, deletes a native object owned by a value, or
// touches the value-cell pool; those happen in GCDeferList_Complete.
struct GCDeferList {
    struct Entry {
        RValue* value;
        bool recycleCell;  // the value is a member cell: return it afterwards
    };
    std::vector<Entry> decref;
    std::vector<RValue*> cellBatch;
    // Slot arrays whose values are on the decref list (freed after them).
    std::vector<void*> deferredBlocks;
    std::vector<RefDynamicArrayOfRValue*> deferredArrays;

    bool Empty() const
    {
        return decref.empty() && cellBatch.empty() && deferredBlocks.empty() && deferredArrays.empty();
    }
};
// True for a value whose release only the main thread may perform: an
// array (its count and owner are main-thread state) or a native object owned
// by the value. Strings may be released on any thread (atomic counts).
bool GCDeferList_MainThreadOnly(const RValue* value);
// True for a member-cell or array-element value that DestroyOnGCThread hands
// to the main thread: the above, and strings.
bool GCDeferList_MustDefer(const RValue* value);
// Main thread: releases every deferred value (last first), returns the
// flagged cells and the cell batch to the pool, frees the deferred blocks,
// deletes the deferred arrays and empties the list.
void GCDeferList_Complete(GCDeferList* list);

// The value-cell pool: 16-byte cells for member-map values. A new cell is
// zero-filled (the number 0). Main thread only (the collector thread hands
// its cells back through a defer list). In the memory pass-through build
// every cell is its own allocation.
RValue* GCValueCell_Alloc();
void GCValueCell_Free(RValue* cell);
// GCValueCell_Free of every cell of the array (null entries skipped), the
// count of cells in use changed once.
void GCValueCell_FreeBatch(RValue* const* cells, size_t count);
int64_t GCValueCell_InUse();
// Cells handed out since the process started.
int64_t GCValueCell_Allocated();
