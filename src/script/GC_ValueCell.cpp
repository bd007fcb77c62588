// The value-cell pool: the 16-byte cells that hold member-map values.
//
// Cells come in runs from blocks of 64 KiB, each aligned to its size, with a
// bitmap of the cells in use at its start. The pool fills one block at a
// time in address order (the next clear bit from a cursor), so the cells of
// one object, and of objects made together, lie side by side: building many
// values touches memory in order, and marking finds an object's cells in one
// or two cache lines. A block that freeing leaves at most half used is
// listed for reuse and filled again, in order, once the block in use is
// full; blocks are never given back. Main thread only: cells released on
// the collector thread travel in a defer list and are returned by the main
// thread.
//
// In the memory pass-through build (the sanitizer build) every cell is its
// own allocation and goes straight back to the allocator, so that a stale
// pointer to a released cell is caught.
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "host/Memory_Manager.h"
#include "script/GC_Barrier.h"
#include "script/RValue.h"

namespace {

// Written by the main thread alone (a plain load and store, no locked
// add), read by the memory statistics from any thread.
std::atomic<int64_t> g_cellsInUse{0};

void AddCellsInUse(int64_t delta)
{
    g_cellsInUse.store(g_cellsInUse.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

// Every cell handed out (main thread only), for the collector's pacing.
int64_t g_cellsAllocated = 0;

#ifndef RUNNER_MEMORY_PASSTHROUGH
constexpr size_t kCellBytes = 16;
constexpr size_t kBlockBytes = size_t(1) << 16;
constexpr int32_t kBlockCells = int32_t(kBlockBytes / kCellBytes);
constexpr int32_t kWords = kBlockCells / 64;

// A block's first cells hold its header; their bits stay set.
struct CellBlock {
    uint64_t inUse[kWords];
    int32_t live;    // cells handed out
    int32_t cursor;  // the next cell to look at while the block is filled
    bool listed;     // on the pool's list of blocks to reuse
};
constexpr int32_t kHeaderCells = int32_t((sizeof(CellBlock) + kCellBytes - 1) / kCellBytes);
constexpr int32_t kUsableCells = kBlockCells - kHeaderCells;
static_assert(sizeof(RValue) == kCellBytes);

struct CellPool {
    CellBlock* filling = nullptr;
    // Room for every block, so that listing one never allocates.
    std::vector<CellBlock*> reuse;
    // Every block made: blocks are never given back, and a full block whose
    // cells all went is held here (the leak checker sees it held).
    std::vector<CellBlock*> all;
    size_t blocks = 0;
    // Read by the memory statistics from any thread.
    std::atomic<int64_t> capacity{0};
};

// The pool itself, made at compile time (no guard on the way to it) and
// never destroyed: cells may be given back by static destructors.
union PoolHolder {
    CellPool pool;
    constexpr PoolHolder() : pool() {}
    ~PoolHolder() {}
};
constinit PoolHolder g_pool;

CellPool& Pool() { return g_pool.pool; }

// Free cells count as free memory in the allocator's figures, from the
// first block on (until then there are none).
void ReportFreeCells()
{
    MemoryManager::SetValueCellFreeBytesSource([] {
        const int64_t cells =
            Pool().capacity.load(std::memory_order_relaxed) - g_cellsInUse.load(std::memory_order_relaxed);
        return uint64_t(cells > 0 ? cells : 0) * kCellBytes;
    });
}

CellBlock* BlockOf(const void* cell)
{
    return reinterpret_cast<CellBlock*>(reinterpret_cast<uintptr_t>(cell) & ~uintptr_t(kBlockBytes - 1));
}

CellBlock* NewBlock(CellPool& pool)
{
    pool.reuse.reserve(pool.blocks + 1);
    pool.all.reserve(pool.blocks + 1);
    void* memory = MemAllocAligned(kBlockBytes, kBlockBytes);
    if (!memory) return nullptr;
    if (pool.blocks == 0) ReportFreeCells();
    ++pool.blocks;
    auto* block = static_cast<CellBlock*>(memory);
    pool.all.push_back(block);
    std::memset(block->inUse, 0, sizeof block->inUse);
    for (int32_t i = 0; i < kHeaderCells; ++i) block->inUse[i / 64] |= uint64_t(1) << (i % 64);
    block->live = 0;
    block->listed = false;
    pool.capacity.fetch_add(kUsableCells, std::memory_order_relaxed);
    return block;
}

// The next block to fill: one listed for reuse, else a new one.
CellBlock* NextBlock(CellPool& pool)
{
    CellBlock* block = nullptr;
    if (!pool.reuse.empty()) {
        block = pool.reuse.back();
        pool.reuse.pop_back();
        block->listed = false;
    } else {
        block = NewBlock(pool);
        if (!block) return nullptr;
    }
    block->cursor = kHeaderCells;
    return block;
}

// The next clear bit of the block from its cursor, set; -1 when none.
int32_t TakeCell(CellBlock* block)
{
    int32_t word = block->cursor / 64;
    if (word >= kWords) return -1;
    uint64_t bits = ~block->inUse[word] & (~uint64_t(0) << (block->cursor % 64));
    while (bits == 0) {
        if (++word >= kWords) {
            block->cursor = kBlockCells;
            return -1;
        }
        bits = ~block->inUse[word];
    }
    const int32_t bit = __builtin_ctzll(bits);
    block->inUse[word] |= uint64_t(1) << bit;
    ++block->live;
    const int32_t cell = word * 64 + bit;
    block->cursor = cell + 1;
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
    void* cell = nullptr;
    for (;;) {
        if (pool.filling) {
            const int32_t index = TakeCell(pool.filling);
            if (index >= 0) {
                cell = reinterpret_cast<char*>(pool.filling) + size_t(index) * kCellBytes;
                std::memset(cell, 0, kCellBytes);
                break;
            }
        }
        pool.filling = NextBlock(pool);
        if (!pool.filling) break;
    }
#endif
    if (!cell) throw std::bad_alloc();
    AddCellsInUse(1);
    ++g_cellsAllocated;
    return static_cast<RValue*>(cell);
}

namespace {

// Gives a cell back to its block (the count of cells in use is the
// caller's).
void ReturnCell(RValue* cell)
{
#ifdef RUNNER_MEMORY_PASSTHROUGH
    MemoryManager::Free(cell);
#else
    CellPool& pool = Pool();
    CellBlock* block = BlockOf(cell);
    const int32_t index = int32_t((reinterpret_cast<char*>(cell) - reinterpret_cast<char*>(block)) / kCellBytes);
    block->inUse[index / 64] &= ~(uint64_t(1) << (index % 64));
    --block->live;
    // At most half used: filled again once the block in use is full.
    if (!block->listed && block != pool.filling && block->live <= kUsableCells / 2) {
        block->listed = true;
        pool.reuse.push_back(block);
    }
#endif
}

}  // namespace

void GCValueCell_Free(RValue* cell)
{
    if (!cell) return;
    AddCellsInUse(-1);
    ReturnCell(cell);
}

void GCValueCell_FreeBatch(RValue* const* cells, size_t count)
{
    int64_t returned = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!cells[i]) continue;
        ReturnCell(cells[i]);
        ++returned;
    }
    AddCellsInUse(-returned);
}

int64_t GCValueCell_InUse() { return g_cellsInUse.load(std::memory_order_relaxed); }
int64_t GCValueCell_Allocated() { return g_cellsAllocated; }
