// The tracked allocator: size-class pools, guarded heap blocks, aligned
// blocks, the usage figures and the out-of-memory report.
//
// The common case takes no lock. Every thread keeps a free list of its own
// for each size class (its cache): allocating a pool block pops from it and
// releasing one pushes onto it, whichever thread allocated the block, so a
// block made by another thread simply becomes the releasing thread's. Threads
// meet only at a pool, when a cache runs dry or overfills, and then move half
// a cache's worth under the pool's lock in one step. A block's pool is found
// from its address in constant time through the chunk map.
//
// Locks and their order. Three kinds of lock guard the rest:
// - one of 32 stripe locks "MemoryManagerReallocMutex", chosen by the block
//   address, held for the whole release of a heap block and for the whole
//   resize of any block;
// - the global lock "MemoryManagerMutex": the chunk map, the list of thread
//   caches, pool and stripe creation;
// - each pool's "BucketMutex": that pool's lists and counts.
// They are always taken in the order stripe, global, pool, and a pool lock is
// a leaf: nothing is locked while one is held. A pool that runs dry therefore
// lets go of its lock while the new chunk is allocated and mapped (mapping
// needs the global lock) and takes it again to carve the chunk in; two
// threads that find the pool dry at once may both add a chunk, which only
// grows the pool. Code outside the allocator may hold the global lock while
// it frees (the final release of a shared string); a thread that holds it
// skips the stripe lock, so nobody ever waits for a stripe while holding the
// global lock. Console output and the out-of-memory handler run with no
// allocator lock held: both may allocate, and the handler may throw.
//
// The heap byte counts are atomics: a heap block takes no lock to be made and
// only its stripe's to be released.
//
// Pool blocks are found by address before anything else, whatever the
// enabled switch says, so blocks from a time when pools were on are still
// given back to their pools after the switch goes off.
#include "host/Memory_Manager.h"
#include "host/Memory_Pools.h"

#include <pthread.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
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
// carving, taking and returning are members of the pool's own template.
struct SizeClass {
    CBucketBase* pool;
    uint64_t blockBytes;
    uint64_t chunkBytes;
    void (*addChunk)(void* chunk);
    void* (*takeBlock)(bool clear);
    int32_t (*takeBlocks)(void** out, int32_t max);
    void (*returnBlocks)(void* const* blocks, int32_t count);
};

template <auto& pool>
constexpr SizeClass MakeSizeClass()
{
    return {&pool,
            pool.kBlockSize,
            pool.kChunkBytes,
            [](void* chunk) { pool.AddChunk(chunk); },
            [](bool clear) { return pool.TakeBlock(clear); },
            [](void** out, int32_t max) { return pool.TakeBlocks(out, max); },
            [](void* const* blocks, int32_t count) { pool.ReturnBlocks(blocks, count); }};
}

constexpr int kPoolCount = 8;
constexpr int kHugePool = 7;
constexpr uint64_t kLargestSmallBlock = 512;  // classes 0-6 run from 8 to this
constexpr SizeClass g_classes[kPoolCount] = {
    MakeSizeClass<g_pool8>(),   MakeSizeClass<g_pool16>(),  MakeSizeClass<g_pool32>(),
    MakeSizeClass<g_pool64>(),  MakeSizeClass<g_pool128>(), MakeSizeClass<g_pool256>(),
    MakeSizeClass<g_pool512>(), MakeSizeClass<g_pool16384>(),
};

// Chunk sizes by class, packed for the lookup every release makes.
constexpr auto kChunkBytes = [] {
    std::array<uint32_t, kPoolCount> bytes{};
    for (int i = 0; i < kPoolCount; ++i) bytes[i] = uint32_t(g_classes[i].chunkBytes);
    return bytes;
}();

// Classes 0-6 for sizes 1 to 512: up to 8 bytes class 0, then one class per
// power of two.
int SmallIndexFor(uint64_t size) { return std::bit_width((size - 1) | 7) - 3; }

int PoolIndexFor(uint64_t size)
{
    if (size - 1 < kLargestSmallBlock) return SmallIndexFor(size);
    return size == 16384 ? kHugePool : -1;
}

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

