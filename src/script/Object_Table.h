// The object table (GCObjectTable): every registered script object holds an
// index here (its tableIndex). The collector keeps one mark bit per index
// and sweeps index ranges of the table.
//
// Invariant of registration: while the collector sweeps a range R, no
// object is ever given an index inside R that the sweep has yet to walk (the
// table grows instead), so an object made during a pass is never swept by
// that pass. Once the walk is done and the compacting sweep slides what lies
// above R down, a new object joins the compacted run instead
// (GC_TakeCompactedIndex).
#pragma once
#include <cstdint>

class VXObjectBase;

struct GCObjectTable {
    VXObjectBase** entries = nullptr;  // capacity pointers, null when free
    int32_t capacity = 0;
    int32_t count = 0;                 // registered objects
    int32_t scanHint = 0;              // lowest index that may be free
    int32_t* freeIndices = nullptr;    // stack of free indices, top last
    int32_t freeCount = 0;
    int32_t freeCapacity = 0;
    // The entries and free indices the address space reserved for the two
    // arrays holds (the table grows in place up to these).
    int32_t reserved = 0;
    int32_t freeReserved = 0;

    // Stores the object at a free index outside the sweep range (or at the
    // end of a compacted run, see above) and returns the index (also written
    // to the object's tableIndex).
    int32_t Register(VXObjectBase* object);
    // Takes the object out of the table: the entry becomes null, the index
    // becomes free, tableIndex -1 and generation 0.
    void Unregister(VXObjectBase* object);
    // The same for the sweep's objects that it frees without reading them:
    // the entry at `index` becomes null and the index free; the object
    // keeps its tableIndex and generation until it is destroyed (the
    // collector forgets it by index: GC_ForgetUnread).
    void UnregisterUnread(int32_t index);
    // Empties the free-index stack (after the collector compacts the table).
    void ClearFreeIndices() { freeCount = 0; }
    // After a compaction, with no pass under way and every registered object
    // below index `top`: a table more than twice the size it keeps for that
    // (twice top) shrinks to it and gives the memory of the rest back.
    void Trim(int32_t top);
};

GCObjectTable& GCObjectTable_Get();
// Registers a new object and stamps it with the collector's data: the
// allocation generation (whose index range widens to the object's index)
// and the current pass as its creation pass.
void GCObjectTable_RegisterNew(VXObjectBase* object);
// Teardown: frees every registered object (first releasing what all of them
// hold, then deleting them, so no release touches a freed array) and the
// pooled objects, and empties the table.
void GCObjectTable_FreeAll();
