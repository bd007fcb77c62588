// ds_stack, ds_queue and ds_priority (DS_Sequence.h).
#include "ds/DS_Sequence.h"

#include <cstring>

#include "host/Memory_Manager.h"
#include "script/GC_Barrier.h"

bool DsSlots_Grow(RValue** items, int32_t* capacity, int32_t needed)
{
    if (needed <= *capacity) return true;
    int64_t grown = 2 * int64_t(*capacity);
    if (grown < int64_t(*capacity) + 16) grown = int64_t(*capacity) + 16;
    if (grown < needed) grown = needed;
    if (grown > INT32_MAX / int64_t(sizeof(RValue))) grown = needed;
    auto* block = static_cast<RValue*>(MemRealloc(*items, uint64_t(grown) * sizeof(RValue)));
    if (!block) return false;
    std::memset(static_cast<void*>(block + *capacity), 0, size_t(grown - *capacity) * sizeof(RValue));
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
    ClearSlots(*items, 0, *capacity);
    MemoryManager::Free(*items);
    *items = nullptr;
    *capacity = 0;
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

void CDS_Stack::Push(const RValue* value)
{
    if (!DsSlots_Grow(&m_items, &m_capacity, m_count + 1)) return;
    Store(&m_items[m_count], value);
    ++m_count;
}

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
    if (source->Proxy()) EnsureProxy();
    const int32_t count = source->m_count;
    CopySlots(&m_items, &m_capacity, source->m_items, count, Proxy());
    m_count = m_capacity >= count ? count : 0;
}

void CDS_Stack::MarkValues(VXObjectBase* referrer)
{
    for (int32_t i = 0; i < m_count; ++i) GC_MarkValue(&m_items[i], referrer);
}

// --- Queue.

CDS_Queue::~CDS_Queue()
{
    Clear();
    MemoryManager::Free(m_items);
}

bool CDS_Queue::Reserve(int32_t capacity)
{
    if (!DsSlots_Grow(&m_items, &m_allocated, capacity)) return false;
    if (capacity > m_capacity) m_capacity = capacity;
    return true;
}

void CDS_Queue::Enqueue(const RValue* value)
{
    if (m_end >= m_capacity && !Reserve(m_end + 16)) return;
    Store(&m_items[m_end], value);
    ++m_end;
}

RValue* CDS_Queue::Dequeue()
{
    if (m_head == m_end) return nullptr;
    const int32_t h = m_head++;
    if (m_head > 16 && m_head > m_end / 2) {
        // The moved references stay counted once: raw moves, the old slots
        // left real 0. Slot h lies at or past the new end, so it is kept.
        const int32_t live = m_end - m_head;
        for (int32_t i = 0; i < live; ++i) {
            m_items[i] = m_items[m_head + i];
            m_items[m_head + i].v64 = 0;
            m_items[m_head + i].flags = 0;
            m_items[m_head + i].kind = VALUE_REAL;
        }
        m_end = live;
        m_head = 0;
    }
    return &m_items[h];
}

void CDS_Queue::Clear()
{
    ClearSlots(m_items, 0, m_allocated);
    m_head = m_end = 0;
    m_capacity = 0;
    DetachProxy();
}

void CDS_Queue::Assign(const CDS_Queue* source)
{
    if (source == this) return;
    if (!source) return Clear();
    if (source->Proxy()) EnsureProxy();
    CopySlots(&m_items, &m_allocated, source->m_items, source->m_capacity, Proxy());
    m_capacity = m_allocated >= source->m_capacity ? source->m_capacity : 0;
    m_end = m_capacity ? source->m_end : 0;
    m_head = m_capacity ? source->m_head : 0;
}

void CDS_Queue::MarkValues(VXObjectBase* referrer)
{
    for (int32_t i = m_head; i < m_end; ++i) GC_MarkValue(&m_items[i], referrer);
}

// --- Priority queue.

CDS_Priority::~CDS_Priority() { Clear(); }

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

void CDS_Priority::RemoveAt(int32_t i)
{
    DsValue_Clear(&m_values[i]);
    DsValue_Clear(&m_priorities[i]);
    const int32_t last = m_count - 1;
    if (i != last) {
        m_values[i] = m_values[last];
        m_priorities[i] = m_priorities[last];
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
    out->AssignReal(0);
    const int32_t i = Best(true);
    if (i < 0) return;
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
    int32_t values = m_capacity;
    int32_t priorities = m_capacity;
    CopySlots(&m_values, &values, source->m_values, source->m_count, Proxy());
    CopySlots(&m_priorities, &priorities, source->m_priorities, source->m_count, Proxy());
    m_capacity = values < priorities ? values : priorities;
    m_count = m_capacity >= source->m_count ? source->m_count : 0;
}

void CDS_Priority::MarkValues(VXObjectBase* referrer)
{
    for (int32_t i = 0; i < m_count; ++i) {
        GC_MarkValue(&m_values[i], referrer);
        GC_MarkValue(&m_priorities[i], referrer);
    }
}
