// SLinkedList: a doubly linked list {first, last, count} of nodes {next,
// previous, item}, used for the instance lists of the objects. New nodes go
// after the last one and walks run from first to last, so a list keeps its
// items in the order they were added (creation order for instances).
//
// The items are not owned. An index from item to node makes removal by item
// constant-time (a burst of destroyed instances would otherwise scan the
// list once each); an item appended twice is indexed once, and its second
// node is found by a scan.
//
// The items are also kept in an array in list order (`order`), so that a
// walk over a long list can name the items ahead of the one it visits
// without chasing nodes (OrderedWalk). Invariant: the entries of `order`
// that are not empty (T{}) are the list's items from first to last, and a
// node's slot is its entry. Removing leaves an empty entry; the array is
// packed once the empty entries outnumber the items, never while a walk
// over it runs.
//
// Nodes come from chunks that the list owns (from the tracked allocator,
// each twice the size of the one before, up to kLargestChunk nodes), so a
// list's nodes lie together and a walk over a long list streams through a
// few cache lines instead of fetching every node from wherever the
// allocator put it. A removed node is kept for the next append; node memory
// is given back by Clear. A node pointer therefore stays readable until
// Clear, even after its removal (its fields then mean nothing), except in
// AddressSanitizer builds: there removed and unused nodes are poisoned, so
// that a walk that reads a removed node is reported as it was when every
// node was its own allocation (kPoisonsRemovedNodes).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "host/Memory_Manager.h"
#include "script/CHashMap.h"

#if defined(__SANITIZE_ADDRESS__)
#define SLINKEDLIST_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SLINKEDLIST_POISONS 1
#endif
#endif
#ifndef SLINKEDLIST_POISONS
#define SLINKEDLIST_POISONS 0
#endif

template <class T>
struct SLinkedList {
    struct Node {
        Node* next;
        Node* previous;
        T item;
        int32_t slot;  // entry in order
    };

    // Whether a removed node's memory is poisoned (see above).
    static constexpr bool kPoisonsRemovedNodes = SLINKEDLIST_POISONS != 0;

    Node* first = nullptr;
    Node* last = nullptr;
    int32_t count = 0;
    // The items in list order, with empty entries where items were removed
    // (see above). Walks read it by index: appends may move it.
    std::vector<T> order;

    SLinkedList() = default;
    SLinkedList(const SLinkedList&) = delete;
    SLinkedList& operator=(const SLinkedList&) = delete;
    ~SLinkedList() { Clear(); }

    void Append(T item)
    {
        Node* node = NewNode();
        node->item = item;
        node->slot = int32_t(order.size());
        order.push_back(item);
        node->next = nullptr;
        node->previous = last;
        if (last) last->next = node;
        else first = node;
        last = node;
        ++count;
        // The index is made by the first append: most objects of a large
        // game never have an instance.
        if (!index) index.emplace(8);
        if (index->Find(item)) ++duplicates;
        else index->Insert(item, node);
    }

    // Unlinks and frees a node holding the item (the indexed one, its first
    // node); false when none does.
    bool Remove(T item)
    {
        if (!index) return false;
        auto* entry = index->Find(item);
        if (!entry) return false;
        Node* node = entry->value;
        index->Remove(item);
        Unlink(node);
        if (duplicates > 0) {
            // Another node of the same item takes over the index.
            for (Node* other = first; other; other = other->next) {
                if (other->item != item) continue;
                index->Insert(item, other);
                --duplicates;
                break;
            }
        }
        return true;
    }

    // Frees every node; the items are left alone.
    void Clear()
    {
        while (Chunk* chunk = chunks) {
            chunks = chunk->previous;
            ASAN_UNPOISON_MEMORY_REGION(chunk->Nodes(), size_t(chunk->size) * sizeof(Node));
            MemoryManager::Free(chunk);
        }
        chunkSize = chunkUsed = 0;
        spare = nullptr;
        first = last = nullptr;
        count = 0;
        duplicates = 0;
        if (index) index->Clear();
        // A walk running meanwhile finds the array empty and ends.
        order.clear();
        orderHoles = 0;
    }

