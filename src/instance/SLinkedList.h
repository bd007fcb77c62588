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
// in plain node pointers. While any walk runs, a removed node is unlinked
// but kept as it was left: its item is emptied (T{}; items are never T{})
// and its next still names the node that followed it, so a walk standing
// on it goes on to that node, as it would have gone had the node never
// been there; it returns to the spare nodes when the last walk ends. Clear
// while a walk runs empties every node and cuts its next, which ends every
// walk, and keeps the chunks until the last walk ends. So no walk ever
// reads reused or freed memory, and a walk pays nothing per visit for it.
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
#include <type_traits>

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
    ~SLinkedList()
    {
        Clear();
        FreeChunks(retiredChunks);
        retiredChunks = nullptr;
    }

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

    // Frees every node (while a walk runs, when the last walk ends); the
    // items are left alone.
    void Clear()
    {
        if (walks > 0) {
            // Every walk running meanwhile ends at its next step.
            for (Node* node = first; node;) {
                Node* following = node->next;
                node->item = T{};
                node->next = nullptr;
                node = following;
            }
            // The removed nodes kept for the walks lie in these chunks.
            if (chunks) {
                Chunk* oldest = chunks;
                while (oldest->previous) oldest = oldest->previous;
                oldest->previous = retiredChunks;
                retiredChunks = chunks;
                chunks = nullptr;
            }
            retired = nullptr;
        } else {
            FreeChunks(chunks);
            chunks = nullptr;
        }
        chunkSize = chunkUsed = 0;
        spare = nullptr;
        first = last = nullptr;
        count = 0;
        duplicates = 0;
        if (index) index->Clear();
    }

    // Visits the items from first to last as
    //     for (node = first; node; node = next) { next = node->next; visit(node->item); }
    // does, the node after the one visited fixed before the visit; a visit
    // may append (the walk reaches the new items unless it was on the last
    // item) or remove items, and one removed before its turn is passed over.
    // fetch(item) names each item `distance` turns before its visit (for
    // fetching its memory). Removed nodes met on the way (see above) are
    // neither fetched nor visited.
    template <class Fetch, class Visit>
    void WalkAll(size_t distance, Fetch&& fetch, Visit&& visit)
    {
        static_assert(std::is_pointer_v<T>, "a walk tells removed nodes by their emptied (null) item");
        WalkScope scope(*this);
        Node* a = first;
        for (size_t d = 0; d < distance && a; ++d) {
            fetch(a->item);
            a = a->next;
        }
        for (Node* node = first; node;) {
            Node* const following = node->next;
            if (a) {
                if (a->item != T{}) fetch(a->item);
                a = a->next;
            }
            if (node->item != T{}) visit(node->item);
            node = following;
        }
    }

private:
    static constexpr int32_t kFirstChunk = 4;
    static constexpr int32_t kLargestChunk = 256;

    // A walk's span (walks nest, and a visit may throw): the last one to
    // end hands the removed nodes kept for the walks back.
    class WalkScope {
    public:
        explicit WalkScope(SLinkedList& list) : m_list(list) { ++m_list.walks; }
        ~WalkScope()
        {
            if (--m_list.walks == 0 && (m_list.retired || m_list.retiredChunks)) m_list.ReleaseRetired();
        }
        WalkScope(const WalkScope&) = delete;
        WalkScope& operator=(const WalkScope&) = delete;

    private:
        SLinkedList& m_list;
    };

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
        --count;
        if (walks > 0) {
            // Kept for the walks (see above), chained through previous.
            node->item = T{};
            node->previous = retired;
            retired = node;
            return;
        }
        MakeSpare(node);
    }

    void MakeSpare(Node* node)
    {
        node->next = spare;
        node->previous = nullptr;
        spare = node;
        ASAN_POISON_MEMORY_REGION(node, sizeof(Node));
    }

    // The last walk has ended: the removed nodes kept for the walks become
    // spare, the chunks a Clear kept are freed.
    void ReleaseRetired()
    {
        while (Node* node = retired) {
            retired = node->previous;
            MakeSpare(node);
        }
        FreeChunks(retiredChunks);
        retiredChunks = nullptr;
    }

    static void FreeChunks(Chunk* chunk)
    {
        while (chunk) {
            Chunk* const previous = chunk->previous;
            ASAN_UNPOISON_MEMORY_REGION(chunk->Nodes(), size_t(chunk->size) * sizeof(Node));
            MemoryManager::Free(chunk);
            chunk = previous;
        }
    }

    Chunk* chunks = nullptr;  // the newest first
    int32_t chunkSize = 0;    // nodes in the newest chunk
    int32_t chunkUsed = 0;    // of which handed out
    Node* spare = nullptr;    // removed nodes, chained through next

    std::optional<CHashMap<T, Node*>> index;
    int32_t duplicates = 0;  // nodes of items appended again
    int32_t walks = 0;  // WalkAll calls running now
    // Nodes removed while walks run (chained through previous), and chunks
    // of a Clear made while walks run: kept until the last walk ends.
    Node* retired = nullptr;
    Chunk* retiredChunks = nullptr;
};

#undef SLINKEDLIST_POISONS
