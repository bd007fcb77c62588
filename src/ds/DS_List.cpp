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

namespace {

// The pattern is copied bytewise because it is a NaN: only its exact bits, not its numeric value,
// tell an undefined slot from a stored number.
double UndefinedSlot()
{
    double d;
    std::memcpy(&d, &kDsListUndefinedSlot, sizeof d);
    return d;
}

// Compares bits, since a NaN never equals anything under ==, itself included.
bool IsUndefinedSlot(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits == kDsListUndefinedSlot;
}

}  // namespace

CDS_List::~CDS_List()
{
    // Numbers own nothing: only value slots need the clear (the base lets
    // the proxy go).
    if (!m_numbers) Clear();
    // m_items and m_reals share a union, so this frees the block of either layout.
    MemoryManager::Free(m_items);
}

RValue CDS_List::SlotValue(int32_t index) const
{
    if (!m_numbers) return m_items[index];
    const double d = m_reals[index];
    if (IsUndefinedSlot(d)) return RValue_Undefined();
    RValue v;
    v.val = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
    return v;
}

// Converts up to the capacity, not just the count, so that undefined markers left by a clear
// survive as real undefined values. A list with no storage only flips the flag. Nothing here turns
// m_numbers back on.
bool CDS_List::Widen()
{
    if (!m_numbers) return true;
    // The allocator clears the block: slots past the capacity read real 0.
    RValue* items = m_capacity > 0 ? static_cast<RValue*>(MemAlloc(uint64_t(m_capacity) * sizeof(RValue), true))
                                   : nullptr;
    if (m_capacity > 0 && !items) return false;
    for (int32_t i = 0; i < m_capacity; ++i) items[i] = SlotValue(i);
    // The old block must go before m_items is assigned: both pointers share one union, and the
    // assignment overwrites m_reals.
    MemoryManager::Free(m_reals);
    m_items = items;
    m_numbers = false;
    return true;
}

// Never shrinks. On failure m_items and m_capacity keep their old values, so the list stays usable
// at its old size.
bool CDS_List::Reserve(int32_t capacity)
{
    if (capacity <= m_capacity) return true;
    // The allocator clears the slots past the old ones: real 0 in both
    // layouts.
    const uint64_t slotBytes = m_numbers ? sizeof(double) : sizeof(RValue);
    void* grown = MemRealloc(m_items, uint64_t(capacity) * slotBytes);
    if (!grown) return false;
    m_items = static_cast<RValue*>(grown);
    m_capacity = capacity;
    return true;
}

bool CDS_List::Grow(int32_t needed)
{
    // Doubles (at least 16 slots more), so that n adds copy the slots a
    // bounded number of times each.
    int64_t capacity = int64_t(m_capacity) + std::max<int64_t>(m_capacity, 16);
    // A Set far past the end gets just what it needs: capacity 32 would double to 64, but needed
    // 100 gives 100. Adds alone go 0, 16, 32, 64.
    if (capacity < needed) capacity = needed;
    // Doubling stops at the slot count that the largest index needs. The sum is 64-bit so that it
    // cannot overflow before this cap.
    if (capacity > int64_t(kDsListMaxIndex) + 1) capacity = std::max<int64_t>(needed, int64_t(kDsListMaxIndex) + 1);
    return Reserve(int32_t(capacity));
}

void CDS_List::AddSlow(const RValue* value)
{
    // The layout is settled before growing, because Reserve sizes the block by the current layout.
    // If memory runs out here or in Grow, the value is not added and the count stays.
    if (m_numbers && !IsPlainNumber(value) && !Widen()) return;
    if (m_count >= m_capacity && !Grow(m_count + 1)) return;
    if (m_numbers) {
        m_reals[m_count++] = value->val;
        return;
    }
    Store(&m_items[m_count], value);
    ++m_count;
}

