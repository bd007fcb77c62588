// The three sequential containers: ds_stack (last in, first out), ds_queue
// (first in, first out) and ds_priority (a bag of value and priority pairs
// searched linearly). Slots and the proxy follow DS_Value.h. All three grow
// by 16 slots. Main thread only.
//
// Queue: elements are slots head .. end - 1. Dequeue advances head; once
// head is past 16 and past half of end, the live elements move down to slot
// 0 (so the storage stays bounded while a queue is used as a stream).
//
// Priority: the best element is found by a scan (the lowest position wins
// among equal priorities); a removal moves the last pair into the hole, so
// positions, and the order among equal priorities, change.
#pragma once
#include <cstdint>

#include "ds/DS_Value.h"

class CDS_Stack final : public DS_Container {
public:
    CDS_Stack() : DS_Container(DS_KIND_STACK) {}
    ~CDS_Stack() override;
    void Push(const RValue* value);
    // The former top slot (its value moves to the caller), or null.
    RValue* Pop();
    RValue* Top() { return m_count ? &m_items[m_count - 1] : nullptr; }
    // The element `depth` places below the top (0: the top), or null.
    RValue* FromTop(int32_t depth) { return depth >= 0 && depth < m_count ? &m_items[m_count - 1 - depth] : nullptr; }
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    void Clear();
    void Assign(const CDS_Stack* source);
    char* Write() const;
    bool Read(const char* text, bool legacy);
    void MarkValues(VXObjectBase* referrer) override;

private:
    RValue* m_items = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;  // allocated slots (grown geometrically)
};

class CDS_Queue final : public DS_Container {
public:
    CDS_Queue() : DS_Container(DS_KIND_QUEUE) {}
    ~CDS_Queue() override;
    // Inline for the common case: room in the capacity and a value that
    // holds no collector object (the slot past the end holds no reference,
    // so it takes a counted copy without a release).
    void Enqueue(const RValue* value)
    {
        if (m_end >= m_capacity || DsValue_IsCollectorKind(value)) return EnqueueSlow(value);
        RValue* slot = Slot(m_end);
        if (m_end >= m_written) m_written = m_end + 1;
        if (RValue_IsRefKind(value->kind)) {
            RValue_CopyInit(slot, value);
        } else {
            slot->v64 = value->v64;
            slot->flags = value->flags & ~uint32_t(VALUE_FLAG_OWNS_PTR);  // a copy never owns
            slot->kind = value->kind;
        }
        ++m_end;
    }
    // The former head slot (its value moves to the caller), or null. The
    // slot stays valid until the next change of the queue.
    RValue* Dequeue()
    {
        if (m_head == m_end) return nullptr;
        const int32_t h = m_head++;
        if (m_head > 16 && m_head > m_end / 2) Compact();
        return Slot(h);
    }
    RValue* Head() { return m_head < m_end ? Slot(m_head) : nullptr; }
    RValue* Tail() { return m_head < m_end ? Slot(m_end - 1) : nullptr; }
    // The element `behind` places behind the head (0: the next to
    // dequeue), or null.
    RValue* FromHead(int32_t behind) { return behind >= 0 && behind < m_end - m_head ? Slot(m_head + behind) : nullptr; }
    int32_t Size() const { return m_end - m_head; }
    bool Empty() const { return m_head == m_end; }
    int32_t HeadIndex() const { return m_head; }
    int32_t EndIndex() const { return m_end; }
    void Clear();
    void Assign(const CDS_Queue* source);
    char* Write() const;
    bool Read(const char* text, bool legacy);
    void MarkValues(VXObjectBase* referrer) override;

private:
    // Slots live in chunks of 1024 (16 KiB, a block size the allocator
    // pools), so a growing queue never copies itself and a queue made and
    // drained again reuses the same blocks.
    static constexpr int32_t kChunkShift = 10;
    static constexpr int32_t kChunkSlots = 1 << kChunkShift;
    RValue* Slot(int32_t i) { return &m_chunks[i >> kChunkShift][i & (kChunkSlots - 1)]; }
    const RValue* Slot(int32_t i) const { return &m_chunks[i >> kChunkShift][i & (kChunkSlots - 1)]; }
    bool EnsureChunks(int32_t slots);
    void EnqueueSlow(const RValue* value);
    // Once head is past 16 and past half the end, the elements move down
    // to slot 0 (the moved-from slots left real 0).
    void Compact();
    // The storage becomes `size` slots, as a reallocation of the block would
    // make it: slots past the old block size read as real 0.
    bool Resize(int32_t size);
    // Empties the queue into a new storage of exactly `size` undefined
    // slots (capacity `size`), for a copy or a read to fill.
    bool Renew(int32_t size);
    void FreeChunks();

    RValue** m_chunks = nullptr;
    int32_t m_chunkCount = 0;
    int32_t m_chunkTable = 0;
    int32_t m_end = 0;
    int32_t m_head = 0;
    int32_t m_capacity = 0;   // grows by 16 slots; the text form writes them all
    int32_t m_blockSize = 0;  // the storage's size, which a clear keeps
    int32_t m_written = 0;    // slots below hold values; the rest is raw and reads as real 0
};

class CDS_Priority final : public DS_Container {
public:
    CDS_Priority() : DS_Container(DS_KIND_PRIORITY) {}
    ~CDS_Priority() override;
    void Add(const RValue* value, const RValue* priority);
    void ChangePriority(const RValue* value, const RValue* priority);
    RValue* FindPriority(const RValue* value);
    void DeleteValue(const RValue* value);
    RValue* FindMax();
    RValue* FindMin();
    // out := real 0, then the best value, which is removed.
    void DeleteMax(RValue* out);
    void DeleteMin(RValue* out);
    // The pair at a storage position, or null outside the queue.
    RValue* ValueAt(int32_t i) { return i >= 0 && i < m_count ? &m_values[i] : nullptr; }
    const RValue* PriorityAt(int32_t i) const { return i >= 0 && i < m_count ? &m_priorities[i] : nullptr; }
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    void Clear();
    void Assign(const CDS_Priority* source);
    char* Write() const;
    bool Read(const char* text, bool legacy);
    void MarkValues(VXObjectBase* referrer) override;

private:
    int32_t Best(bool max) const;
    int32_t FindValue(const RValue* value) const;
    void RemoveAt(int32_t i);
    bool Grow(int32_t capacity);

    RValue* m_values = nullptr;
    RValue* m_priorities = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;  // allocated pairs (grown geometrically)
};

// Grows a block of slots to hold `needed`, zero-filling the new slots:
// at least 16 more, and at least twice as many.
bool DsSlots_Grow(RValue** items, int32_t* capacity, int32_t needed);