    // A walk over the items in list order, by the array: visits them as
    //     for (node = first; node; node = next) { next = node->next; visit(node->item); }
    // does, the item after the one Next returns fixed before the visit. A
    // visit may append (the walk reaches the new items unless it was on the
    // last item) or remove items; one removed before its turn is passed
    // over (the node walk would read a removed node). Ahead(d) names the
    // item d entries past the current one, for fetching, or T{}.
    class OrderedWalk {
    public:
        explicit OrderedWalk(const SLinkedList& list) : m_list(list) { ++m_list.orderWalks; }
        ~OrderedWalk() { --m_list.orderWalks; }
        OrderedWalk(const OrderedWalk&) = delete;
        OrderedWalk& operator=(const OrderedWalk&) = delete;

        // The next item, or T{} at the end.
        T Next()
        {
            const std::vector<T>& order = m_list.order;
            size_t k = m_started ? m_k + 1 : 0;
            if (m_started && !m_hasNext) return T{};
            m_started = true;
            while (k < order.size() && !order[k]) ++k;
            if (k >= order.size()) {
                m_hasNext = false;
                return T{};
            }
            m_k = k;
            size_t after = k + 1;
            while (after < order.size() && !order[after]) ++after;
            m_hasNext = after < order.size();
            return order[k];
        }
        T Ahead(size_t d) const
        {
            const size_t k = (m_started ? m_k : 0) + d;
            return k < m_list.order.size() ? m_list.order[k] : T{};
        }

    private:
        const SLinkedList& m_list;
        size_t m_k = 0;
        bool m_started = false;
        bool m_hasNext = true;
    };

private:
    static constexpr int32_t kFirstChunk = 4;
    static constexpr int32_t kLargestChunk = 256;

    // A chunk header followed by its nodes.
    struct Chunk {
        Chunk* previous;
        int32_t size;  // nodes
        Node* Nodes() { return reinterpret_cast<Node*>(this + 1); }
    };
    static_assert(alignof(Node) <= alignof(Chunk) && sizeof(Chunk) % alignof(Node) == 0);

    Node* NewNode()
    {
        Node* node = spare;
        if (node) {
            ASAN_UNPOISON_MEMORY_REGION(node, sizeof(Node));
            spare = node->next;
            return node;
        }
        if (chunkUsed == chunkSize) {
            const int32_t size =
                chunkSize == 0 ? kFirstChunk : (chunkSize < kLargestChunk ? chunkSize * 2 : chunkSize);
            auto* chunk = static_cast<Chunk*>(MemAlloc(sizeof(Chunk) + uint64_t(size) * sizeof(Node), true));
            chunk->previous = chunks;
            chunk->size = size;
            ASAN_POISON_MEMORY_REGION(chunk->Nodes(), size_t(size) * sizeof(Node));
            chunks = chunk;
            chunkSize = size;
            chunkUsed = 0;
        }
        node = &chunks->Nodes()[chunkUsed++];
        ASAN_UNPOISON_MEMORY_REGION(node, sizeof(Node));
        return node;
    }

    void Unlink(Node* node)
    {
        if (node->previous) node->previous->next = node->next;
        else first = node->next;
        if (node->next) node->next->previous = node->previous;
        else last = node->previous;
        order[size_t(node->slot)] = T{};
        ++orderHoles;
        node->next = spare;
        node->previous = nullptr;
        spare = node;
        ASAN_POISON_MEMORY_REGION(node, sizeof(Node));
        --count;
        if (orderWalks == 0 && orderHoles >= 16 && orderHoles > count) PackOrder();
    }

    // Drops the empty entries of order.
    void PackOrder()
    {
        int32_t k = 0;
        for (Node* node = first; node; node = node->next) {
            node->slot = k;
            order[size_t(k++)] = node->item;
        }
        order.resize(size_t(k));
        orderHoles = 0;
    }

    Chunk* chunks = nullptr;  // the newest first
    int32_t chunkSize = 0;    // nodes in the newest chunk
    int32_t chunkUsed = 0;    // of which handed out
    Node* spare = nullptr;    // removed nodes, chained through next

    std::optional<CHashMap<T, Node*>> index;
    int32_t duplicates = 0;  // nodes of items appended again
    int32_t orderHoles = 0;  // empty entries of order
    // Walks over order running now (OrderedWalk); the array is not packed
    // while there are any.
    mutable int32_t orderWalks = 0;
};

#undef SLINKEDLIST_POISONS