void CDS_List::Insert(int32_t index, const RValue* value)
{
    // index == m_count is allowed and appends; the memmove below then moves zero bytes.
    if (index < 0 || index > m_count) return;
    if (m_numbers && !IsPlainNumber(value) && !Widen()) return;
    if (m_count >= m_capacity && !Grow(m_count + 1)) return;
    if (m_numbers) {
        std::memmove(&m_reals[index + 1], &m_reals[index], size_t(m_count - index) * sizeof(double));
        m_reals[index] = value->val;
        ++m_count;
        return;
    }
    std::memmove(static_cast<void*>(&m_items[index + 1]), &m_items[index], size_t(m_count - index) * sizeof(RValue));
    // After the move this slot still holds the bytes of the element now at index + 1, which took
    // the reference along. Overwriting them raw keeps Store from treating that reference as this
    // slot's own.
    m_items[index] = RValue_Undefined();
    Store(&m_items[index], value);
    ++m_count;
}

// Success returns out itself, so a caller that passes a null out gets null either way.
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
    if (m_numbers && !IsPlainNumber(value) && !Widen()) return nullptr;
    if (index >= m_capacity && !Grow(index + 1)) return nullptr;
    if (m_numbers) {
        // The slots between the count and index become elements: undefined
        // ones among them are no numbers.
        for (int32_t i = m_count; i < index && m_numbers; ++i)
            if (IsUndefinedSlot(m_reals[i]) && !Widen()) return nullptr;
    }
    // Tested again because the gap scan may have widened the list. For example, clearing five
    // numbers and then setting index 3 finds undefined markers in slots 0 to 2 and widens; on a
    // fresh list the gap holds zeros and stays numeric.
    if (m_numbers) {
        if (index >= m_count) m_count = index + 1;
        if (out) {
            const RValue previous = SlotValue(index);
            DsValue_Store(out, &previous);
        }
        m_reals[index] = value->val;
        return out;
    }
    if (index >= m_count) m_count = index + 1;
    // The previous content has to be handed over before Store replaces it.
    if (out) DsValue_Store(out, &m_items[index]);
    Store(&m_items[index], value);
    return out;
}

// Unlike Set, this neither extends the list nor raises an error: an index outside it is ignored.
void CDS_List::Replace(int32_t index, const RValue* value)
{
    if (index < 0 || index >= m_count) return;
    if (m_numbers && IsPlainNumber(value)) {
        m_reals[index] = value->val;
        return;
    }
    if (!Widen()) return;
    Store(&m_items[index], value);
}

void CDS_List::Delete(int32_t index)
{
    if (index < 0 || index >= m_count) return;
    if (m_numbers) {
        std::memmove(&m_reals[index], &m_reals[index + 1], size_t(m_count - index - 1) * sizeof(double));
        m_reals[m_count - 1] = 0;
        --m_count;
        return;
    }
    // The element is released first, as the move overwrites its slot.
    DsValue_Clear(&m_items[index]);
    std::memmove(static_cast<void*>(&m_items[index]), &m_items[index + 1], size_t(m_count - index - 1) * sizeof(RValue));
    // The old last slot still duplicates the element that moved down. It is reset field by field,
    // without a release, because the reference now belongs to the slot before it.
    RValue& vacated = m_items[m_count - 1];
    vacated.v64 = 0;
    vacated.flags = 0;
    vacated.kind = VALUE_REAL;
    --m_count;
}

// Linear search through either layout; the first equal element wins, and -1 means none.
int32_t CDS_List::FindIndex(const RValue* value) const
{
    for (int32_t i = 0; i < m_count; ++i) {
        const RValue element = SlotValue(i);
        if (DsValue_Compare(&element, value) == 0) return i;
    }
    return -1;
}

void CDS_List::Sort(bool ascending)
{
    const int32_t d = ascending ? 1 : -1;
    auto less = [d](const RValue& a, const RValue& b) {
        int32_t c = DsValue_Compare(&a, &b);
        if (c == -2) c = -1;
        // Multiplying by d reverses the order: when descending, a comparison of 1 (a greater)
        // becomes -1, so a goes first.
        return c * d < 0;
    };
    if (!m_numbers) return DsSort(m_items, m_count, less);
    // The same comparisons on the numbers, so the same order as value
    // slots get.
    DsSort(m_reals, m_count, [&less](double a, double b) {
        RValue x, y;
        x.val = a;
        x.flags = 0;
        x.kind = VALUE_REAL;
        y.val = b;
        y.flags = 0;
        y.kind = VALUE_REAL;
        return less(x, y);
    });
}

