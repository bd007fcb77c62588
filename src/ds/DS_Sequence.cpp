// ds_stack, ds_queue and ds_priority (DS_Sequence.h).
#include "ds/DS_Sequence.h"

#include <algorithm>
#include <cstring>

#include "host/Memory_Manager.h"
#include "script/GC_Barrier.h"

// Grows a slot block to at least needed slots, doubling with a minimum step of 16: capacity 0 with
// needed 1 gives 16, 16 with needed 17 gives 32, and 0 with needed 40 gives 40. On failure the
// caller's pointer and capacity stay as they were, so the container remains usable.
bool DsSlots_Grow(RValue** items, int32_t* capacity, int32_t needed)
{
    if (needed <= *capacity) return true;
    int64_t grown = 2 * int64_t(*capacity);
    if (grown < int64_t(*capacity) + 16) grown = int64_t(*capacity) + 16;
    if (grown < needed) grown = needed;
    // Past this byte limit the spare room is given up and only the slots asked for are requested.
    if (grown > INT32_MAX / int64_t(sizeof(RValue))) grown = needed;
    // The allocator clears the slots past the old ones.
    auto* block = static_cast<RValue*>(MemRealloc(*items, uint64_t(grown) * sizeof(RValue)));
    if (!block) return false;
    *items = block;
    *capacity = int32_t(grown);
    return true;
}

namespace {

void ClearSlots(RValue* items, int32_t from, int32_t to)
{
    for (int32_t i = from; i < to; ++i) DsValue_Clear(&items[i]);
}

// A block of exactly `count` slots holding counted copies of source's.
void CopySlots(RValue** items, int32_t* capacity, const RValue* source, int32_t count, VXObjectBase* proxy)
{
    // The whole capacity is cleared, not just the live count, because slots past the count may
    // still hold a value, such as one left by Pop.
    ClearSlots(*items, 0, *capacity);
    MemoryManager::Free(*items);
    *items = nullptr;
    *capacity = 0;
    // Growth starts from capacity 0 here, so 3 source slots give a block of 16. A failed growth
    // leaves null and 0, which the Assign methods detect by comparing capacity with count.
    if (count <= 0 || !DsSlots_Grow(items, capacity, count)) return;
    DsRootScope scope(proxy);
    for (int32_t i = 0; i < count; ++i) DsValue_Store(&(*items)[i], &source[i]);
}

}  // namespace

// --- Stack.

CDS_Stack::~CDS_Stack()
{
    Clear();
}

// The count rises only after the store, so a failed growth drops the value and leaves the stack
// unchanged.
void CDS_Stack::Push(const RValue* value)
{
    if (!DsSlots_Grow(&m_items, &m_capacity, m_count + 1)) return;
    Store(&m_items[m_count], value);
    ++m_count;
}

// The popped value stays in its slot and the result points into the block. Use it before the next
// Push, which may overwrite the slot or move the block, and before Clear, which frees it.
RValue* CDS_Stack::Pop()
{
    if (m_count == 0) return nullptr;
    return &m_items[--m_count];
}

void CDS_Stack::Clear()
{
    ClearSlots(m_items, 0, m_count);
    m_count = 0;
    m_capacity = 0;
    MemoryManager::Free(m_items);
    m_items = nullptr;
    DetachProxy();
}

void CDS_Stack::Assign(const CDS_Stack* source)
{
    if (source == this) return;
    if (!source) return Clear();
    // The proxy has to exist before CopySlots, which is handed Proxy() for its stores.
    if (source->Proxy()) EnsureProxy();
    const int32_t count = source->m_count;
    CopySlots(&m_items, &m_capacity, source->m_items, count, Proxy());
    m_count = m_capacity >= count ? count : 0;
}

void CDS_Stack::MarkValues(VXObjectBase* referrer)
{
    for (int32_t i = 0; i < m_count; ++i) GC_MarkValue(&m_items[i], referrer);
}

// --- Queue. Slots outside head .. end - 1 never hold a reference.

CDS_Queue::~CDS_Queue()
{
    for (int32_t i = m_head; i < m_end; ++i) DsValue_Clear(Slot(i));
    DetachProxy();
    FreeChunks();
}

// Frees memory only; references in live slots must be released first, as the destructor does.
void CDS_Queue::FreeChunks()
{
    for (int32_t c = 0; c < m_chunkCount; ++c) MemoryManager::Free(m_chunks[c]);
    MemoryManager::Free(m_chunks);
    m_chunks = nullptr;
    m_chunkCount = m_chunkTable = 0;
    m_written = m_blockSize = 0;
}

// Only the table of chunk pointers is reallocated; chunks never move, so slot addresses survive
// growth. The chunk count is rounded up, so one slot more than a full chunk needs two. If an
// allocation fails midway, the chunks already made are counted in m_chunkCount and the next call
// continues from there.
bool CDS_Queue::EnsureChunks(int32_t slots)
{
    const int32_t needed = int32_t((int64_t(slots) + kChunkSlots - 1) >> kChunkShift);
    if (needed > m_chunkTable) {
        int32_t table = m_chunkTable ? 2 * m_chunkTable : 4;
        if (table < needed) table = needed;
        auto* grown = static_cast<RValue**>(MemRealloc(m_chunks, uint64_t(table) * sizeof(RValue*)));
        if (!grown) return false;
        m_chunks = grown;
        m_chunkTable = table;
    }
    while (m_chunkCount < needed) {
        auto* chunk = static_cast<RValue*>(MemAlloc(uint64_t(kChunkSlots) * sizeof(RValue), false));
        if (!chunk) return false;
        m_chunks[m_chunkCount++] = chunk;
    }
    return true;
}

