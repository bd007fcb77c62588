// ds_list: the growable array of script values behind the ds_list_*
// builtins, the lists JSON decoding builds and the lists the collision
// queries fill. Slots, marks and the proxy follow DS_Value.h: an element
// marked as a map or list owns that container, which the list's clear and
// destruction destroy.
//
// Growth: by max(capacity, 16) slots, or to what a Set needs when that is
// more.
// Slots from the count to the capacity hold no reference (real 0, or
// undefined after a clear). Sorting and shuffling move raw slots and never
// touch reference counts. Main thread, except Clear, which holds DsMutex.
//
// Two layouts of the same slots. A list starts with 8-byte slots that hold
// numbers only: each element is a real with no flags and no marks, and a
// slot past the count holds 0 or kDsListUndefinedSlot (undefined, left by a
// clear). The first value that is anything else (and the first Get, which
// hands out a slot's address) turns the list into 16-byte value slots for
// good. Scripts see no difference between the two.
#pragma once
#include <cstdint>

#include "ds/DS_Value.h"

// The bits of an undefined slot past the count in the number layout: a NaN
// whose payload no stored number may carry (such a number turns the list
// into value slots).
constexpr uint64_t kDsListUndefinedSlot = 0x7FF4D5115700DEF0ull;

class CDS_List final : public DS_Container {
public:
    CDS_List() : DS_Container(DS_KIND_LIST) {}
    ~CDS_List() override;

    // Appends a counted copy of the value.
    void Add(const RValue* value)
    {
        if (m_numbers && IsPlainNumber(value) && m_count < m_capacity) {
            m_reals[m_count++] = value->val;
            return;
        }
        if (m_numbers || m_count >= m_capacity) return AddSlow(value);
        RValue* slot = &m_items[m_count++];
        const uint32_t kind = value->Kind();
        // A value with nothing to count or mark goes into the empty slot
        // as it is (what the store rule does for it).
        if (!RValue_IsRefKind(kind) && kind != VALUE_PTR && !DsValue_IsCollectorKind(value)) {
            slot->v64 = value->v64;
            slot->flags = value->flags;
            slot->kind = value->kind;
            return;
        }
        Store(slot, value);
    }
    // 0 <= index <= count: inserts; otherwise nothing.
    void Insert(int32_t index, const RValue* value);
    // Stores at index, extending the list; out (may be null) takes the
    // slot's previous content. A negative index raises "DS_LIST index is
    // negative (%d)\n", one above kDsListMaxIndex raises its own error;
    // then nothing is stored and the result is null.
    RValue* Set(int32_t index, const RValue* value, RValue* out);
    void Replace(int32_t index, const RValue* value);
    void Delete(int32_t index);
    // The slot at index, or null outside the list. Handing out a slot's
    // address turns a number list into value slots.
    RValue* Get(int32_t index)
    {
        if (index < 0 || index >= m_count) return nullptr;
        if (m_numbers && !Widen()) return nullptr;
        return &m_items[index];
    }
    const RValue* Get(int32_t index) const { return const_cast<CDS_List*>(this)->Get(index); }
    // A plain copy of the element at index (no count taken: it is good for
    // as long as the element stays), false outside the list. Leaves the
    // layout alone.
    bool ValueAt(int32_t index, RValue* out) const
    {
        if (index < 0 || index >= m_count) return false;
        if (!m_numbers) {
            *out = m_items[index];
            return true;
        }
        out->val = m_reals[index];
        out->flags = 0;
        out->kind = VALUE_REAL;
        return true;
    }
    int32_t FindIndex(const RValue* value) const;
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    int32_t Capacity() const { return m_capacity; }
    // True while every slot holds a number in 8 bytes.
    bool HoldsNumbersOnly() const { return m_numbers; }
    void Sort(bool ascending);
    void Shuffle();
    // Removes every element, destroying the containers marks name; the
    // storage stays. Holds DsMutex.
    void Clear();
    void Assign(const CDS_List* source);

    char* Write() const;
    bool Read(const char* text, bool legacy);

    void MarkValues(VXObjectBase* referrer) override;

    // True while the list is being cleared: nested destruction skips it.
    bool busy = false;

private:
    // A real with no flags and no marks whose bits are not those of an
    // undefined slot: what an 8-byte slot holds.
    static bool IsPlainNumber(const RValue* value)
    {
        return value->kind == VALUE_REAL && value->flags == 0 && uint64_t(value->v64) != kDsListUndefinedSlot;
    }
    // The value a slot of either layout stands for (a plain copy).
    RValue SlotValue(int32_t index) const;
    bool Reserve(int32_t capacity);
    // Grows geometrically to hold at least needed slots.
    bool Grow(int32_t needed);
    void AddSlow(const RValue* value);
    // Turns the number slots into value slots; false when the memory for
    // them cannot be had (the list stays as it was).
    bool Widen();

    union {
        RValue* m_items = nullptr;  // value slots
        double* m_reals;            // number slots
    };
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    bool m_numbers = true;
};

// The list of an index, or null after "Data structure with index does not
// exist." (the collision builtins fill lists through it; DS_Table.h).
CDS_List* DsList_GetChecked(int32_t index);
