// The size-independent part of the block pools (see Bucket.h).
#include "host/Bucket.h"

#include <cstdint>
#include <cstdlib>

#include "host/Console.h"

void CBucketBase::Init()
{
    chunks = nullptr;
    usedCount = 0;
    freeCount = 0;
    // The array's memory is kept for the pool's next use.
    m_givenCount = 0;
    m_overflow = nullptr;
    m_cursor = 0;
    m_carvedEnd = 0;
    // A second Init keeps the lock: another thread may be waiting on it.
    if (!lock.impl) Mutex_Create(&lock, "BucketMutex");
}

void CBucketBase::Keep(void* block)
{
    if (m_givenCount == m_givenCapacity) {
        // The array comes from the C heap, not from the pools it serves; it
        // grows by half so that a large release reallocates it a few times.
        const int64_t wanted = m_givenCapacity < 1024 ? 1024 : int64_t(m_givenCapacity) + m_givenCapacity / 2;
        const auto capacity = int32_t(wanted < INT32_MAX ? wanted : INT32_MAX);
        void* grown = capacity > m_givenCapacity ? std::realloc(m_given, size_t(capacity) * sizeof(void*)) : nullptr;
        if (!grown) {
            std::memcpy(block, &m_overflow, sizeof m_overflow);
            m_overflow = block;
            return;
        }
        m_given = static_cast<void**>(grown);
        m_givenCapacity = capacity;
    }
    m_given[m_givenCount++] = block;
}

void CBucketBase::CarveChunk(void* chunk, size_t blockSize, size_t blockCount, size_t payload)
{
    auto* bytes = static_cast<uint8_t*>(chunk);
    std::memset(bytes + kChunkHeaderBytes, kChunkFill, blockSize + payload);
    Chunk header{chunks, this};
    std::memcpy(bytes, &header, sizeof header);
    chunks = static_cast<Chunk*>(chunk);

    // Blocks of the previous chunk that never went out (another thread
    // added a chunk meanwhile) are kept as given back, the lowest on top.
    for (uintptr_t block = m_carvedEnd; block > m_cursor;) {
        block -= blockSize;
        Keep(reinterpret_cast<void*>(block));
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(bytes);
    m_cursor = (start + kChunkHeaderBytes + blockSize) & ~uintptr_t(blockSize - 1);
    m_carvedEnd = m_cursor + blockCount * blockSize;
    freeCount += int32_t(blockCount);
}

void CBucketBase::PushFree(void* const* blocks, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) Keep(blocks[i]);
    usedCount -= count;
    freeCount += count;
}

int32_t CBucketBase::PopFree(void** out, int32_t max, size_t blockSize)
{
    int32_t taken = 0;
    while (taken < max && m_givenCount > 0) out[taken++] = m_given[--m_givenCount];
    while (taken < max && m_overflow) {
        void* block = m_overflow;
        std::memcpy(&m_overflow, block, sizeof m_overflow);
        out[taken++] = block;
    }
    while (taken < max && m_cursor < m_carvedEnd) {
        out[taken++] = reinterpret_cast<void*>(m_cursor);
        m_cursor += blockSize;
    }
    freeCount -= taken;
    usedCount += taken;
    return taken;
}

bool CBucketBase::ChunkHolds(const void* block, size_t payload) const
{
    auto address = reinterpret_cast<uintptr_t>(block);
    for (const Chunk* c = chunks; c; c = c->previous) {
        uintptr_t begin = reinterpret_cast<uintptr_t>(c) + kChunkHeaderBytes;
        if (address >= begin && address < begin + payload) return true;
    }
    return false;
}

namespace {

[[noreturn]] void CorruptFreeBlock(const void* block)
{
    MainConsole.Output("Block pool free list is corrupt: free block %p lies in none of its chunks\n", block);
    Console_Flush();
    std::abort();
}

}  // namespace

void CBucketBase::CheckFreeListIn(size_t payload)
{
    MutexLock hold(&lock);
    for (int32_t i = 0; i < m_givenCount; ++i)
        if (!ChunkHolds(m_given[i], payload)) CorruptFreeBlock(m_given[i]);
    for (void* block = m_overflow; block;) {
        if (!ChunkHolds(block, payload)) CorruptFreeBlock(block);
        std::memcpy(&block, block, sizeof block);
    }
    if (m_cursor < m_carvedEnd && !ChunkHolds(reinterpret_cast<void*>(m_cursor), payload))
        CorruptFreeBlock(reinterpret_cast<void*>(m_cursor));
}
