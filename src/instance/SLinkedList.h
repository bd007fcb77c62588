// SLinkedList: a doubly linked list {first, last, count} of nodes {next,
// previous, item}, used for the instance lists of the objects. New nodes go
// after the last one and walks run from first to last, so a list keeps its
// items in the order they were added (creation order for instances).
//
// Nodes come from the tracked allocator; the items are not owned. An index
// from item to node makes removal by item constant-time (a burst of
// destroyed instances would otherwise scan the list once each); an item
// appended twice is indexed once, and its second node is found by a scan.
#pragma once
#include <cstdint>

#include "host/Memory_Manager.h"
#include "script/CHashMap.h"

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
        node->next = nullptr;
        node->previous = last;
        if (last) last->next = node;
        else first = node;
        last = node;
        ++count;
        if (index.Find(item)) ++duplicates;
        else index.Insert(item, node);
    }

    // Unlinks and frees a node holding the item (the indexed one, its first
    // node); false when none does.
    bool Remove(T item)
    {
        auto* entry = index.Find(item);
        if (!entry) return false;
        Node* node = entry->value;
        index.Remove(item);
        Unlink(node);
        if (duplicates > 0) {
            // Another node of the same item takes over the index.
            for (Node* other = first; other; other = other->next) {
                if (other->item != item) continue;
                index.Insert(item, other);
                --duplicates;
                break;
            }
        }
        return true;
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
        duplicates = 0;
        index.Clear();
    }

private:
    void Unlink(Node* node)
    {
        if (node->previous) node->previous->next = node->next;
        else first = node->next;
        if (node->next) node->next->previous = node->previous;
        else last = node->previous;
        MemoryManager::Free(node);
        --count;
    }

    CHashMap<T, Node*> index{8};
    int32_t duplicates = 0;  // nodes of items appended again
};
