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

// Every node is let go where it stands (its neighbours are let go in turn,
// so none is written through another), and the list is emptied at the end:
// one pass over the instances, not a second touch of each next one.
void WithList_TakeAll(std::vector<VXObjectBase*>& out)
{
    InstanceListNode& list = List();
    for (InstanceListNode* node = list.next; node != &list;) {
        InstanceListNode* next = node->next;
        out.push_back(InstanceOf(node));
        node->next = node->previous = node;
        node->owner = nullptr;
        node = next;
    }
    list.next = list.previous = &list;
}

bool WithList_Empty() { return List().next == &List(); }
