// The collision work lists: intrusive doubly linked lists threaded through
// the instances' collisionDirtyLink and collisionEventLink nodes. Each list
// has a sentinel head; a node knows the list it is in (owner), and an
// unlinked node points to itself.
//
// Main thread only.
#pragma once
#include <cstddef>

#include "instance/CInstance.h"

struct CollisionWorkList {
    explicit CollisionWorkList(size_t offset) : nodeOffset(offset) { head.next = head.previous = &head; }
    CollisionWorkList(const CollisionWorkList&) = delete;
    CollisionWorkList& operator=(const CollisionWorkList&) = delete;

    InstanceListNode head;  // sentinel: head.next is the first node
    // Offset of the list's node inside CInstance.
    size_t nodeOffset;

    bool Empty() const { return head.next == &head; }
    CInstance* First() const { return Empty() ? nullptr : InstanceOf(head.next); }
    CInstance* InstanceOf(InstanceListNode* node) const
    {
        return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(node) - nodeOffset);
    }
    InstanceListNode* NodeOf(CInstance* instance) const
    {
        return reinterpret_cast<InstanceListNode*>(reinterpret_cast<char*>(instance) + nodeOffset);
    }

    // Unlinks the instance when linked anywhere, then links it first.
    void LinkAtHead(CInstance* instance)
    {
        InstanceListNode* node = NodeOf(instance);
        Unlink(node);
        node->next = head.next;
        node->previous = &head;
        head.next->previous = node;
        head.next = node;
        node->owner = this;
    }
    static void Unlink(InstanceListNode* node)
    {
        if (!node->Linked()) return;
        node->previous->next = node->next;
        node->next->previous = node->previous;
        node->next = node->previous = node;
        node->owner = nullptr;
    }
    void Unlink(CInstance* instance) { Unlink(NodeOf(instance)); }
    void Clear()
    {
        while (!Empty()) Unlink(head.next);
    }
};

CollisionWorkList& Collision_DirtyList();
CollisionWorkList& Collision_EventList();
