// The tracked allocator: size-class pools, guarded heap blocks, aligned
// blocks, the usage figures and the out-of-memory report.
//
// Locks and their order. Three kinds of lock guard the allocator:
// - one of 32 stripe locks "MemoryManagerReallocMutex", chosen by the block
//   address, held for the whole release or resize of that block;
// - the global lock "MemoryManagerMutex": statistics, the range table, pool
//   and stripe creation, heap-block release;
// - each pool's "BucketMutex": that pool's lists and counts.
// They are always taken in the order stripe, global, pool, and a pool lock is
// a leaf: nothing is locked while one is held. A pool that runs dry therefore
// lets go of its lock while the new chunk is allocated and registered (both
// need the global lock) and takes it again to carve the chunk in; two threads
// that find the pool dry at once may both add a chunk, which only grows the
// pool. Code outside the allocator may hold the global lock while it frees
// (the final release of a shared string); a thread that holds it skips the
// stripe lock, so nobody ever waits for a stripe while holding the global
// lock. Console output and the out-of-memory handler run with no allocator
// lock held: both may allocate, and the handler may throw.
//
// Pool blocks are found by address before anything else, whatever the
// enabled switch says, so blocks from a time when pools were on are still
// given back to their pools after the switch goes off.
#include "host/Memory_Manager.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/Bucket.h"
#include "host/Console.h"
#include "host/Thread.h"

