// The value-cell pool: the 16-byte cells that hold member-map values.
//
// A CBucket of 16-byte blocks in 1 MiB chunks (65,535 cells each) behind
// its lock "BucketMutex", with a free list of returned cells in front of it
// that only the main thread uses, without the lock. Cells released on the
// collector thread never come here directly: they travel in a defer list
// and are returned by the main thread. Chunks are never given back.
//
// In the memory pass-through build (the sanitizer build) every cell is its
// own allocation and goes straight back to the allocator, so that a stale
// pointer to a released cell is caught.
#include <atomic>
#include <cstring>
#include <new>

#include "host/Bucket.h"
#include "host/Memory_Manager.h"
#include "script/GC_Barrier.h"
#include "script/RValue.h"

namespace {

std::atomic<int64_t> g_cellsInUse{0};
// Every cell handed out (main thread only), for the collector's pacing.
int64_t g_cellsAllocated = 0;

#ifndef RUNNER_MEMORY_PASSTHROUGH
using CellBucket = CBucket<16, 1 << 20, true>;

struct CellPool {
    CellBucket bucket;
    // The front free list, linked through the cells' first 8 bytes.
    void* front = nullptr;
    // Read by the memory statistics from any thread.
    std::atomic<int64_t> frontCount{0};
};

CellPool& Pool()
{
    static CellPool pool;
    static const bool ready = [] {
        pool.bucket.Init();
        // Free cells count as free memory in the allocator's figures.
        MemoryManager::SetValueCellFreeBytesSource([] {
            CellPool& p = Pool();
            int64_t cells = p.frontCount.load(std::memory_order_relaxed);
            {
                MutexLock hold(&p.bucket.lock);
                cells += p.bucket.freeCount;
            }
            return uint64_t(cells) * CellBucket::kBlockSize;
        });
        return true;
    }();
    (void)ready;
    return pool;
}

void* TakeFromBucket(CellBucket& bucket)
{
    MutexLock hold(&bucket.lock);
    void* cell = bucket.TakeBlock(true);
    if (!cell) {
        void* chunk = MemAlloc(CellBucket::kChunkBytes);
        if (!chunk) return nullptr;
        bucket.AddChunk(chunk);
        cell = bucket.TakeBlock(true);
    }
    return cell;
}
#endif

}  // namespace

RValue* GCValueCell_Alloc()
{
#ifdef RUNNER_MEMORY_PASSTHROUGH
    void* cell = MemAlloc(sizeof(RValue), true);
#else
    CellPool& pool = Pool();
    void* cell = pool.front;
    if (cell) {
        pool.front = *static_cast<void**>(cell);
        // Freed cells lie scattered: the next pop reads its link from a cell
        // fetched now, while the caller fills this one.
        __builtin_prefetch(pool.front, 1);
        pool.frontCount.fetch_sub(1, std::memory_order_relaxed);
        std::memset(cell, 0, sizeof(RValue));
    } else {
        cell = TakeFromBucket(pool.bucket);
    }
#endif
    if (!cell) throw std::bad_alloc();
    g_cellsInUse.fetch_add(1, std::memory_order_relaxed);
    ++g_cellsAllocated;
    return static_cast<RValue*>(cell);
}

void GCValueCell_Free(RValue* cell)
{
    if (!cell) return;
    g_cellsInUse.fetch_sub(1, std::memory_order_relaxed);
#ifdef RUNNER_MEMORY_PASSTHROUGH
    MemoryManager::Free(cell);
#else
    CellPool& pool = Pool();
    *reinterpret_cast<void**>(cell) = pool.front;
    pool.front = cell;
    pool.frontCount.fetch_add(1, std::memory_order_relaxed);
#endif
}

int64_t GCValueCell_InUse() { return g_cellsInUse.load(std::memory_order_relaxed); }
int64_t GCValueCell_Allocated() { return g_cellsAllocated; }
