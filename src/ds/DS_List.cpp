// ds_list and its table (see DS_List.h).
#include "ds/DS_List.h"

#include "host/Error.h"

namespace {

std::vector<CDS_List*>& Lists()
{
    static std::vector<CDS_List*> lists;
    return lists;
}

}  // namespace

CDS_List::~CDS_List() { Clear(); }

void CDS_List::Add(const RValue* value)
{
    RValue copy = RValue_Undefined();
    RValue_CopyInit(&copy, value);
    m_items.push_back(copy);
}

const RValue* CDS_List::Get(int32_t index) const
{
    return (index >= 0 && size_t(index) < m_items.size()) ? &m_items[size_t(index)] : nullptr;
}

void CDS_List::Clear()
{
    for (RValue& v : m_items) RValue_Release(&v);
    m_items.clear();
}

int32_t DsList_Create()
{
    auto& lists = Lists();
    for (size_t i = 0; i < lists.size(); ++i) {
        if (!lists[i]) {
            lists[i] = new CDS_List;
            return int32_t(i);
        }
    }
    lists.push_back(new CDS_List);
    return int32_t(lists.size()) - 1;
}

CDS_List* DsList_Get(int32_t index)
{
    auto& lists = Lists();
    return (index >= 0 && size_t(index) < lists.size()) ? lists[size_t(index)] : nullptr;
}

CDS_List* DsList_GetChecked(int32_t index)
{
    CDS_List* list = DsList_Get(index);
    if (!list) Error_Raise("Data structure with index does not exist.");
    return list;
}

bool DsList_Destroy(int32_t index)
{
    CDS_List* list = DsList_Get(index);
    if (!list) return false;
    delete list;
    Lists()[size_t(index)] = nullptr;
    return true;
}

void DsList_FreeAll()
{
    for (CDS_List* list : Lists()) delete list;
    Lists().clear();
}
