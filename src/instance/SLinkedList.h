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
// A walk that lets its visits change the list (WalkAll) keeps its places
// in cursors the list knows of: removing the node a cursor names moves the
// cursor on to the node after it, and Clear ends every walk, so no walk
// ever reads a removed node.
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
    };

    // Whether a removed node's memory is poisoned (see above).
    static constexpr bool kPoisonsRemovedNodes = SLINKEDLIST_POISONS != 0;

    Node* first = nullptr;
    Node* last = nullptr;
    int32_t count = 0;

    SLinkedList() = default;
    SLinkedList(const SLinkedList&) = delete;
    SLinkedList& operator=(const SLinkedList&) = delete;
    ~SLinkedList() { Clear(); }

    void Append(T item)
    {
        Node* node = NewNode();
        node->item = item;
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
        // A walk running meanwhile ends.
        for (Cursor* c = cursors; c; c = c->outer) c->node = nullptr;
        ++removals;
    }

    // Visits the items from first to last as
    //     for (node = first; node; node = next) { next = node->next; visit(node->item); }
    // does, the node after the one visited fixed before the visit; a visit
    // may append (the walk reaches the new items unless it was on the last
    // item) or remove items, and one removed before its turn is passed over.
    // fetch(item) names each item `distance` turns before its visit (for
    // fetching its memory). The walk keeps its places in registers and
    // rereads its cursors only after a visit that removed something.
    template <class Fetch, class Visit>
    void WalkAll(size_t distance, Fetch&& fetch, Visit&& visit) const
    {
        Cursor next, ahead;
        Tracked tracked(*this, next, ahead);
        Node* a = first;
        for (size_t d = 0; d < distance && a; ++d) {
            fetch(a->item);
            a = a->next;
        }
        for (Node* node = first; node;) {
            Node* following = node->next;
            if (a) {
                fetch(a->item);
                a = a->next;
            }
            next.node = following;
            ahead.node = a;
            const uint64_t before = removals;
            visit(node->item);
            if (removals != before) [[unlikely]] {
                following = next.node;
                a = ahead.node;
            }
            node = following;
        }
    }

private:
    static constexpr int32_t kFirstChunk = 4;

    // A walk's place (see above).
    struct Cursor {
        Node* node = nullptr;
        Cursor* outer = nullptr;  // the cursor registered before it
    };
    // A walk's two cursors, known to the list while the walk runs (walks
    // nest, and a visit may throw).
    class Tracked {
    public:
        Tracked(const SLinkedList& list, Cursor& next, Cursor& ahead) : m_list(list), m_next(next), m_ahead(ahead)
        {
            m_next.outer = &m_ahead;
            m_ahead.outer = list.cursors;
            list.cursors = &m_next;
        }
        ~Tracked()
        {
            Cursor** at = &m_list.cursors;
            while (*at && *at != &m_next) at = &(*at)->outer;
            if (*at) *at = m_ahead.outer;
        }
        Tracked(const Tracked&) = delete;
        Tracked& operator=(const Tracked&) = delete;

    private:
        const SLinkedList& m_list;
        Cursor& m_next;
        Cursor& m_ahead;
    };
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
        for (Cursor* c = cursors; c; c = c->outer)
            if (c->node == node) c->node = node->next;
        ++removals;
        node->next = spare;
        node->previous = nullptr;
        spare = node;
        ASAN_POISON_MEMORY_REGION(node, sizeof(Node));
        --count;
    }

    Chunk* chunks = nullptr;  // the newest first
    int32_t chunkSize = 0;    // nodes in the newest chunk
    int32_t chunkUsed = 0;    // of which handed out
    Node* spare = nullptr;    // removed nodes, chained through next

    std::optional<CHashMap<T, Node*>> index;
    int32_t duplicates = 0;  // nodes of items appended again
    // The cursors of the walks running now, the newest first.
    mutable Cursor* cursors = nullptr;
    uint64_t removals = 0;  // nodes unlinked, and Clears
};

#undef SLINKEDLIST_POISONS
