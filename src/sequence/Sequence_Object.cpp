// The sequence family's base, change stamps and sequence stack (see
// Sequence_Object.h).
#include "sequence/Sequence_Object.h"

#include <new>

#include "host/Memory_Manager.h"
#include "script/Object_Table.h"

// Starts at 1, so the first stamp handed out is 1 and a caller holding stamp 0 finds any stamped
// object changed.
int64_t g_sequenceChangeCounter = 1;

namespace {

struct Stack {
    VXObjectBase** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
Stack g_stack;

}  // namespace

int64_t Sequence_TakeStamp() { return g_sequenceChangeCounter++; }

CSequenceBaseClass::CSequenceBaseClass() : VXSelfDeletingObject(0, VALUE_UNSET)
{
    GCObjectTable_RegisterNew(this);
    // Read before the stamp is taken, so lastRefresh ends up below the counter and the first
    // ChangedSince calls Refresh. With the counter at 5, both fields become 5 and the counter 6.
    lastRefresh = g_sequenceChangeCounter;
    changeStamp = Sequence_TakeStamp();
}

bool CSequenceBaseClass::ChangedSince(int64_t stamp)
{
    if (lastRefresh < g_sequenceChangeCounter) {
        Refresh();
        // Read after Refresh, so stamps taken during Refresh do not trigger another one.
        lastRefresh = g_sequenceChangeCounter;
    }
    return stamp < changeStamp;
}

void CSequenceBaseClass::MarkChanged() { changeStamp = Sequence_TakeStamp(); }

void SequenceStack_Push(VXObjectBase* object)
{
    if (g_stack.count == g_stack.capacity) {
        const int32_t capacity = g_stack.capacity == 0 ? 1 : g_stack.capacity * 2;
        void* grown = MemRealloc(g_stack.items, uint64_t(capacity) * sizeof(VXObjectBase*));
        // Thrown before any field is changed, so count, capacity and items still describe the old
        // stack.
        if (!grown) throw std::bad_alloc();
        g_stack.items = static_cast<VXObjectBase**>(grown);
        g_stack.capacity = capacity;
    }
    g_stack.items[g_stack.count++] = object;
}

void SequenceStack_Pop()
{
    if (g_stack.count > 0) --g_stack.count;
}

int32_t SequenceStack_Count() { return g_stack.count; }
int32_t SequenceStack_Capacity() { return g_stack.capacity; }

VXObjectBase* SequenceStack_At(int32_t index)
{
    return index >= 0 && index < g_stack.count ? g_stack.items[index] : nullptr;
}

void SequenceStack_Free()
{
    MemoryManager::Free(g_stack.items);
    // Drops the freed pointer and both counts, so a later push starts again from capacity 1.
    g_stack = Stack{};
}