bool CDS_Queue::Resize(int32_t size)
{
    if (!EnsureChunks(size)) return false;
    // Slots at or past m_written read as real 0 already; only slots that
    // held something past the old block size are reset.
    const int32_t kept = m_blockSize < size ? m_blockSize : size;
    const int32_t limit = m_written < size ? m_written : size;
    // This matters when a cleared queue is reused. With 48 slots written, the first enqueue sets
    // the block size to 16; the growth to 32 then resets slots 16 to 31. The raw writes release
    // nothing, which relies on slots outside head .. end - 1 holding no reference.
    for (int32_t i = kept; i < limit; ++i) {
        RValue* slot = Slot(i);
        slot->v64 = 0;
        slot->flags = 0;
        slot->kind = VALUE_REAL;
    }
    m_blockSize = size;
    return true;
}

void CDS_Queue::EnqueueSlow(const RValue* value)
{
    if (m_end >= m_capacity) {
        if (!Resize(m_end + 16)) return;
        m_capacity = m_end + 16;
    }
    RValue* slot = Slot(m_end);
    // A slot at or past m_written has had no value put in it yet, so it gets a valid one before
    // Store works on it.
    if (m_end >= m_written) {
        *slot = RValue_Undefined();
        m_written = m_end + 1;
    }
    Store(slot, value);
    ++m_end;
}

// Slides the live slots down to index 0: head 5 and end 8 become head 0 and end 3. Capacity and
// m_written are unchanged.
void CDS_Queue::Compact()
{
    // The moved references stay counted once: raw moves, the old slots
    // left real 0. The slot Dequeue hands out lies at or past the new end,
    // so it is kept. Runs that stay inside one chunk on both sides move as
    // blocks; source and destination never overlap (head >= live).
    const int32_t live = m_end - m_head;
    for (int32_t i = 0; i < live;) {
        const int32_t from = m_head + i;
        // Each run is cut at the nearer chunk boundary of source and destination. If chunks had 8
        // slots, head 13 and end 23 would move in runs of 3, 5 and 2.
        int32_t run = live - i;
        run = std::min(run, kChunkSlots - (i & (kChunkSlots - 1)));
        run = std::min(run, kChunkSlots - (from & (kChunkSlots - 1)));
        std::memcpy(static_cast<void*>(Slot(i)), Slot(from), size_t(run) * sizeof(RValue));
        std::memset(static_cast<void*>(Slot(from)), 0, size_t(run) * sizeof(RValue));
        i += run;
    }
    m_end = live;
    m_head = 0;
}

// Keeps the chunks for reuse. Every slot below the old capacity ends up holding a valid value,
// which is why m_written may be raised to it.
void CDS_Queue::Clear()
{
    for (int32_t i = 0; i < m_capacity; ++i) {
        if (i < m_written) DsValue_Clear(Slot(i));
        else *Slot(i) = RValue_Undefined();
    }
    if (m_capacity > m_written) m_written = m_capacity;
    m_head = m_end = 0;
    m_capacity = 0;
    DetachProxy();
}

// Empties the queue and prepares size slots as undefined, reusing chunks it already has. The
// counters are zeroed before the allocation, so a failure leaves a valid empty queue.
bool CDS_Queue::Renew(int32_t size)
{
    for (int32_t i = m_head; i < m_end; ++i) DsValue_Clear(Slot(i));
    m_head = m_end = m_capacity = 0;
    m_written = m_blockSize = 0;
    if (!EnsureChunks(size)) return false;
    for (int32_t i = 0; i < size; ++i) *Slot(i) = RValue_Undefined();
    m_written = m_blockSize = m_capacity = size;
    return true;
}

void CDS_Queue::Assign(const CDS_Queue* source)
{
    if (source == this) return;
    if (!source) return Clear();
    if (source->Proxy()) EnsureProxy();
    if (!Renew(source->m_capacity)) return;
    DsRootScope scope(Proxy());
    // Slots are copied at the same indices, so the source's head and end apply unchanged. Source
    // slots at or past its m_written are not read, since they may never have been set.
    for (int32_t i = 0; i < m_capacity; ++i) {
        if (i < source->m_written) DsValue_Store(Slot(i), source->Slot(i));
        else Slot(i)->InitReal(0);
    }
    m_end = source->m_end;
    m_head = source->m_head;
}

void CDS_Queue::MarkValues(VXObjectBase* referrer)
{
    for (int32_t i = m_head; i < m_end; ++i) GC_MarkValue(Slot(i), referrer);
}

// --- Priority queue.

CDS_Priority::~CDS_Priority() { Clear(); }