namespace {

constexpr uint64_t kHeaderBytes = 32;
constexpr uint32_t kGuardLow = 0xDEADC0DE;   // 20 bytes before a heap block
constexpr uint32_t kGuardHigh = 0xBAADB00B;  // 16 bytes before a heap block
constexpr uint32_t kAlignedMarker = 0x1234ABCD;
constexpr uint64_t kLargestAlignment = uint64_t(1) << 30;  // the distance must fit 31 bits
// Nothing larger can be had (malloc refuses sizes above PTRDIFF_MAX), and
// adding the header to it could wrap; such requests fail before malloc.
constexpr uint64_t kLargestHeapRequest = uint64_t(PTRDIFF_MAX) - kHeaderBytes;

// Pools: the eight size classes. Chunk payloads grow with the block size so
// that every chunk carves between 15 and 16383 blocks.
constinit CBucket<8, 131072, true> g_pool8;
constinit CBucket<16, 262144, true> g_pool16;
constinit CBucket<32, 262144, true> g_pool32;
constinit CBucket<64, 524288, true> g_pool64;
constinit CBucket<128, 524288, true> g_pool128;
constinit CBucket<256, 1048576, true> g_pool256;
constinit CBucket<512, 2097152, true> g_pool512;
constinit CBucket<16384, 262144, true> g_pool16384;

// What the allocator needs of one pool, reachable by class index: the
// carving and taking are members of the pool's own template.
struct SizeClass {
    CBucketBase* pool;
    uint64_t chunkBytes;
    void (*addChunk)(void* chunk);
    void* (*takeBlock)(bool clear);
};

template <auto& pool>
constexpr SizeClass MakeSizeClass()
{
    return {&pool, pool.kChunkBytes, [](void* chunk) { pool.AddChunk(chunk); },
            [](bool clear) { return pool.TakeBlock(clear); }};
}

constexpr int kPoolCount = 8;
constexpr int kHugePool = 7;
constexpr SizeClass g_classes[kPoolCount] = {
    MakeSizeClass<g_pool8>(),   MakeSizeClass<g_pool16>(),  MakeSizeClass<g_pool32>(),
    MakeSizeClass<g_pool64>(),  MakeSizeClass<g_pool128>(), MakeSizeClass<g_pool256>(),
    MakeSizeClass<g_pool512>(), MakeSizeClass<g_pool16384>(),
};

uint64_t PoolFreeBytes(CBucketBase* pool)
{
    MutexLock hold(&pool->lock);
    return uint64_t(pool->freeCount < 0 ? 0 : pool->freeCount) * pool->GetBlockSize();
}

std::atomic<bool> g_poolsEnabled{false};
std::atomic<bool> g_poolsMade{false};
std::atomic<OutOfMemoryHandler> g_outOfMemoryHandler{nullptr};
std::atomic<CBucketBase*> g_stackPool{nullptr};
std::atomic<uint64_t (*)()> g_valueCellFreeBytes{nullptr};

// Guarded by the global lock.
uint64_t g_currentHeapBytes = 0;
uint64_t g_peakHeapBytes = 0;

// Sorted by start; C-heap memory so that growing it never re-enters the
// allocator. Changed only under the global lock; read without any lock (every
// release looks its block up here), guarded by a sequence counter: odd while
// a change is under way, and a reader whose search saw the counter change
// searches again. Entries are read and written as atomics, and a table that
// grows leaves its old array in place (kept in g_retiredRanges), so a reader
// never touches freed memory.
struct PoolRange {
    uintptr_t start;
    uintptr_t last;  // last byte of the chunk
};
std::atomic<PoolRange*> g_ranges{nullptr};
std::atomic<uint32_t> g_rangeCount{0};
std::atomic<uint32_t> g_rangeVersion{0};
uint32_t g_rangeCapacity = 0;
// Arrays outgrown so far; growth by half each time keeps this short.
PoolRange* g_retiredRanges[64];
uint32_t g_retiredCount = 0;

uintptr_t LoadWord(const uintptr_t& word)
{
    return std::atomic_ref<const uintptr_t>(word).load(std::memory_order_relaxed);
}

void StoreRange(PoolRange& to, const PoolRange& from)
{
    std::atomic_ref<uintptr_t>(to.start).store(from.start, std::memory_order_relaxed);
    std::atomic_ref<uintptr_t>(to.last).store(from.last, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Locks

constinit Mutex g_globalMutex;
// How many times the calling thread holds the global lock (it is recursive).
constinit thread_local int t_globalDepth = 0;

void EnsureGlobalMutex()
{
    // A function-local static is made exactly once even when threads race,
    // and works before main for static initialisers that allocate.
    static const bool made = Mutex_Create(&g_globalMutex, "MemoryManagerMutex");
    (void)made;
}

void GlobalLock()
{
    EnsureGlobalMutex();
    Mutex_Lock(&g_globalMutex);
    ++t_globalDepth;
}

void GlobalUnlock()
{
    --t_globalDepth;
    Mutex_Unlock(&g_globalMutex);
}

class GlobalGuard {
public:
    GlobalGuard() { GlobalLock(); }
    ~GlobalGuard() { GlobalUnlock(); }
    GlobalGuard(const GlobalGuard&) = delete;
    GlobalGuard& operator=(const GlobalGuard&) = delete;
};

constexpr int kStripeCount = 32;
constinit Mutex g_stripes[kStripeCount];
std::atomic<bool> g_stripesMade{false};

Mutex* StripeFor(const void* block)
{
    if (!g_stripesMade.load(std::memory_order_acquire)) {
        GlobalGuard global;
        if (!g_stripesMade.load(std::memory_order_relaxed)) {
            for (Mutex& stripe : g_stripes) Mutex_Create(&stripe, "MemoryManagerReallocMutex");
            g_stripesMade.store(true, std::memory_order_release);
        }
    }
    const auto p = uint32_t(reinterpret_cast<uintptr_t>(block));
    return &g_stripes[(((p >> 8) ^ p) * 7) & (kStripeCount - 1)];
}

class StripeGuard {
public:
    explicit StripeGuard(const void* block)
        : m_stripe(t_globalDepth > 0 ? nullptr : StripeFor(block))
    {
        if (m_stripe) Mutex_Lock(m_stripe);
    }
    ~StripeGuard()
    {
        if (m_stripe) Mutex_Unlock(m_stripe);
    }
    StripeGuard(const StripeGuard&) = delete;
    StripeGuard& operator=(const StripeGuard&) = delete;

private:
    Mutex* m_stripe;
};

// ---------------------------------------------------------------------------
// Heap blocks

uint32_t ReadWord(const uint8_t* at)
{
    uint32_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

void WriteWord(uint8_t* at, uint32_t word) { std::memcpy(at, &word, sizeof word); }

void AddHeapBytes(uint64_t size)
{
    GlobalGuard global;
    g_currentHeapBytes += size;
    g_peakHeapBytes = std::max(g_peakHeapBytes, g_currentHeapBytes);
}

// malloc of size + 32 with the header written; no out-of-memory report.
void* HeapAlloc(uint64_t size, bool clear)
{
    if (size > kLargestHeapRequest) return nullptr;
    const size_t bytes = size_t(size + kHeaderBytes);
    auto* raw = static_cast<uint8_t*>(clear ? std::calloc(1, bytes) : std::malloc(bytes));
    if (!raw) return nullptr;
    // Bytes 0-7 keep the full size, so blocks of 4 GiB and more are counted
    // right; bytes 8-11 keep the low part where readers of the 32-bit header
    // look. The spare bytes are zeroed so that an aligned block placed just
    // after the header never finds stray guard words in front of it.
    std::memcpy(raw, &size, sizeof size);
    WriteWord(raw + 8, uint32_t(size));
    WriteWord(raw + 12, kGuardLow);
    WriteWord(raw + 16, kGuardHigh);
    std::memset(raw + 20, 0, kHeaderBytes - 20);
    AddHeapBytes(size);
    return raw + kHeaderBytes;
}

bool HasGuards(const uint8_t* block)
{
    return ReadWord(block - 20) == kGuardLow && ReadWord(block - 16) == kGuardHigh;
}

uint64_t HeapBlockSize(const uint8_t* block)
{
    uint64_t size;
    std::memcpy(&size, block - kHeaderBytes, sizeof size);
    return size;
}

// The heap block an address belongs to: the block itself, or the block an
// aligned address was carved from. Null when the address is neither.
// *offset receives the distance from the heap block to the address.
const uint8_t* FindHeapBlock(const void* address, uint64_t* offset)
{
    const auto* p = static_cast<const uint8_t*>(address);
    if (HasGuards(p)) {
        *offset = 0;
        return p;
    }
    if (ReadWord(p - 8) != kAlignedMarker) return nullptr;
    const uint32_t word = ReadWord(p - 4);
    if (!(word & 0x80000000u)) return nullptr;
    const uint32_t distance = word & 0x7FFFFFFFu;
    // Underlying blocks are at least 8-aligned, so a moved aligned address
    // lies a non-zero multiple of 8 bytes in; anything else is not a marker
    // of ours.
    if (distance < 8 || distance % 8 != 0) return nullptr;
    const uint8_t* underlying = p - distance;
    if (!HasGuards(underlying) || HeapBlockSize(underlying) < distance) return nullptr;
    *offset = distance;
    return underlying;
}

// Gives a heap block back to the C heap.
void HeapRelease(uint8_t* block)
{
    const uint64_t size = HeapBlockSize(block);
    // Clearing the guards makes a second release of the same block look
    // foreign instead of freeing it twice.
    WriteWord(block - 20, 0);
    WriteWord(block - 16, 0);
    {
        GlobalGuard global;
        g_currentHeapBytes -= size;
    }
    std::free(block - kHeaderBytes);
}

// ---------------------------------------------------------------------------
// Pools

bool EnsurePoolsMade()
{
    if (g_poolsMade.load(std::memory_order_acquire)) return true;
    GlobalGuard global;
    if (g_poolsMade.load(std::memory_order_relaxed)) return true;
    constexpr uint32_t kInitialRanges = 16;
    auto* ranges = static_cast<PoolRange*>(std::malloc(kInitialRanges * sizeof(PoolRange)));
    if (!ranges) return false;
    g_rangeCapacity = kInitialRanges;
    g_rangeCount.store(0, std::memory_order_relaxed);
    g_ranges.store(ranges, std::memory_order_release);
    for (const SizeClass& c : g_classes) c.pool->Init();
    g_poolsMade.store(true, std::memory_order_release);
    return true;
}

int PoolIndexFor(uint64_t size)
{
    if (size <= 8) return 0;
    if (size <= 512) return std::bit_width(size - 1) - 3;
    return size == 16384 ? kHugePool : -1;
}

bool InsertRange(const void* chunk, uint64_t bytes)
{
    GlobalGuard global;
    PoolRange* ranges = g_ranges.load(std::memory_order_relaxed);
    const uint32_t count = g_rangeCount.load(std::memory_order_relaxed);
    if (count + 1 >= g_rangeCapacity) {
        if (g_retiredCount == std::size(g_retiredRanges)) return false;
        const uint32_t capacity = g_rangeCapacity * 3 / 2;
        auto* grown = static_cast<PoolRange*>(std::malloc(capacity * sizeof(PoolRange)));
        if (!grown) return false;
        std::memcpy(grown, ranges, count * sizeof(PoolRange));
        g_retiredRanges[g_retiredCount++] = ranges;
        ranges = grown;
        g_rangeCapacity = capacity;
        g_ranges.store(ranges, std::memory_order_release);
    }
    const PoolRange range{reinterpret_cast<uintptr_t>(chunk), reinterpret_cast<uintptr_t>(chunk) + bytes - 1};
    uint32_t at = count;
    while (at > 0 && ranges[at - 1].start > range.start) --at;

    const uint32_t version = g_rangeVersion.load(std::memory_order_relaxed);
    g_rangeVersion.store(version + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (uint32_t i = count; i > at; --i) StoreRange(ranges[i], ranges[i - 1]);
    StoreRange(ranges[at], range);
    g_rangeCount.store(count + 1, std::memory_order_relaxed);
    g_rangeVersion.store(version + 2, std::memory_order_release);
    return true;
}

// The pool owning the address, or null. Takes no lock (see g_ranges).
CBucketBase* FindPool(const void* address)
{
    if (!g_poolsMade.load(std::memory_order_acquire)) return nullptr;
    const auto p = reinterpret_cast<uintptr_t>(address);
    for (;;) {
        const uint32_t version = g_rangeVersion.load(std::memory_order_acquire);
        if (version & 1) continue;
        const PoolRange* ranges = g_ranges.load(std::memory_order_acquire);
        const uint32_t count = g_rangeCount.load(std::memory_order_acquire);
        // The table read as one ascending sequence start0, last0, start1,
        // ...: the first element not below the address is a range's last
        // byte exactly when the address lies in (start, last] of that range.
        uint32_t lo = 0, hi = count * 2;
        while (lo < hi) {
            const uint32_t mid = (lo + hi) / 2;
            const PoolRange& r = ranges[mid / 2];
            if (LoadWord(mid & 1 ? r.last : r.start) < p) lo = mid + 1;
            else hi = mid;
        }
        const uintptr_t start = lo < count * 2 && (lo & 1) ? LoadWord(ranges[lo / 2].start) : 0;
        std::atomic_thread_fence(std::memory_order_acquire);
        if (g_rangeVersion.load(std::memory_order_relaxed) != version) continue;
        if (!start) return nullptr;
        // The owner word is written before the chunk's range is published.
        CBucketBase* owner;
        std::memcpy(&owner, reinterpret_cast<const uint8_t*>(start) + 8, sizeof owner);
        return owner;
    }
}

// Per-thread caches of pool blocks. Each thread keeps a few free blocks of
// every class and takes or gives back batches under one pool lock, so the
// common allocation and release touch no shared lock at all. Cached blocks
// count as handed out as far as their pool knows. A thread's cache goes back
// to the pools when the thread ends; after that (later thread-exit
// destructors may still release memory) the thread uses the pools directly.
struct ThreadCache {
    static constexpr uint32_t kLimit[kPoolCount] = {64, 64, 64, 64, 64, 32, 16, 2};
    void* head[kPoolCount] = {};
    uint32_t count[kPoolCount] = {};
    ~ThreadCache();
};
constinit thread_local bool t_cacheGone = false;
thread_local ThreadCache t_cache;

void* NextFree(void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof next);
    return next;
}

void SetNextFree(void* block, void* next) { std::memcpy(block, &next, sizeof next); }

// Gives `n` cached blocks of a class back to their pool.
void FlushCache(ThreadCache& cache, int index, uint32_t n)
{
    CBucketBase* pool = g_classes[index].pool;
    MutexLock hold(&pool->lock);
    for (; n > 0 && cache.head[index]; --n) {
        void* block = cache.head[index];
        cache.head[index] = NextFree(block);
        --cache.count[index];
        pool->Free(block);
    }
}

ThreadCache::~ThreadCache()
{
    t_cacheGone = true;
    for (int i = 0; i < kPoolCount; ++i) {
        if (count[i]) FlushCache(*this, i, count[i]);
    }
}

int ClassIndexOf(const CBucketBase* pool)
{
    for (int i = 0; i < kPoolCount; ++i)
        if (g_classes[i].pool == pool) return i;
    return -1;
}

// Puts a released pool block in the thread's cache; false when the thread
// has no cache (any more).
bool CacheRelease(CBucketBase* pool, void* block)
{
    if (t_cacheGone) return false;
    const int index = ClassIndexOf(pool);
    if (index < 0) return false;
    ThreadCache& cache = t_cache;
    SetNextFree(block, cache.head[index]);
    cache.head[index] = block;
    if (++cache.count[index] >= ThreadCache::kLimit[index]) FlushCache(cache, index, cache.count[index] / 2);
    return true;
}

void* PoolAlloc(uint64_t size, bool clear)
{
    if (!g_poolsEnabled.load(std::memory_order_relaxed)) return nullptr;
    const int index = PoolIndexFor(size);
    if (index < 0 || !EnsurePoolsMade()) return nullptr;
    const SizeClass& c = g_classes[index];

    ThreadCache* cache = t_cacheGone ? nullptr : &t_cache;
    if (cache && cache->head[index]) {
        void* block = cache->head[index];
        cache->head[index] = NextFree(block);
        --cache->count[index];
        if (clear) std::memset(block, 0, c.pool->GetBlockSize());
        return block;
    }
    void* block;
    {
        MutexLock hold(&c.pool->lock);
        block = c.takeBlock(clear);
        // Half a cache's worth more for the next requests of this thread.
        for (uint32_t n = cache ? ThreadCache::kLimit[index] / 2 : 0; block && n > 0; --n) {
            void* extra = c.takeBlock(false);
            if (!extra) break;
            SetNextFree(extra, cache->head[index]);
            cache->head[index] = extra;
            ++cache->count[index];
        }
    }
    if (block) return block;

    void* chunk = HeapAlloc(c.chunkBytes, false);
    if (!chunk) return nullptr;
    // The owner is in place and the range registered before any block of the
    // chunk can be handed out, so none is ever taken for foreign memory.
    CBucketBase* owner = c.pool;
    std::memcpy(static_cast<uint8_t*>(chunk) + 8, &owner, sizeof owner);
    if (!InsertRange(chunk, c.chunkBytes)) {
        HeapRelease(static_cast<uint8_t*>(chunk));
        return nullptr;
    }
    MutexLock hold(&c.pool->lock);
    c.addChunk(chunk);
    return c.takeBlock(clear);
}

// A pool or heap block without the out-of-memory report.
void* AllocBlock(uint64_t size, bool clear)
{
    if (void* block = PoolAlloc(size, clear)) return block;
    return HeapAlloc(size, clear);
}

// ---------------------------------------------------------------------------
// Reports

void PrintUsage(uint64_t used, uint64_t freeBytes, uint64_t peak)
{
    const struct {
        const char* format;
        uint64_t value;
    } lines[] = {
        {"Total memory used = %lld (0x%08llx) bytes %.2fMB\n", used},
        {"Free memory = %lld (0x%08llx) bytes %.2fMB\n", freeBytes},
        {"Peak memory used = %lld (0x%08llx) bytes %.2fMB\n", peak},
    };
    for (const auto& line : lines) {
        if (line.value == 0) continue;
        MainConsole.Output(line.format, static_cast<long long>(line.value),
                           static_cast<unsigned long long>(line.value), double(line.value) / 1024 / 1024);
    }
}

void ReportOutOfMemory(uint64_t size)
{
    const OutOfMemoryHandler handler = g_outOfMemoryHandler.load();
    if (!handler) return;
    uint64_t used, freeBytes, peak;
    MemoryManager_GetHeapUsage(&used, &freeBytes, &peak);
    PrintUsage(used, freeBytes, peak);
    char message[1024];
    std::snprintf(message, sizeof message, "Memory allocation failed: Attempting to allocate %llu bytes\n",
                  static_cast<unsigned long long>(size));
    handler(message, 1);
}

}  // namespace

// ---------------------------------------------------------------------------

void* MemoryManager::Alloc(uint64_t size, const char* file, int line, bool clear)
{
    if (size == 0) return nullptr;
    void* block = AllocBlock(size, clear);
    if (!block) ReportOutOfMemory(size);
    return block;
}

void MemoryManager::Free(void* block)
{
    if (!block) return;
    {
        StripeGuard stripe(block);
        if (CBucketBase* pool = FindPool(block)) {
            if (!CacheRelease(pool, block)) pool->Free(block);
            return;
        }
        uint64_t offset;
        if (const uint8_t* heapBlock = FindHeapBlock(block, &offset)) {
            HeapRelease(const_cast<uint8_t*>(heapBlock));
            return;
        }
    }
    // Not ours: handing it to the C heap could corrupt it when it came from
    // anywhere else; leaking it is the safe side.
    DebugConsole.Output("Free of a block the memory manager did not allocate (%p); it is left alone\n", block);
}

void* MemoryManager::Realloc(void* block, uint64_t size, const char* file, int line)
{
    if (!block) return Alloc(size, file, line, true);
    bool ours = false;
    {
        StripeGuard stripe(block);
        uint64_t oldSize = 0;
        if (CBucketBase* pool = FindPool(block)) {
            ours = true;
            oldSize = uint64_t(pool->GetBlockSize());
        } else {
            uint64_t offset;
            if (const uint8_t* heapBlock = FindHeapBlock(block, &offset)) {
                ours = true;
                oldSize = HeapBlockSize(heapBlock) - offset;
            }
        }
        if (ours) {
            if (size == oldSize) return block;
            if (size == 0) {
                Free(block);
                return nullptr;
            }
            if (void* grown = AllocBlock(size, true)) {
                std::memcpy(grown, block, size_t(std::min(oldSize, size)));
                Free(block);
                return grown;
            }
        }
    }
    // Reported once the stripe lock is let go: the console and the handler
    // may allocate, and the handler may throw.
    if (!ours) {
        DebugConsole.Output("Why are we reallocing a block that we didn't alloc?!\n");
        return nullptr;
    }
    ReportOutOfMemory(size);
    return nullptr;
}

void* MemoryManager::ReallocPtr(void** slot, uint64_t size, const char* file, int line)
{
    void* grown = Realloc(*slot, size, file, line);
    if (grown || size == 0) *slot = grown;
    return grown;
}

void* MemoryManager::AllocAligned(uint64_t size, uint64_t alignment, const char* file, int line, bool clear)
{
    if (size == 0 || alignment == 0 || (alignment & (alignment - 1)) || alignment > kLargestAlignment)
        return nullptr;
    if (size > UINT64_MAX - (alignment - 1)) return nullptr;
    // A pooled request needs no marker: the class size is a power of two at
    // least as large as the alignment, and pool blocks are aligned to it.
    auto* base = static_cast<uint8_t*>(AllocBlock(size + alignment - 1, false));
    if (!base) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(base);
    const uintptr_t distance = ((start + alignment - 1) & ~uintptr_t(alignment - 1)) - start;
    uint8_t* aligned = base + distance;
    if (distance != 0) {
        // The padding is zeroed so that nothing in it can pass for the guard
        // words of a heap block when the aligned block is released.
        std::memset(base, 0, distance - 8);
        WriteWord(aligned - 8, kAlignedMarker);
        WriteWord(aligned - 4, 0x80000000u | uint32_t(distance));
    }
    if (clear) std::memset(aligned, 0, size_t(size));
    return aligned;
}

bool MemoryManager::IsAllocated(const void* block)
{
    if (!block || FindPool(block)) return false;
    uint64_t offset;
    return FindHeapBlock(block, &offset) != nullptr;
}

// Defined beside the global operator new (see there).
void MemoryNew_Link();

void MemoryManager::Init()
{
    MemoryNew_Link();
    EnsureGlobalMutex();
#ifndef RUNNER_MEMORY_PASSTHROUGH
    g_poolsEnabled.store(true, std::memory_order_relaxed);
#endif
}

void MemoryManager::SetPoolsEnabled(bool enabled) { g_poolsEnabled.store(enabled, std::memory_order_relaxed); }

bool MemoryManager::PoolsEnabled() { return g_poolsEnabled.load(std::memory_order_relaxed); }

void MemoryManager::SetOutOfMemoryHandler(OutOfMemoryHandler handler) { g_outOfMemoryHandler.store(handler); }

void MemoryManager::Lock() { GlobalLock(); }

void MemoryManager::Unlock() { GlobalUnlock(); }

void MemoryManager::CreateMutex() { EnsureGlobalMutex(); }

uint64_t MemoryManager::GetPoolFreeBytes()
{
    uint64_t total = 0;
    if (g_poolsMade.load(std::memory_order_acquire)) {
        for (const SizeClass& c : g_classes) total += PoolFreeBytes(c.pool);
    }
    if (CBucketBase* stack = g_stackPool.load()) total += PoolFreeBytes(stack);
    return total;
}

void MemoryManager::SetStackPool(CBucketBase* pool) { g_stackPool.store(pool); }

void MemoryManager::SetValueCellFreeBytesSource(uint64_t (*source)()) { g_valueCellFreeBytes.store(source); }

void MemoryManager::DumpMemory(MemoryDumpCallback callback, void* context, bool quiet)
{
    uint64_t used, freeBytes, peak;
    MemoryManager_GetHeapUsage(&used, &freeBytes, &peak);
    if (callback) {
        if (used) callback(context, "totalUsed", int64_t(used));
        if (freeBytes) callback(context, "free", int64_t(freeBytes));
        if (peak) callback(context, "peakUsage", int64_t(peak));
    }
    if (!quiet) PrintUsage(used, freeBytes, peak);
}

void MemoryManager::LogEvent(const char* fmt, ...) {}

void* MemoryManager::Calloc(size_t count, size_t size)
{
    uint64_t total;
    // An overflowing product asks for more than any machine has; it fails
    // as the largest request instead of wrapping to a small block.
    if (__builtin_mul_overflow(uint64_t(count), uint64_t(size), &total)) total = UINT64_MAX;
    return Alloc(total, __FILE__, __LINE__, true);
}

void* MemoryManager::MallocRaw(size_t size) { return Alloc(size, __FILE__, __LINE__, false); }

void* MemoryManager::ReallocRaw(void* block, size_t size) { return Realloc(block, size, __FILE__, __LINE__); }

char* MemoryManager::DupString(const char* text)
{
    if (!text) return nullptr;
    const size_t bytes = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(Alloc(bytes, __FILE__, __LINE__, false));
    if (copy) std::memcpy(copy, text, bytes);
    return copy;
}

void MemoryManager_GetHeapUsage(uint64_t* used, uint64_t* freeBytes, uint64_t* peak)
{
    // The pools are read first, one lock at a time and none under the
    // global lock, so a report never waits for a pool while holding the
    // global lock. Chunks are counted in the heap bytes before their blocks
    // reach a free list, so the pool bytes read first never exceed them.
    uint64_t poolFree = MemoryManager::GetPoolFreeBytes();
    if (auto source = g_valueCellFreeBytes.load()) poolFree += source();
    uint64_t current, highest;
    {
        GlobalGuard global;
        current = g_currentHeapBytes;
        highest = g_peakHeapBytes;
    }
    // Used bytes are the tracked heap bytes, not a walk of the C heap: that
    // walk has no portable form, would count memory the runner never asked
    // for, and says nothing useful under the sanitizers' own heap.
    const uint64_t moved = std::min(poolFree, current);
    *used = current - moved;
    *freeBytes = moved;
    *peak = highest;
}
