// SLinkedList: a doubly linked list {first, last, count} of nodes {next,
// previous, item}, used for the instance lists of the objects. New nodes go
// after the last one and walks run from first to last, so a list keeps its
// items in the order they were added (creation order for instances).
//
// Nodes come from the tracked allocator; the items are not owned.
#pragma once
#include <cstdint>

#include "host/Memory_Manager.h"

template <class T>
struct SLinkedList {
    struct Node {
        Node* next;
        Node* previous;
        T item;
    };

    Node* first = nullptr;
    Node* last = nullptr;
    int32_t count = 0;

    SLinkedList() = default;
    SLinkedList(const SLinkedList&) = delete;
    SLinkedList& operator=(const SLinkedList&) = delete;
    ~SLinkedList() { Clear(); }

    void Append(T item)
    {
        Node* node = static_cast<Node*>(MemAlloc(sizeof(Node), true));
        node->item = item;
        node->previous = last;
        if (last) last->next = node;
        else first = node;
        last = node;
        ++count;
    }

    // Unlinks and frees the first node holding the item; false when none
    // does.
    bool Remove(T item)
    {
        for (Node* node = first; node; node = node->next) {
            if (node->item != item) continue;
            if (node->previous) node->previous->next = node->next;
            else first = node->next;
            if (node->next) node->next->previous = node->previous;
            else last = node->previous;
            MemoryManager::Free(node);
            --count;
            return true;
        }
        return false;
    }

    // Frees every node; the items are left alone.
    void Clear()
    {
        for (Node* node = first; node;) {
            Node* next = node->next;
            MemoryManager::Free(node);
            node = next;
        }
        first = last = nullptr;
        count = 0;
    }
};