// Both arrays share m_capacity, so it changes only once both have grown. The second is asked for
// the size the first actually reached, not the size requested, to keep them equal.
bool CDS_Priority::Grow(int32_t capacity)
{
    int32_t values = m_capacity;
    int32_t priorities = m_capacity;
    if (!DsSlots_Grow(&m_values, &values, capacity)) return false;
    if (!DsSlots_Grow(&m_priorities, &priorities, values)) return false;
    m_capacity = values;
    return true;
}

void CDS_Priority::Add(const RValue* value, const RValue* priority)
{
    if (!Grow(m_count + 1)) return;
    Store(&m_values[m_count], value);
    Store(&m_priorities[m_count], priority);
    ++m_count;
}

// Linear search; with duplicate values the lowest index wins, so changing or deleting by value
// affects just that one entry.
int32_t CDS_Priority::FindValue(const RValue* value) const
{
    for (int32_t i = 0; i < m_count; ++i) {
        if (DsValue_Compare(&m_values[i], value) == 0) return i;
    }
    return -1;
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority)
{
    const int32_t i = FindValue(value);
    if (i >= 0) Store(&m_priorities[i], priority);
}

RValue* CDS_Priority::FindPriority(const RValue* value)
{
    const int32_t i = FindValue(value);
    return i >= 0 ? &m_priorities[i] : nullptr;
}

// Fills the gap with the last pair, so entries do not keep insertion order: removing index 1 from
// A, B, C, D leaves A, D, C. That can change which of several equal entries is found first.
void CDS_Priority::RemoveAt(int32_t i)
{
    DsValue_Clear(&m_values[i]);
    DsValue_Clear(&m_priorities[i]);
    const int32_t last = m_count - 1;
    if (i != last) {
        m_values[i] = m_values[last];
        m_priorities[i] = m_priorities[last];
        // The references now belong to slot i, so the old slots are overwritten rather than
        // cleared, which would release them a second time.
        m_values[last] = RValue_Undefined();
        m_priorities[last] = RValue_Undefined();
    }
    --m_count;
}

void CDS_Priority::DeleteValue(const RValue* value)
{
    const int32_t i = FindValue(value);
    if (i >= 0) RemoveAt(i);
}

// Scans all priorities. The strict comparison keeps the lowest index on a tie: priorities 3, 7, 7
// give index 1 for max and 0 for min. An empty queue gives -1.
int32_t CDS_Priority::Best(bool max) const
{
    if (m_count == 0) return -1;
    int32_t best = 0;
    for (int32_t i = 1; i < m_count; ++i) {
        const int32_t c = DsValue_Compare(&m_priorities[i], &m_priorities[best]);
        if (max ? c > 0 : c < 0) best = i;
    }
    return best;
}

// The result points into the value array, so it holds only until the queue is next changed.
RValue* CDS_Priority::FindMax()
{
    const int32_t i = Best(true);
    return i >= 0 ? &m_values[i] : nullptr;
}

RValue* CDS_Priority::FindMin()
{
    const int32_t i = Best(false);
    return i >= 0 ? &m_values[i] : nullptr;
}

void CDS_Priority::DeleteMax(RValue* out)
{
    // An empty queue therefore yields real 0.
    out->AssignReal(0);
    const int32_t i = Best(true);
    if (i < 0) return;
    // The value is copied out before RemoveAt clears its slot.
    DsValue_Store(out, &m_values[i]);
    RemoveAt(i);
}

void CDS_Priority::DeleteMin(RValue* out)
{
    out->AssignReal(0);
    const int32_t i = Best(false);
    if (i < 0) return;
    DsValue_Store(out, &m_values[i]);
    RemoveAt(i);
}

void CDS_Priority::Clear()
{
    ClearSlots(m_values, 0, m_count);
    ClearSlots(m_priorities, 0, m_count);
    MemoryManager::Free(m_values);
    MemoryManager::Free(m_priorities);
    m_values = m_priorities = nullptr;
    m_count = m_capacity = 0;
    DetachProxy();
}

void CDS_Priority::Assign(const CDS_Priority* source)
{
    if (source == this) return;
    if (!source) return Clear();
    if (source->Proxy()) EnsureProxy();
    // Each copy needs its own capacity variable, because CopySlots clears that many old slots and
    // then writes the new size back.
    int32_t values = m_capacity;
    int32_t priorities = m_capacity;
    CopySlots(&m_values, &values, source->m_values, source->m_count, Proxy());
    CopySlots(&m_priorities, &priorities, source->m_priorities, source->m_count, Proxy());
    m_capacity = values < priorities ? values : priorities;
    // If either copy failed, the smaller capacity is 0 and the count becomes 0, so no index is
    // live without both a value and a priority.
    m_count = m_capacity >= source->m_count ? source->m_count : 0;
}

// Priorities are script values too and can hold references, so both arrays are marked.
void CDS_Priority::MarkValues(VXObjectBase* referrer)
{
    for (int32_t i = 0; i < m_count; ++i) {
        GC_MarkValue(&m_values[i], referrer);
        GC_MarkValue(&m_priorities[i], referrer);
    }
}
