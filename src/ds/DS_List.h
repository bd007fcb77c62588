// ds_list: growable lists of script values, kept in a table by index. This
// is the part the collision and place queries need: they append the
// instances they find to a list the game made. Lists own counted copies of
// their values.
//
// The values of a list are not yet seen by the collector: keep numbers,
// strings and instance references in them (what the queries store).
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "script/RValue.h"

class CDS_List {
public:
    CDS_List() = default;
    ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    // Appends a counted copy of the value.
    void Add(const RValue* value);
    int32_t Size() const { return int32_t(m_items.size()); }
    // The value at index, or null outside the list.
    const RValue* Get(int32_t index) const;
    void Clear();

private:
    std::vector<RValue> m_items;
};

// A new empty list; returns its index.
int32_t DsList_Create();
// The list of an index, or null.
CDS_List* DsList_Get(int32_t index);
// As DsList_Get, raising "Data structure with index does not exist." when
// there is no such list.
CDS_List* DsList_GetChecked(int32_t index);
// Frees the list; false when there is none.
bool DsList_Destroy(int32_t index);
// Frees every list (shutdown).
void DsList_FreeAll();
