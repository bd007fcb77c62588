// Fixed-size block pools (CBucket): memory is taken in large chunks, each
// chunk is carved into blocks of one size, and blocks are handed out and
// given back. Chunks are never returned and a pool never shrinks. The
// tracked allocator keeps one pool per small size class; the script
// runtime's value cells and the interpreter's stacks are pools too.
//
// Chunk layout (every pool):
//   bytes 0-7    the pool's previous chunk (the chunk list runs newest first)
//   bytes 8-15   the owning pool
//   bytes 16-    filled with 0x78 when the chunk is made; the blocks
// The first block starts at the first multiple of the block size strictly
// above chunk start + 16, so every block is aligned to its own size, and the
// blocks follow back to back. Up to one block size goes to that alignment,
// which is why a chunk carves one block fewer than payload / block size and
// why a chunk is 16 + block size + payload bytes.
//
// Free blocks. The newest chunk's blocks go out in address order, from a
// cursor, before any of them is touched. Blocks given back are kept in an
// array of addresses (the last one given back goes out first), never
// linked through their own memory: taking a run of blocks reads the array
// alone, so the taker can fetch the blocks ahead of using them instead of
// following a chain through memory that has gone cold. Only when the array
// cannot grow (no memory for it) are blocks linked through their first 8
// bytes on an overflow list, taken after the array's.
//
// Division of work: the pool's owner takes blocks (TakeBlock, TakeBlocks),
// gives runs of them back (ReturnBlocks) and supplies chunks (AddChunk),
// holding `lock`; Free takes the lock itself. The owner decides where chunk
// memory comes from.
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
    int32_t usedCount = 0;       // blocks handed out
    int32_t freeCount = 0;       // blocks free: given back, or carved and not yet handed out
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
    void PushFree(void* const* blocks, int32_t count);
    // Up to `max` free blocks into `out`; the count taken.
    int32_t PopFree(void** out, int32_t max, size_t blockSize);
    // Walks the chunk list; the caller holds the lock.
    bool ChunkHolds(const void* block, size_t payload) const;
    void CheckFreeListIn(size_t payload);

private:
    // Keeps a free block without counting it (the counts are the caller's).
    void Keep(void* block);

    void** m_given = nullptr;   // blocks given back, the last one on top
    int32_t m_givenCount = 0;
    int32_t m_givenCapacity = 0;
    void* m_overflow = nullptr;  // given back while the array could not grow
    uintptr_t m_cursor = 0;      // the newest chunk's next block never handed out
    uintptr_t m_carvedEnd = 0;   // one past its last block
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
        PushFree(&block, 1);
        return true;
    }

    // Owner, lock held: carves a chunk of kChunkBytes, whose blocks go out
    // next, lowest address first (blocks of the chunk before that were
    // never handed out are kept as given back).
    void AddChunk(void* chunk) { CarveChunk(chunk, blockSize, kBlocksPerChunk, payload); }

    // Owner, lock held: the next free block (zeroed when asked), or null when
    // the pool has none.
    void* TakeBlock(bool clear)
    {
        void* block = nullptr;
        if (PopFree(&block, 1, blockSize) == 0) return nullptr;
        if (clear) std::memset(block, 0, blockSize);
        return block;
    }

    // Owner, lock held: up to `max` free blocks into `out`, in the order
    // they would go out one at a time, none of them touched; the count.
    int32_t TakeBlocks(void** out, int32_t max) { return PopFree(out, max, blockSize); }

    // Owner, lock held: gives back `count` blocks; the last of them goes out
    // first.
    void ReturnBlocks(void* const* blocks, int32_t count) { PushFree(blocks, count); }
};
