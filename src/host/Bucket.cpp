// The size-independent part of the block pools (see Bucket.h).
#include "host/Bucket.h"

#include <cstdlib>

#include "host/Console.h"

void CBucketBase::Init()
{
    chunks = nullptr;
    freeList = nullptr;
    usedCount = 0;
    freeCount = 0;
    // A second Init keeps the lock: another thread may be waiting on it.
    if (!lock.impl) Mutex_Create(&lock, "BucketMutex");
}

void CBucketBase::CarveChunk(void* chunk, size_t blockSize, size_t blockCount, size_t payload)
{
    auto* bytes = static_cast<uint8_t*>(chunk);
    std::memset(bytes + kChunkHeaderBytes, kChunkFill, blockSize + payload);
    Chunk header{chunks, this};
    std::memcpy(bytes, &header, sizeof header);
    chunks = static_cast<Chunk*>(chunk);

    uintptr_t start = reinterpret_cast<uintptr_t>(bytes);
    uintptr_t first = (start + kChunkHeaderBytes + blockSize) & ~uintptr_t(blockSize - 1);
    // Pushed from the top down so that blocks go out in address order.
    for (size_t i = blockCount; i-- > 0;) {
        PushFree(reinterpret_cast<void*>(first + i * blockSize));
    }
    // PushFree counts a returned block; carved blocks were never in use.
    usedCount += int32_t(blockCount);
}

void CBucketBase::PushFree(void* block)
{
    std::memcpy(block, &freeList, sizeof freeList);
    freeList = block;
    --usedCount;
    ++freeCount;
}

void CBucketBase::PushChain(void* first, void* last, int32_t count)
{
    std::memcpy(last, &freeList, sizeof freeList);
    freeList = first;
    usedCount -= count;
    freeCount += count;
}

void* CBucketBase::PopFree(size_t blockSize, bool clear)
{
    void* block = freeList;
    if (!block) return nullptr;
    std::memcpy(&freeList, block, sizeof freeList);
    --freeCount;
    ++usedCount;
    if (clear) std::memset(block, 0, blockSize);
    return block;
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

void CBucketBase::CheckFreeListIn(size_t payload)
{
    MutexLock hold(&lock);
    for (void* block = freeList; block;) {
        if (!ChunkHolds(block, payload)) {
            MainConsole.Output("Block pool free list is corrupt: free block %p lies in none of its chunks\n",
                               block);
            Console_Flush();
            std::abort();
        }
        std::memcpy(&block, block, sizeof block);
    }
}
