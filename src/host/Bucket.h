// Fixed-size block pools (CBucket): memory is taken in large chunks, each
// chunk is carved into blocks of one size, and blocks are handed out from a
// free list and given back to it. Chunks are never returned and a pool never
// shrinks. The tracked allocator keeps one pool per small size class; the
// script runtime's value cells and the interpreter's stacks are pools too.
//
// Chunk layout (every pool):
//   bytes 0-7    the pool's previous chunk (the chunk list runs newest first)
//   bytes 8-15   the owning pool
//   bytes 16-    filled with 0x78 when the chunk is made; the blocks
// The first block starts at the first multiple of the block size strictly
// above chunk start + 16, so every block is aligned to its own size, and the
// blocks follow back to back. Up to one block size goes to that alignment,
// which is why a chunk carves one block fewer than payload / block size and
// why a chunk is 16 + block size + payload bytes. Free blocks are linked
// through their first 8 bytes.
//
// Division of work: the pool's owner takes blocks (TakeBlock), puts back
// chains of them (ReturnChain) and supplies chunks (AddChunk), holding
// `lock`; Free takes the lock itself. The owner decides where chunk memory
// comes from.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/Thread.h"

class CBucketBase {
public:
    struct Chunk {
        Chunk* previous;
        CBucketBase* owner;
    };
    static constexpr size_t kChunkHeaderBytes = 16;
    static constexpr uint8_t kChunkFill = 0x78;

    // Empties the lists, zeroes the counts and creates the lock (once).
    virtual void Init();
    // Under the lock: every free block must lie inside the payload of one of
    // the pool's chunks; one that does not is fatal (the process stops).
    virtual void CheckFreeList() = 0;
    virtual size_t GetBlockSize() const = 0;
    // Gives a block back. The trusting form takes any block; the checking
    // form returns false and changes nothing when no chunk of this pool
    // holds the block.
    virtual bool Free(void* block) = 0;

    Chunk* chunks = nullptr;     // newest chunk
    void* freeList = nullptr;    // first free block
    int32_t usedCount = 0;       // blocks handed out
    int32_t freeCount = 0;       // blocks on the free list
    Mutex lock;                  // "BucketMutex"

protected:
    // Constant-initialised, so a pool that is a static object exists before
    // any code runs, and has no destructor, so it outlives every static
    // destructor that may still give blocks back.
    constexpr CBucketBase() = default;
    ~CBucketBase() = default;
    CBucketBase(const CBucketBase&) = delete;
    CBucketBase& operator=(const CBucketBase&) = delete;

    void CarveChunk(void* chunk, size_t blockSize, size_t blockCount, size_t payload);
    void PushFree(void* block);
    void PushChain(void* first, void* last, int32_t count);
    void* PopFree(size_t blockSize, bool clear);
    // Walks the chunk list; the caller holds the lock.
    bool ChunkHolds(const void* block, size_t payload) const;
    void CheckFreeListIn(size_t payload);
};

template <size_t blockSize, size_t payload, bool trusting>
class CBucket final : public CBucketBase {
    static_assert(blockSize >= sizeof(void*) && (blockSize & (blockSize - 1)) == 0,
                  "blocks hold a free-list link and are aligned to their size");
    static_assert(payload % blockSize == 0 && payload / blockSize >= 2);

public:
    static constexpr size_t kBlockSize = blockSize;
    static constexpr size_t kPayloadBytes = payload;
    static constexpr size_t kChunkBytes = kChunkHeaderBytes + blockSize + payload;
    static constexpr size_t kBlocksPerChunk = payload / blockSize - 1;

    constexpr CBucket() = default;

    void CheckFreeList() override { CheckFreeListIn(payload); }
    size_t GetBlockSize() const override { return blockSize; }

    bool Free(void* block) override
    {
        MutexLock hold(&lock);
        if constexpr (!trusting) {
            if (!ChunkHolds(block, payload)) return false;
        }
        PushFree(block);
        return true;
    }

    // Owner, lock held: carves a chunk of kChunkBytes and puts its blocks on
    // the free list, lowest address first in line.
    void AddChunk(void* chunk) { CarveChunk(chunk, blockSize, kBlocksPerChunk, payload); }

    // Owner, lock held: the next free block (zeroed when asked), or null when
    // the free list is empty.
    void* TakeBlock(bool clear) { return PopFree(blockSize, clear); }

    // Owner, lock held: puts back `count` blocks that are already linked
    // through their first 8 bytes, first to last, in one step.
    void ReturnChain(void* first, void* last, int32_t count) { PushChain(first, last, count); }
};
