// The with-gathering list (see Instance_WithList.h).
#include "instance/Instance_WithList.h"

#include <cstddef>

#include "instance/CInstance.h"

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// CInstance has a virtual table, but its list node sits at a fixed offset.
const size_t kNodeOffset = offsetof(CInstance, withLink);
#pragma GCC diagnostic pop

InstanceListNode& List()
{
    static InstanceListNode list;
    return list;
}

CInstance* InstanceOf(InstanceListNode* node)
{
    return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(node) - kNodeOffset);
}

void Unlink(InstanceListNode* node)
{
    node->previous->next = node->next;
    node->next->previous = node->previous;
    node->next = node->previous = node;
    node->owner = nullptr;
}

}  // namespace

bool WithList_AppendCheck(CInstance* instance)
{
    InstanceListNode& list = List();
    InstanceListNode* node = &instance->withLink;
    const bool wasListed = node->owner == &list;
    if (wasListed) Unlink(node);
    node->previous = list.previous;
    node->next = &list;
    list.previous->next = node;
    list.previous = node;
    node->owner = &list;
    return wasListed;
}

void WithList_Append(CInstance* instance) { WithList_AppendCheck(instance); }

void WithList_TakeAll(std::vector<VXObjectBase*>& out)
{
    InstanceListNode& list = List();
    while (list.next != &list) {
        InstanceListNode* node = list.next;
        out.push_back(InstanceOf(node));
        Unlink(node);
    }
}

bool WithList_Empty() { return List().next == &List(); }
