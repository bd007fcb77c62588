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
#pragma once
#include <cstdint>

#include "ds/DS_Value.h"

class CDS_List final : public DS_Container {
public:
    CDS_List() : DS_Container(DS_KIND_LIST) {}
    ~CDS_List() override;

    // Appends a counted copy of the value.
    void Add(const RValue* value)
    {
        if (m_count >= m_capacity) return AddGrowing(value);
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
    // The slot at index, or null outside the list.
    RValue* Get(int32_t index) { return (index >= 0 && index < m_count) ? &m_items[index] : nullptr; }
    const RValue* Get(int32_t index) const
    {
        return (index >= 0 && index < m_count) ? &m_items[index] : nullptr;
    }
    int32_t FindIndex(const RValue* value) const;
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    int32_t Capacity() const { return m_capacity; }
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
    bool Reserve(int32_t capacity);
    // Grows geometrically to hold at least needed slots.
    bool Grow(int32_t needed);
    void AddGrowing(const RValue* value);

    RValue* m_items = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};

// The list of an index, or null after "Data structure with index does not
// exist." (the collision builtins fill lists through it; DS_Table.h).
CDS_List* DsList_GetChecked(int32_t index);