void CDS_List::Shuffle()
{
    // Eight random swaps per element. An empty list makes no steps, so Random_Int is never asked
    // for a range of 0.
    const int64_t steps = int64_t(m_count) * 8;
    for (int64_t s = 0; s < steps; ++s) {
        const int32_t i1 = Random_Int(m_count);
        const int32_t i2 = Random_Int(m_count);
        if (m_numbers) {
            std::swap(m_reals[i1], m_reals[i2]);
            continue;
        }
        const RValue t = m_items[i1];
        m_items[i1] = m_items[i2];
        m_items[i2] = t;
    }
}

void CDS_List::Clear()
{
    DsMutexGuard lock;
    // Destroying a nested container can lead back to this list; the flag makes that inner call
    // return at once.
    if (busy) return;
    busy = true;
    if (m_numbers) {
        // Numbers own nothing; the slots read undefined, as cleared value
        // slots do.
        const double undefined = UndefinedSlot();
        for (int32_t i = 0; i < m_count; ++i) m_reals[i] = undefined;
    } else {
        for (int32_t i = 0; i < m_count; ++i) {
            // Must run while the marks are still in kind, since DsNested_Destroy reads them to
            // choose between map and list; the next line strips them.
            if (m_items[i].kind & kDsMarks) DsNested_Destroy(&m_items[i]);
            m_items[i].kind &= 0x0000FFFFu;
            DsValue_Clear(&m_items[i]);
        }
    }
    m_count = 0;
    DetachProxy();
    busy = false;
}

// Copies the capacity as well as the count, and the slots past the count too, so a later Set
// beyond the end finds the same gap content as in the source.
void CDS_List::Assign(const CDS_List* source)
{
    if (source == this) return;
    if (!source) return Clear();
    if (m_numbers && source->m_numbers) {
        // Numbers hold no references: the slots are copied as they are.
        if (source->m_capacity != m_capacity) {
            void* resized = MemRealloc(m_reals, uint64_t(source->m_capacity) * sizeof(double));
            // A null result counts as failure only if slots were asked for; an empty source may
            // leave no block.
            if (!resized && source->m_capacity > 0) return;
            m_reals = static_cast<double*>(resized);
            m_capacity = source->m_capacity;
        }
        if (m_capacity > 0) std::memcpy(m_reals, source->m_reals, size_t(m_capacity) * sizeof(double));
        m_count = source->m_count;
        return;
    }
    // Reached when either list has value slots. The target is widened even if the source holds
    // numbers, whose slots SlotValue converts one by one.
    if (!Widen()) return;
    // Slots beyond the source's capacity are about to be cut off, so what they hold is released
    // first.
    for (int32_t i = source->m_capacity; i < m_capacity; ++i) DsValue_Clear(&m_items[i]);
    if (source->m_capacity < m_capacity) {
        m_items = static_cast<RValue*>(MemRealloc(m_items, uint64_t(source->m_capacity) * sizeof(RValue)));
        m_capacity = source->m_capacity;
    } else if (!Reserve(source->m_capacity)) {
        return;
    }
    m_count = source->m_count;
    // The proxy must exist before the scope below is opened on it and the values are stored.
    if (source->Proxy()) EnsureProxy();
    DsRootScope scope(Proxy());
    for (int32_t i = 0; i < m_capacity; ++i) {
        const RValue slot = source->SlotValue(i);
        DsValue_Store(&m_items[i], &slot);
    }
}

void CDS_List::MarkValues(VXObjectBase* referrer)
{
    // A number slot holds no reference, so the collector has nothing to visit.
    if (m_numbers) return;
    for (int32_t i = 0; i < m_count; ++i) GC_MarkValue(&m_items[i], referrer);
}