// Requested sizes of the live heap blocks (pool chunks included), and the
// most they ever came to.
std::atomic<uint64_t> g_currentHeapBytes{0};
std::atomic<uint64_t> g_peakHeapBytes{0};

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
    // Every value the sum passes through is seen by exactly one adder, so the
    // peak misses none.
    const uint64_t now = g_currentHeapBytes.fetch_add(size, std::memory_order_relaxed) + size;
    uint64_t peak = g_peakHeapBytes.load(std::memory_order_relaxed);
    while (now > peak && !g_peakHeapBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

// Writes the header at the start of a C-heap allocation of size + 32 bytes
// and counts the block; returns the block.
void* PlaceHeapBlock(uint8_t* raw, uint64_t size)
{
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

// malloc of size + 32 with the header written; no out-of-memory report.
void* HeapAlloc(uint64_t size, bool clear)
{
    if (size > kLargestHeapRequest) return nullptr;
    const size_t bytes = size_t(size + kHeaderBytes);
    auto* raw = static_cast<uint8_t*>(clear ? std::calloc(1, bytes) : std::malloc(bytes));
    if (!raw) return nullptr;
    return PlaceHeapBlock(raw, size);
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
    // Clearing the guards keeps a second release of the same block from
    // counting its size off the heap bytes again.
    WriteWord(block - 20, 0);
    WriteWord(block - 16, 0);
    g_currentHeapBytes.fetch_sub(size, std::memory_order_relaxed);
    std::free(block - kHeaderBytes);
}

// ---------------------------------------------------------------------------
// Chunk map: the pool chunk, if any, that holds an address, in two loads.
//
// A chunk is a heap block whose C-heap allocation starts on a 64 KiB granule.
// Every granule the allocation touches maps to the chunk's start with the
// class index in the low bits (a chunk starts 32 bytes past a granule, so
// its low 5 bits are free). A granule thus holds memory of at most one
// chunk, since the next chunk starts on a granule of its own; what follows a
// chunk in its last granule belongs to someone else, which the bounds check
// tells. Entries are written under the global lock before any block of the
// chunk is handed out and read without a lock. Chunks are never given back,
// so an entry never changes once written. Leaves come zeroed from the C heap
// (untouched parts cost no memory) and live as long as the process.

constexpr int kGranuleShift = 16;
constexpr int kLeafShift = 32;  // one leaf per 4 GiB of address space
constexpr int kAddressBits = 48;
constexpr uintptr_t kLeafEntries = uintptr_t(1) << (kLeafShift - kGranuleShift);
constexpr size_t kRootEntries = size_t(1) << (kAddressBits - kLeafShift);
constexpr uintptr_t kEntryClassMask = 7;
constexpr uintptr_t kEntryStartMask = ~uintptr_t(31);
static_assert(kPoolCount - 1 <= kEntryClassMask && kHeaderBytes % 32 == 0);

constinit std::atomic<uintptr_t*> g_chunkMap[kRootEntries] = {};

uintptr_t MapEntryAt(uintptr_t address)
{
    const uintptr_t* leaf = g_chunkMap[address >> kLeafShift].load(std::memory_order_acquire);
    if (!leaf) return 0;
    return std::atomic_ref<const uintptr_t>(leaf[(address >> kGranuleShift) & (kLeafEntries - 1)])
        .load(std::memory_order_acquire);
}

// The class index of the pool whose chunk holds the address, or -1.
int PoolClassOf(const void* address)
{
    const auto p = reinterpret_cast<uintptr_t>(address);
    if (p >> kAddressBits) return -1;
    const uintptr_t entry = MapEntryAt(p);
    if (!entry) return -1;
    const int index = int(entry & kEntryClassMask);
    // Inside (start, last byte]: the chunk's own start is no block of it.
    if (p - (entry & kEntryStartMask) - 1 >= kChunkBytes[index] - 1u) return -1;
    return index;
}

// The leaf that covers an address, made when missing. Global lock held.
uintptr_t* LeafFor(uintptr_t address)
{
    std::atomic<uintptr_t*>& slot = g_chunkMap[address >> kLeafShift];
    uintptr_t* leaf = slot.load(std::memory_order_relaxed);
    if (!leaf) {
        leaf = static_cast<uintptr_t*>(std::calloc(kLeafEntries, sizeof(uintptr_t)));
        if (leaf) slot.store(leaf, std::memory_order_release);
    }
    return leaf;
}

bool MapChunk(const void* chunk, int index)
{
    const auto start = reinterpret_cast<uintptr_t>(chunk);
    const uintptr_t end = start + g_classes[index].chunkBytes;  // one past
    if (end >> kAddressBits) return false;
    GlobalGuard global;
    // Both leaves are made before any entry is written, so a failure leaves
    // nothing half mapped (a chunk spans far less than a leaf).
    if (!LeafFor(start) || !LeafFor(end - 1)) return false;
    for (uintptr_t granule = start >> kGranuleShift; granule <= (end - 1) >> kGranuleShift; ++granule) {
        uintptr_t* leaf = g_chunkMap[granule >> (kLeafShift - kGranuleShift)].load(std::memory_order_relaxed);
        std::atomic_ref<uintptr_t>(leaf[granule & (kLeafEntries - 1)])
            .store(start | uintptr_t(index), std::memory_order_release);
    }
    return true;
}

// A new chunk for a class: a heap block aligned so that the map can tell
// it, mapped. Null when no memory can be had.
void* ChunkAlloc(int index)
{
    const uint64_t bytes = g_classes[index].chunkBytes;
    void* raw = nullptr;
    if (posix_memalign(&raw, size_t(1) << kGranuleShift, size_t(bytes + kHeaderBytes)) != 0) return nullptr;
    void* chunk = PlaceHeapBlock(static_cast<uint8_t*>(raw), bytes);
    if (!MapChunk(chunk, index)) {
        HeapRelease(static_cast<uint8_t*>(chunk));
        return nullptr;
    }
    return chunk;
}

// ---------------------------------------------------------------------------
// Thread caches

// One free list per class, linked through the blocks' first 8 bytes like the
// pools' own, so that a run of blocks moves between the two in one step.
// Only the owning thread touches a cache; the counts are atomics because
// usage reports on other threads read them, walking the list of caches under
// the global lock. A release pushes while the count is below the limit;
// the limits stay 0 until the cache starts (on the thread's first pool
// request or release) and fall back to 0 when it ends, which sends those
// cases down the slow path. A cache ends when its thread does, through a
// thread-specific key: its destructor runs after the thread's thread_local
// destructors, which may still release memory, and hands every cached block
// back to its pool. From then on the thread uses the pools directly.
enum CacheState : uint8_t { kCacheNew, kCacheLive, kCacheGone };

struct ThreadCache {
    void* head[kPoolCount] = {};
    std::atomic<uint32_t> count[kPoolCount] = {};
    uint32_t limit[kPoolCount] = {};
    ThreadCache* next = nullptr;  // list of live caches
    ThreadCache* previous = nullptr;
    CacheState state = kCacheNew;
};

// A cache holds at most 8 to 64 KiB of a class, enough that a thread that
// allocates and releases a few hundred small blocks in turns never reaches
// the pools.
constexpr uint32_t kCacheLimit[kPoolCount] = {1024, 1024, 512, 256, 256, 128, 64, 4};

constinit thread_local ThreadCache t_cache;
ThreadCache* g_caches = nullptr;  // guarded by the global lock
pthread_key_t g_cacheKey;         // made with the pools

void* NextFree(void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof next);
    return next;
}

void SetNextFree(void* block, void* next) { std::memcpy(block, &next, sizeof next); }

// The owner's own update of a count: one writer, so no read-modify-write.
void AddToCount(std::atomic<uint32_t>& count, int32_t delta)
{
    count.store(count.load(std::memory_order_relaxed) + uint32_t(delta), std::memory_order_relaxed);
}

// The most blocks that move between a cache and its pool in one step.
constexpr uint32_t kLargestMove = 1024;
static_assert(*std::max_element(std::begin(kCacheLimit), std::end(kCacheLimit)) <= kLargestMove);

// Gives the first `n` cached blocks of a class (0 < n <= kLargestMove) back
// to their pool, the cache's first block to go out of the pool first. The
// cached blocks were released lately, so following their links is cheap.
void GiveBack(ThreadCache& cache, int index, uint32_t n)
{
    void* blocks[kLargestMove];
    void* block = cache.head[index];
    for (uint32_t i = n; i-- > 0;) {
        blocks[i] = block;
        block = NextFree(block);
    }
    cache.head[index] = block;
    AddToCount(cache.count[index], -int32_t(n));
    const SizeClass& c = g_classes[index];
    MutexLock hold(&c.pool->lock);
    c.returnBlocks(blocks, int32_t(n));
}

void CacheStop(void*)
{
    ThreadCache& cache = t_cache;
    // Under the global lock, so that a usage report counts every block once:
    // in this cache or in its pool.
    GlobalGuard global;
    if (cache.previous) cache.previous->next = cache.next;
    else g_caches = cache.next;
    if (cache.next) cache.next->previous = cache.previous;
    for (int i = 0; i < kPoolCount; ++i) {
        cache.limit[i] = 0;
        if (const uint32_t n = cache.count[i].load(std::memory_order_relaxed)) GiveBack(cache, i, n);
    }
    cache.state = kCacheGone;
}

// Starts the calling thread's cache when it has none yet; false when the
// thread has no cache (any more). The pools are made.
bool CacheReady(ThreadCache& cache)
{
    if (cache.state != kCacheNew) return cache.state == kCacheLive;
    GlobalGuard global;
    if (pthread_setspecific(g_cacheKey, &cache) != 0) {
        cache.state = kCacheGone;
        return false;
    }
    cache.next = g_caches;
    if (g_caches) g_caches->previous = &cache;
    g_caches = &cache;
    std::copy(std::begin(kCacheLimit), std::end(kCacheLimit), cache.limit);
    cache.state = kCacheLive;
    return true;
}

// Bytes lying free in the caches of all live threads.
uint64_t CachedBytes()
{
    GlobalGuard global;
    uint64_t total = 0;
    for (const ThreadCache* cache = g_caches; cache; cache = cache->next) {
        for (int i = 0; i < kPoolCount; ++i)
            total += cache->count[i].load(std::memory_order_relaxed) * g_classes[i].blockBytes;
    }
    return total;
}

// ---------------------------------------------------------------------------
// Pools

bool EnsurePoolsMade()
{
    if (g_poolsMade.load(std::memory_order_acquire)) return true;
    GlobalGuard global;
    if (g_poolsMade.load(std::memory_order_relaxed)) return true;
    if (pthread_key_create(&g_cacheKey, CacheStop) != 0) return false;
    for (const SizeClass& c : g_classes) c.pool->Init();
    g_poolsMade.store(true, std::memory_order_release);
    return true;
}

// Pool lock held: moves up to half a cache's worth of free blocks into the
// thread's cache for its next requests, in the order the pool hands them
// out. The pool gives their addresses alone; the blocks themselves (cold,
// after a large release, and anywhere in the chunks) are fetched a few
// ahead of the link each one gets, so their misses overlap. A block of up
// to 256 bytes is fetched whole: its taker (an object, a member table)
// writes all of it at once, and a miss on each further line there would
// come one after another. A run is at most 16 KiB of such blocks.
void Refill(ThreadCache& cache, int index)
{
    const SizeClass& c = g_classes[index];
    void* blocks[kLargestMove / 2];
    const int32_t moved = c.takeBlocks(blocks, int32_t(cache.limit[index] / 2));
    if (moved == 0) return;
    constexpr int32_t kAhead = 8;
    constexpr uint64_t kLineBytes = 64;
    const uint64_t lines = c.blockBytes <= 256 ? (c.blockBytes + kLineBytes - 1) / kLineBytes : 1;
    auto fetch = [lines](void* block) {
        for (uint64_t line = 0; line < lines; ++line)
            __builtin_prefetch(static_cast<char*>(block) + line * kLineBytes, 1);
    };
    for (int32_t i = 0; i < moved && i < kAhead; ++i) fetch(blocks[i]);
    for (int32_t i = 0; i < moved; ++i) {
        if (i + kAhead < moved) fetch(blocks[i + kAhead]);
        SetNextFree(blocks[i], i + 1 < moved ? blocks[i + 1] : cache.head[index]);
    }
    cache.head[index] = blocks[0];
    AddToCount(cache.count[index], moved);
}

void* CachePop(ThreadCache& cache, int index)
{
    void* block = cache.head[index];
    if (block) {
        cache.head[index] = NextFree(block);
        AddToCount(cache.count[index], -1);
    }
    return block;
}

void ReportOutOfMemory(uint64_t size);

// A pool block when the thread's cache has none of the class.
void* PoolAlloc(uint64_t size, bool clear)
{
    if (!g_poolsEnabled.load(std::memory_order_relaxed)) return nullptr;
    const int index = PoolIndexFor(size);
    if (index < 0 || !EnsurePoolsMade()) return nullptr;
    const SizeClass& c = g_classes[index];
    ThreadCache& cache = t_cache;
    const bool cached = CacheReady(cache);
    // The largest class is not served inline and may still have some.
    if (void* block = cached ? CachePop(cache, index) : nullptr) {
        if (clear) std::memset(block, 0, c.blockBytes);
        return block;
    }
    {
        MutexLock hold(&c.pool->lock);
        if (void* block = c.takeBlock(clear)) {
            if (cached) Refill(cache, index);
            return block;
        }
    }
    void* chunk = ChunkAlloc(index);
    if (!chunk) return nullptr;
    MutexLock hold(&c.pool->lock);
    c.addChunk(chunk);
    void* block = c.takeBlock(clear);
    if (cached) Refill(cache, index);
    return block;
}

void FreeUnpooled(void* block);

// A pool block released when its class's cache is full or the thread has no
// cache.
[[gnu::noinline]] void PoolRelease(int index, void* block)
{
    ThreadCache& cache = t_cache;
    if (!CacheReady(cache)) {
        g_classes[index].pool->Free(block);
        return;
    }
    const uint32_t limit = cache.limit[index];
    if (cache.count[index].load(std::memory_order_relaxed) >= limit) GiveBack(cache, index, limit / 2);
    SetNextFree(block, cache.head[index]);
    cache.head[index] = block;
    AddToCount(cache.count[index], 1);
}

// The common case of allocation, kept apart from the rest so that it
// compiles to a few instructions with no call and no saved register: a small
// block the thread's cache holds. Null when that is not the case.
[[gnu::always_inline]] inline void* CachedBlock(uint64_t size, bool clear)
{
    if (size - 1 >= kLargestSmallBlock || !g_poolsEnabled.load(std::memory_order_relaxed)) return nullptr;
    const int index = SmallIndexFor(size);
    void* block = CachePop(t_cache, index);
    if (block && clear) {
        // Sizes the compiler can see clear in a few stores; every object made
        // with new comes through here.
        switch (index) {
        case 0: std::memset(block, 0, 8); break;
        case 1: std::memset(block, 0, 16); break;
        case 2: std::memset(block, 0, 32); break;
        case 3: std::memset(block, 0, 64); break;
        default: std::memset(block, 0, size_t(8) << index); break;
        }
    }
    return block;
}

[[gnu::noinline]] void* UncachedBlock(uint64_t size, bool clear)
{
    if (void* block = PoolAlloc(size, clear)) return block;
    return HeapAlloc(size, clear);
}

// A pool or heap block without the out-of-memory report.
void* AllocBlock(uint64_t size, bool clear)
{
    if (void* block = CachedBlock(size, clear)) return block;
    return UncachedBlock(size, clear);
}

[[gnu::noinline]] void* UncachedBlockReported(uint64_t size, bool clear)
{
    if (size == 0) return nullptr;
    void* block = UncachedBlock(size, clear);
    if (!block) ReportOutOfMemory(size);
    return block;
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
    if (void* block = CachedBlock(size, clear)) return block;
    return UncachedBlockReported(size, clear);
}

void MemoryManager::Free(void* block)
{
    if (!block) return;
    const int index = PoolClassOf(block);
    if (index >= 0) {
        // Whoever made the block, it joins this thread's cache: no lock.
        ThreadCache& cache = t_cache;
        const uint32_t n = cache.count[index].load(std::memory_order_relaxed);
        if (n < cache.limit[index]) {
            SetNextFree(block, cache.head[index]);
            cache.head[index] = block;
            cache.count[index].store(n + 1, std::memory_order_relaxed);
            return;
        }
        PoolRelease(index, block);
        return;
    }
    FreeUnpooled(block);
}

namespace {

// Heap blocks, aligned blocks and foreign memory.
[[gnu::noinline]] void FreeUnpooled(void* block)
{
    StripeGuard stripe(block);
    uint64_t offset;
    if (const uint8_t* heapBlock = FindHeapBlock(block, &offset)) {
        HeapRelease(const_cast<uint8_t*>(heapBlock));
        return;
    }
    // Neither guards nor an aligned marker: memory that another part of the
    // program took from the C heap directly (a library's), given back there
    // as it is. A block of ours whose header was overwritten cannot be told
    // from it and goes the same way.
    std::free(block);
}

}  // namespace

namespace {

// A heap block (not an aligned one) resized by the C heap, which may grow it
// where it lies or move it without a copy of ours; the bytes past the kept
// ones are cleared. Null, with the block untouched, when the new size belongs
// in a pool. The caller has found the block to be a plain heap block (its
// guards are read only then: before a pool block lie the bytes of another
// block, which another thread may own) and holds the block's stripe.
void* HeapResizeInPlace(void* block, uint64_t size, uint64_t kept)
{
    auto* p = static_cast<uint8_t*>(block);
    if (size > kLargestHeapRequest) return nullptr;
    if (g_poolsEnabled.load(std::memory_order_relaxed) && PoolIndexFor(size) >= 0) return nullptr;
    const uint64_t oldSize = HeapBlockSize(p);
    auto* raw = static_cast<uint8_t*>(std::realloc(p - kHeaderBytes, size_t(size + kHeaderBytes)));
    if (!raw) return nullptr;
    g_currentHeapBytes.fetch_sub(oldSize, std::memory_order_relaxed);
    auto* grown = static_cast<uint8_t*>(PlaceHeapBlock(raw, size));
    if (size > kept) std::memset(grown + kept, 0, size_t(size - kept));
    return grown;
}

}  // namespace

// Realloc: a heap block that stays out of the pools is resized by the C heap
// (in place when it can); anything else is copied into a new block. Either
// way the common bytes stay and only the rest is cleared.
void* MemoryManager::Realloc(void* block, uint64_t size, const char* file, int line)
{
    if (!block) return Alloc(size, file, line, true);
    bool ours = false;
    {
        StripeGuard stripe(block);
        uint64_t oldSize = 0;
        bool plainHeap = false;  // a heap block, not an aligned one
        if (const int index = PoolClassOf(block); index >= 0) {
            ours = true;
            oldSize = g_classes[index].blockBytes;
        } else {
            uint64_t offset;
            if (const uint8_t* heapBlock = FindHeapBlock(block, &offset)) {
                ours = true;
                oldSize = HeapBlockSize(heapBlock) - offset;
                plainHeap = heapBlock == block;
            }
        }
        if (ours) {
            if (size == oldSize) return block;
            if (size == 0) {
                Free(block);
                return nullptr;
            }
            const uint64_t kept = std::min(oldSize, size);
            if (plainHeap)
                if (void* grown = HeapResizeInPlace(block, size, kept)) return grown;
            if (void* grown = AllocBlock(size, false)) {
                // Only the bytes not copied over are cleared.
                std::memcpy(grown, block, size_t(kept));
                const int index = PoolClassOf(grown);
                const uint64_t usable = index >= 0 ? g_classes[index].blockBytes : size;
                std::memset(static_cast<uint8_t*>(grown) + kept, 0, size_t(usable - kept));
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
    if (!block || PoolClassOf(block) >= 0) return false;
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
#if defined(__GLIBC__)
    // Heap blocks come from the C heap. Left to itself it maps blocks above
    // a moving threshold on their own and gives the free top of the heap
    // back to the system as soon as it is large: a store that grows and is
    // freed again and again (a script array filled every frame) then gets
    // fresh pages each time, and every page is a fault the system zeroes
    // (tens of microseconds each on a virtual machine), which outweighs the
    // copying by far. Blocks up to the largest threshold the C heap accepts
    // stay in the heap, and up to 64 MiB of free heap is kept for reuse.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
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
        total += CachedBytes();
    }
    if (CBucketBase* stack = g_stackPool.load()) total += PoolFreeBytes(stack);
    return total;
}

uint64_t MemoryManager_GetPoolUsage()
{
    if (!g_poolsMade.load(std::memory_order_acquire)) return 0;
    uint64_t handedOut = 0;
    for (const SizeClass& c : g_classes) {
        MutexLock hold(&c.pool->lock);
        handedOut += uint64_t(c.pool->usedCount < 0 ? 0 : c.pool->usedCount) * c.blockBytes;
    }
    const uint64_t cached = CachedBytes();
    return handedOut > cached ? handedOut - cached : 0;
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
    // The pools are read one lock at a time, so a report never waits for a
    // pool while holding another lock. They are read before the heap bytes:
    // chunks are counted in the heap bytes before their blocks reach a free
    // list, so the pool bytes read first never exceed them.
    uint64_t poolFree = MemoryManager::GetPoolFreeBytes();
    if (auto source = g_valueCellFreeBytes.load()) poolFree += source();
    const uint64_t current = g_currentHeapBytes.load(std::memory_order_relaxed);
    const uint64_t highest = g_peakHeapBytes.load(std::memory_order_relaxed);
    // Used bytes are the tracked heap bytes, not a walk of the C heap: that
    // walk has no portable form, would count memory the runner never asked
    // for, and says nothing useful under the sanitizers' own heap.
    const uint64_t moved = std::min(poolFree, current);
    *used = current - moved;
    *freeBytes = moved;
    *peak = highest;
}
