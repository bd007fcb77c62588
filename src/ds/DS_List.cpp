// ds_list (DS_List.h).
#include "ds/DS_List.h"

#include <algorithm>
#include <cstring>

#include "ds/DS_Map.h"
#include "ds/DS_Sort.h"
#include "ds/DS_Table.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "host/Random.h"
#include "script/GC_Barrier.h"

CDS_List::~CDS_List()
{
    Clear();
    MemoryManager::Free(m_items);
}

bool CDS_List::Reserve(int32_t capacity)
{
    if (capacity <= m_capacity) return true;
    // The allocator clears the slots past the old ones.
    auto* grown = static_cast<RValue*>(MemRealloc(m_items, uint64_t(capacity) * sizeof(RValue)));
    if (!grown) return false;
    m_items = grown;
    m_capacity = capacity;
    return true;
}

bool CDS_List::Grow(int32_t needed)
{
    // Doubles (at least 16 slots more), so that n adds copy the slots a
    // bounded number of times each.
    int64_t capacity = int64_t(m_capacity) + std::max<int64_t>(m_capacity, 16);
    if (capacity < needed) capacity = needed;
    if (capacity > int64_t(kDsListMaxIndex) + 1) capacity = std::max<int64_t>(needed, int64_t(kDsListMaxIndex) + 1);
    return Reserve(int32_t(capacity));
}

void CDS_List::AddGrowing(const RValue* value)
{
    if (!Grow(m_count + 1)) return;
    Store(&m_items[m_count], value);
    ++m_count;
}

void CDS_List::Insert(int32_t index, const RValue* value)
{
    if (index < 0 || index > m_count) return;
    if (m_count >= m_capacity && !Grow(m_count + 1)) return;
    std::memmove(static_cast<void*>(&m_items[index + 1]), &m_items[index], size_t(m_count - index) * sizeof(RValue));
    m_items[index] = RValue_Undefined();
    Store(&m_items[index], value);
    ++m_count;
}

RValue* CDS_List::Set(int32_t index, const RValue* value, RValue* out)
{
    if (index < 0) {
        Error_Raise("DS_LIST index is negative (%d)\n", index);
        return nullptr;
    }
    if (index > kDsListMaxIndex) {
        Error_Raise("DS_LIST index %d is beyond the largest list index (%d)\n", index, kDsListMaxIndex);
        return nullptr;
    }
    if (index >= m_capacity && !Grow(index + 1)) return nullptr;
    if (index >= m_count) m_count = index + 1;
    if (out) DsValue_Store(out, &m_items[index]);
    Store(&m_items[index], value);
    return out;
}

void CDS_List::Replace(int32_t index, const RValue* value)
{
    if (index < 0 || index >= m_count) return;
    Store(&m_items[index], value);
}

void CDS_List::Delete(int32_t index)
{
    if (index < 0 || index >= m_count) return;
    DsValue_Clear(&m_items[index]);
    std::memmove(static_cast<void*>(&m_items[index]), &m_items[index + 1], size_t(m_count - index - 1) * sizeof(RValue));
    RValue& vacated = m_items[m_count - 1];
    vacated.v64 = 0;
    vacated.flags = 0;
    vacated.kind = VALUE_REAL;
    --m_count;
}

int32_t CDS_List::FindIndex(const RValue* value) const
{
    for (int32_t i = 0; i < m_count; ++i) {
        if (DsValue_Compare(&m_items[i], value) == 0) return i;
    }
    return -1;
}

void CDS_List::Sort(bool ascending)
{
    const int32_t d = ascending ? 1 : -1;
    DsSort(m_items, m_count, [d](const RValue& a, const RValue& b) {
        int32_t c = DsValue_Compare(&a, &b);
        if (c == -2) c = -1;
        return c * d < 0;
    });
}

void CDS_List::Shuffle()
{
    const int64_t steps = int64_t(m_count) * 8;
    for (int64_t s = 0; s < steps; ++s) {
        const int32_t i1 = Random_Int(m_count);
        const int32_t i2 = Random_Int(m_count);
        const RValue t = m_items[i1];
        m_items[i1] = m_items[i2];
        m_items[i2] = t;
    }
}

void CDS_List::Clear()
{
    DsMutexGuard lock;
    if (busy) return;
    busy = true;
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_items[i].kind & kDsMarks) DsNested_Destroy(&m_items[i]);
        m_items[i].kind &= 0x0000FFFFu;
        DsValue_Clear(&m_items[i]);
    }
    m_count = 0;
    DetachProxy();
    busy = false;
}

void CDS_List::Assign(const CDS_List* source)
{
    if (source == this) return;
    if (!source) return Clear();
    for (int32_t i = source->m_capacity; i < m_capacity; ++i) DsValue_Clear(&m_items[i]);
    if (source->m_capacity < m_capacity) {
        m_items = static_cast<RValue*>(MemRealloc(m_items, uint64_t(source->m_capacity) * sizeof(RValue)));
        m_capacity = source->m_capacity;
    } else if (!Reserve(source->m_capacity)) {
        return;
    }
    m_count = source->m_count;
    if (source->Proxy()) EnsureProxy();
    DsRootScope scope(Proxy());
    for (int32_t i = 0; i < m_capacity; ++i) DsValue_Store(&m_items[i], &source->m_items[i]);
}

void CDS_List::MarkValues(VXObjectBase* referrer)
{
    for (int32_t i = 0; i < m_count; ++i) GC_MarkValue(&m_items[i], referrer);
}
