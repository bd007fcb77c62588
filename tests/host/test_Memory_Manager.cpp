#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstdint>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/Bucket.h"
#include "host/Console.h"
#include "host/Memory_Manager.h"

namespace {

uint32_t WordBefore(const void* block, int offset)
{
    uint32_t word;
    std::memcpy(&word, static_cast<const uint8_t*>(block) - offset, sizeof word);
    return word;
}

uint64_t UsedBytes()
{
    uint64_t used, freeBytes, peak;
    MemoryManager_GetHeapUsage(&used, &freeBytes, &peak);
    return used;
}

// Bytes in use in the C heap (glibc's figures), or kNoCHeapFigure where
// they do not describe the heap the program uses (the sanitizers bring
// their own).
constexpr size_t kNoCHeapFigure = SIZE_MAX;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TEST_OWN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TEST_OWN_HEAP 1
#endif
#endif
size_t CHeapInUse()
{
#if defined(__GLIBC__) && !defined(TEST_OWN_HEAP)
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return kNoCHeapFigure;
#endif
}

// Collects what the consoles print and what reaches the out-of-memory
// handler while a test runs.
std::string g_consoleText;
std::string g_handlerText;
int g_handlerCode = 0;

void CaptureConsole(const char* text) { g_consoleText += text; }
void CaptureOutOfMemory(const char* text, int code)
{
    g_handlerText = text;
    g_handlerCode = code;
}

// Each test states whether the pools are on; the switch is put back after.
class MemoryManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_poolsWereEnabled = MemoryManager::PoolsEnabled();
        g_consoleText.clear();
        g_handlerText.clear();
        g_handlerCode = 0;
    }
    void TearDown() override
    {
        Console_Settings().overlayLogHook = nullptr;
        MemoryManager::SetOutOfMemoryHandler(nullptr);
        MemoryManager::SetPoolsEnabled(m_poolsWereEnabled);
    }

private:
    bool m_poolsWereEnabled = false;
};

TEST_F(MemoryManagerTest, SizeClasses)
{
    struct Case {
        uint64_t request;
        uint64_t poolClass;  // 0: a heap block
    };
    const Case cases[] = {
        {1, 8},     {8, 8},         {9, 16},    {512, 512}, {513, 0},
        {16383, 0}, {16384, 16384}, {16385, 0},
    };
    MemoryManager::SetPoolsEnabled(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        void* block = MemoryManager::Alloc(c.request, __FILE__, __LINE__, true);
        ASSERT_NE(block, nullptr);
        if (c.poolClass) {
            EXPECT_FALSE(MemoryManager::IsAllocated(block));
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.poolClass, 0u);
            // A pool block's size is its class: resizing to it keeps the block.
            EXPECT_EQ(MemoryManager::Realloc(block, c.poolClass, __FILE__, __LINE__), block);
        } else {
            EXPECT_TRUE(MemoryManager::IsAllocated(block));
            EXPECT_EQ(WordBefore(block, 24), c.request);
        }
        MemoryManager::Free(block);
    }

    // Before the pools are enabled every request is a heap block.
    MemoryManager::SetPoolsEnabled(false);
    void* early = MemoryManager::Alloc(16, __FILE__, __LINE__, false);
    EXPECT_TRUE(MemoryManager::IsAllocated(early));
    MemoryManager::Free(early);

    EXPECT_EQ(MemoryManager::Alloc(0, __FILE__, __LINE__, false), nullptr);
    MemoryManager::Free(nullptr);
}

TEST_F(MemoryManagerTest, HeapBlockHeaderAndByteCounts)
{
    MemoryManager::SetPoolsEnabled(false);
    const uint64_t before = UsedBytes();
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(1000, __FILE__, __LINE__, true));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(WordBefore(block, 20), 0xDEADC0DEu);
    EXPECT_EQ(WordBefore(block, 16), 0xBAADB00Bu);
    EXPECT_EQ(WordBefore(block, 24), 1000u);
    uint64_t fullSize;
    std::memcpy(&fullSize, block - 32, sizeof fullSize);
    EXPECT_EQ(fullSize, 1000u);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(block[i], 0) << i;
    EXPECT_EQ(UsedBytes(), before + 1000);

    uint64_t used, freeBytes, peak;
    MemoryManager_GetHeapUsage(&used, &freeBytes, &peak);
    EXPECT_GE(peak, used);
    struct Seen {
        int64_t totalUsed = 0, peakUsage = 0;
    } seen;
    MemoryManager::DumpMemory(
        [](void* context, const char* key, int64_t value) {
            auto* s = static_cast<Seen*>(context);
            if (!std::strcmp(key, "totalUsed")) s->totalUsed = value;
            if (!std::strcmp(key, "peakUsage")) s->peakUsage = value;
        },
        &seen, true);
    EXPECT_EQ(uint64_t(seen.totalUsed), used);
    EXPECT_EQ(uint64_t(seen.peakUsage), peak);

    MemoryManager::Free(block);
    EXPECT_EQ(UsedBytes(), before);
}

// Carves one fresh chunk of the given pool and takes every block of it.
template <class Pool>
void CheckChunkCarving(Pool& pool, size_t firstOffset)
{
    pool.Init();
    const size_t bytes = (Pool::kChunkBytes + Pool::kBlockSize - 1) / Pool::kBlockSize * Pool::kBlockSize;
    auto* chunk = static_cast<uint8_t*>(std::aligned_alloc(Pool::kBlockSize, bytes));
    ASSERT_NE(chunk, nullptr);
    std::vector<uint8_t*> blocks;
    {
        MutexLock hold(&pool.lock);
        pool.AddChunk(chunk);
        while (void* block = pool.TakeBlock(false)) blocks.push_back(static_cast<uint8_t*>(block));
    }
    EXPECT_EQ(blocks.size(), Pool::kPayloadBytes / Pool::kBlockSize - 1);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.front(), chunk + firstOffset);
    for (size_t i = 1; i < blocks.size(); ++i) ASSERT_EQ(blocks[i], blocks[i - 1] + Pool::kBlockSize);
    EXPECT_EQ(chunk[16], 0x78);

    // The checking release refuses memory outside its chunks.
    uint64_t outside[4] = {};
    EXPECT_FALSE(pool.Free(&outside[1]));
    EXPECT_TRUE(pool.Free(blocks.back()));
    EXPECT_EQ(pool.freeCount, 1);
    pool.CheckFreeList();
    std::free(chunk);
}

TEST(Bucket, ChunkCarving)
{
    // Pools that the test keeps for the whole process: a pool is never torn
    // down and its lock lives on.
    static CBucket<8, 131072, false> small;
    static CBucket<16384, 262144, false> huge;
    // The first block is the first multiple of the block size strictly above
    // chunk + 16; the chunks here are aligned to the block size.
    CheckChunkCarving(small, 24);
    CheckChunkCarving(huge, 16384);
}

// Blocks given back go out again before the chunk's untouched ones, the
// last given first, in runs as in single takes; a chunk added before the
// previous one ran out keeps that one's untaken blocks; the counts follow
// every step and no block goes out twice.
TEST(Bucket, GivenBackBlocksAndChunksAddedEarly)
{
    using Pool = CBucket<64, 524288, false>;
    static Pool pool;
    pool.Init();
    const size_t bytes = (Pool::kChunkBytes + Pool::kBlockSize - 1) / Pool::kBlockSize * Pool::kBlockSize;
    auto* first = static_cast<uint8_t*>(std::aligned_alloc(Pool::kBlockSize, bytes));
    auto* second = static_cast<uint8_t*>(std::aligned_alloc(Pool::kBlockSize, bytes));
    ASSERT_TRUE(first && second);
    const int32_t perChunk = int32_t(Pool::kBlocksPerChunk);
    MutexLock hold(&pool.lock);
    pool.AddChunk(first);
    void* run[8];
    ASSERT_EQ(pool.TakeBlocks(run, 8), 8);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(static_cast<uint8_t*>(run[i]), static_cast<uint8_t*>(run[i - 1]) + 64);
    void* const back[] = {run[5], run[2], run[6]};
    pool.ReturnBlocks(back, 3);
    EXPECT_EQ(pool.usedCount, 5);
    EXPECT_EQ(pool.freeCount, perChunk - 5);
    void* again[4];
    ASSERT_EQ(pool.TakeBlocks(again, 2), 2);
    EXPECT_EQ(again[0], run[6]);
    EXPECT_EQ(again[1], run[2]);
    EXPECT_EQ(pool.TakeBlock(false), run[5]);
    EXPECT_EQ(pool.TakeBlock(false), static_cast<uint8_t*>(run[7]) + 64);

    // The second chunk comes while the first has untaken blocks: those go
    // out next, lowest first, then the second chunk's.
    pool.AddChunk(second);
    EXPECT_EQ(pool.freeCount, 2 * perChunk - 9);
    std::set<void*> seen(run, run + 8);
    seen.insert(static_cast<uint8_t*>(run[7]) + 64);
    void* previous = nullptr;
    int32_t taken = 0;
    while (void* block = pool.TakeBlock(false)) {
        EXPECT_TRUE(seen.insert(block).second) << block;
        const bool inFirst = block > static_cast<void*>(first) && block < static_cast<void*>(first + bytes);
        if (taken < perChunk - 9) {
            EXPECT_TRUE(inFirst);
            if (previous) {
                EXPECT_EQ(static_cast<uint8_t*>(block), static_cast<uint8_t*>(previous) + 64);
            }
        } else {
            EXPECT_FALSE(inFirst);
        }
        previous = block;
        ++taken;
    }
    EXPECT_EQ(taken, 2 * perChunk - 9);
    EXPECT_EQ(pool.freeCount, 0);
    EXPECT_EQ(pool.usedCount, 2 * perChunk);
    std::free(first);
    std::free(second);
    pool.Init();
}

TEST_F(MemoryManagerTest, ReallocPoolBlock)
{
    MemoryManager::SetPoolsEnabled(true);
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(40, __FILE__, __LINE__, false));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 40; ++i) block[i] = uint8_t(i + 1);
    EXPECT_EQ(MemoryManager::Realloc(block, 64, __FILE__, __LINE__), block);
    auto* moved = static_cast<uint8_t*>(MemoryManager::Realloc(block, 48, __FILE__, __LINE__));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, block);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(moved[i], i + 1);
    EXPECT_EQ(MemoryManager::Realloc(moved, 0, __FILE__, __LINE__), nullptr);
}

TEST_F(MemoryManagerTest, ReallocHeapBlock)
{
    MemoryManager::SetPoolsEnabled(false);
    const uint64_t before = UsedBytes();
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(1000, __FILE__, __LINE__, false));
    std::memset(block, 0xAB, 1000);
    auto* grown = static_cast<uint8_t*>(MemoryManager::Realloc(block, 5000, __FILE__, __LINE__));
    ASSERT_NE(grown, nullptr);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(grown[i], 0xAB) << i;
    for (int i = 1000; i < 5000; ++i) ASSERT_EQ(grown[i], 0) << i;
    EXPECT_EQ(MemoryManager::Realloc(grown, 5000, __FILE__, __LINE__), grown);
    EXPECT_EQ(UsedBytes(), before + 5000);
    EXPECT_EQ(MemoryManager::Realloc(grown, 0, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(UsedBytes(), before);

    // A null block is a cleared allocation.
    auto* fresh = static_cast<uint8_t*>(MemoryManager::Realloc(nullptr, 24, __FILE__, __LINE__));
    ASSERT_NE(fresh, nullptr);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(fresh[i], 0);
    // ReallocPtr stores the result back.
    void* slot = fresh;
    void* result = MemoryManager::ReallocPtr(&slot, 2000, __FILE__, __LINE__);
    EXPECT_EQ(slot, result);
    MemoryManager::Free(slot);
}

// Growing and shrinking across pool classes and the heap, and heap blocks
// resized by the C heap: the common bytes stay, the rest reads zero, and
// the byte count follows.
TEST_F(MemoryManagerTest, ReallocKeepsCommonBytesAndClearsTheRest)
{
    struct Case {
        uint64_t from, to;
        bool aligned;
    };
    const Case cases[] = {{40, 100, false}, {40, 5000, false}, {5000, 300000, false}, {300000, 3000, false},
                          {3000, 40, false}, {200000, 900000, false}, {3000, 9000, true}};
    for (bool pools : {false, true}) {
        MemoryManager::SetPoolsEnabled(pools);
        const uint64_t before = UsedBytes();
        for (const Case& c : cases) {
            // Cleared at first: the slack of a block past its request (up to
            // its pool class, or the alignment's) is kept as common bytes.
            auto* block = static_cast<uint8_t*>(c.aligned ? MemoryManager::AllocAligned(c.from, 64, __FILE__, __LINE__, true)
                                                           : MemoryManager::Alloc(c.from, __FILE__, __LINE__, true));
            ASSERT_NE(block, nullptr);
            for (uint64_t i = 0; i < c.from; ++i) block[i] = uint8_t(i % 251 + 1);
            auto* resized = static_cast<uint8_t*>(MemoryManager::Realloc(block, c.to, __FILE__, __LINE__));
            ASSERT_NE(resized, nullptr) << c.from << " to " << c.to;
            const uint64_t kept = std::min(c.from, c.to);
            for (uint64_t i = 0; i < kept; ++i) {
                ASSERT_EQ(resized[i], uint8_t(i % 251 + 1)) << c.from << " at " << i;
            }
            // An aligned block's slack is not part of what it promises.
            for (uint64_t i = kept; i < c.to && !c.aligned; ++i) {
                ASSERT_EQ(resized[i], 0) << c.from << " to " << c.to << " at " << i;
            }
            MemoryManager::Free(resized);
        }
        if (!pools) {
            EXPECT_EQ(UsedBytes(), before);
        }
    }
}

TEST_F(MemoryManagerTest, AlignedBlocks)
{
    struct Case {
        uint64_t size, alignment;
    };
    const Case cases[] = {{1, 16}, {8, 8}, {100, 64}, {100, 4096}, {3000, 256}, {16000, 512}};
    for (bool pools : {false, true}) {
        MemoryManager::SetPoolsEnabled(pools);
        const uint64_t before = UsedBytes();
        for (const Case& c : cases) {
            // No SCOPED_TRACE here: its first use allocates for good and
            // would upset the byte count below.
            auto* block = static_cast<uint8_t*>(MemoryManager::AllocAligned(c.size, c.alignment, __FILE__, __LINE__, true));
            ASSERT_NE(block, nullptr) << c.size << " " << c.alignment;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.alignment, 0u) << c.size << " " << c.alignment;
            for (uint64_t i = 0; i < c.size; ++i) ASSERT_EQ(block[i], 0) << c.size << " " << c.alignment << " at " << i;
            std::memset(block, 0x5A, c.size);
            MemoryManager::Free(block);
        }
        if (!pools) {
            EXPECT_EQ(UsedBytes(), before);
        }
    }

    // A moved block carries the marker, counts as allocated and resizes with
    // the size left behind its aligned address.
    MemoryManager::SetPoolsEnabled(false);
    uint8_t* aligned = nullptr;
    std::vector<void*> keep;
    while (!aligned) {
        auto* candidate = static_cast<uint8_t*>(MemoryManager::AllocAligned(100, 256, __FILE__, __LINE__, false));
        if (WordBefore(candidate, 8) == 0x1234ABCDu) aligned = candidate;
        else keep.push_back(candidate);
    }
    EXPECT_TRUE(MemoryManager::IsAllocated(aligned));
    std::memset(aligned, 0x33, 100);
    auto* grown = static_cast<uint8_t*>(MemoryManager::Realloc(aligned, 200, __FILE__, __LINE__));
    ASSERT_NE(grown, nullptr);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(grown[i], 0x33) << i;
    MemoryManager::Free(grown);
    for (void* block : keep) MemoryManager::Free(block);

    EXPECT_EQ(MemoryManager::AllocAligned(0, 16, __FILE__, __LINE__, false), nullptr);
    EXPECT_EQ(MemoryManager::AllocAligned(10, 24, __FILE__, __LINE__, false), nullptr);
}

TEST_F(MemoryManagerTest, IsAllocated)
{
    MemoryManager::SetPoolsEnabled(true);
    void* pooled = MemoryManager::Alloc(32, __FILE__, __LINE__, false);
    void* heap = MemoryManager::Alloc(1000, __FILE__, __LINE__, false);
    alignas(16) uint8_t foreign[64] = {};
    EXPECT_FALSE(MemoryManager::IsAllocated(nullptr));
    EXPECT_FALSE(MemoryManager::IsAllocated(pooled));
    EXPECT_TRUE(MemoryManager::IsAllocated(heap));
    EXPECT_FALSE(MemoryManager::IsAllocated(foreign + 32));
    MemoryManager::Free(pooled);
    MemoryManager::Free(heap);
}

TEST_F(MemoryManagerTest, OverflowingSizesFailAsOutOfMemory)
{
    MemoryManager::SetOutOfMemoryHandler(CaptureOutOfMemory);
    Console_Settings().overlayLogHook = CaptureConsole;
    struct Case {
        const char* what;
        void* (*attempt)();
        const char* handlerText;  // null: fails without the report
    };
    const Case cases[] = {
        {"size + header wraps", [] { return MemoryManager::Alloc(UINT64_MAX - 8, __FILE__, __LINE__, false); },
         "Memory allocation failed: Attempting to allocate 18446744073709551607 bytes\n"},
        {"count x size wraps", [] { return MemoryManager::Calloc(size_t(1) << 40, size_t(1) << 30); },
         "Memory allocation failed: Attempting to allocate 18446744073709551615 bytes\n"},
        {"above the largest request", [] { return MemoryManager::MallocRaw(size_t(1) << 63); },
         "Memory allocation failed: Attempting to allocate 9223372036854775808 bytes\n"},
        {"alignment padding wraps",
         [] { return MemoryManager::AllocAligned(UINT64_MAX - 8, 64, __FILE__, __LINE__, false); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_handlerText.clear();
        g_consoleText.clear();
        EXPECT_EQ(c.attempt(), nullptr);
        if (c.handlerText) {
            EXPECT_EQ(g_handlerText, c.handlerText);
            EXPECT_EQ(g_handlerCode, 1);
            EXPECT_NE(g_consoleText.find("Total memory used = "), std::string::npos) << g_consoleText;
            EXPECT_NE(g_consoleText.find("Peak memory used = "), std::string::npos) << g_consoleText;
        } else {
            EXPECT_TRUE(g_handlerText.empty());
        }
    }

    // A failed resize leaves the old block alive and the pointer in place.
    void* block = MemoryManager::Alloc(100, __FILE__, __LINE__, false);
    std::memset(block, 7, 100);
    void* slot = block;
    EXPECT_EQ(MemoryManager::ReallocPtr(&slot, UINT64_MAX, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(slot, block);
    EXPECT_EQ(static_cast<uint8_t*>(block)[99], 7);
    MemoryManager::Free(block);
}

// Memory another part of the program took from the C heap goes back there
// when it is released through the allocator; resizing it is refused.
TEST_F(MemoryManagerTest, ForeignBlocksGoBackToTheCHeapAndAreNotResized)
{
    Console_Settings().overlayLogHook = CaptureConsole;
    // Inside a buffer of the test's own, so that looking in front of the
    // address reads memory that exists.
    alignas(16) uint8_t buffer[128] = {};
    EXPECT_EQ(MemoryManager::Realloc(buffer + 64, 10, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(g_consoleText, "Why are we reallocing a block that we didn't alloc?!\n");
    for (uint8_t byte : buffer) ASSERT_EQ(byte, 0);

    // Left alone, the block would stay in use in the C heap. The guards
    // are looked for in front of the block, inside the C heap's own
    // bookkeeping: a sanitiser's heap forbids that read, and a block the C
    // heap maps on its own pages has nothing mapped in front (so the block
    // is kept below the size the C heap maps apart).
    const size_t before = CHeapInUse();
    if (before == kNoCHeapFigure) GTEST_SKIP() << "the C heap's figures describe another heap";
    constexpr size_t kBytes = 64 << 10;
    void* foreign = std::malloc(kBytes);
    ASSERT_NE(foreign, nullptr);
    std::memset(foreign, 0x5A, kBytes);
    EXPECT_FALSE(MemoryManager::IsAllocated(foreign));
    MemoryManager::Free(foreign);
    EXPECT_LT(CHeapInUse(), before + kBytes);
}

TEST_F(MemoryManagerTest, GlobalNewIsTrackedAndZeroed)
{
    MemoryManager::SetPoolsEnabled(false);
    auto* raw = static_cast<uint8_t*>(::operator new(300));
    EXPECT_TRUE(MemoryManager::IsAllocated(raw));
    for (int i = 0; i < 300; ++i) ASSERT_EQ(raw[i], 0) << i;
    ::operator delete(raw);

    void* empty = ::operator new(0);
    EXPECT_NE(empty, nullptr);
    ::operator delete(empty);

    struct alignas(256) Wide {
        char bytes[40];
    };
    auto* wide = new Wide;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 256, 0u);
    delete wide;

    EXPECT_THROW((void)::operator new(size_t(-1)), std::bad_alloc);
    EXPECT_EQ(::operator new(size_t(-1), std::nothrow), nullptr);
}

// Blocks a thread has released wait in its cache and count as free there,
// summed over every live thread, and stay free once the thread has ended.
TEST_F(MemoryManagerTest, CachedBlocksCountAsFreeOnEveryThread)
{
    MemoryManager::SetPoolsEnabled(true);
    constexpr int kThreads = 2;
    constexpr int kBlocks = 100;  // fewer than a cache holds of the class
    constexpr uint64_t kSize = 128;
    std::barrier step(kThreads + 1);
    auto worker = [&] {
        void* blocks[kBlocks];
        // First round: whatever chunk the class needs is made now, and the
        // blocks end in this thread's cache.
        for (void*& block : blocks) block = MemoryManager::Alloc(kSize, __FILE__, __LINE__, false);
        for (void* block : blocks) MemoryManager::Free(block);
        step.arrive_and_wait();  // the figures are read
        step.arrive_and_wait();
        for (void*& block : blocks) block = MemoryManager::Alloc(kSize, __FILE__, __LINE__, false);
        step.arrive_and_wait();  // read while held
        step.arrive_and_wait();
        for (void* block : blocks) MemoryManager::Free(block);
        step.arrive_and_wait();  // read while cached
        step.arrive_and_wait();
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker);
    step.arrive_and_wait();
    const uint64_t before = UsedBytes();
    step.arrive_and_wait();
    step.arrive_and_wait();
    const uint64_t held = UsedBytes();
    step.arrive_and_wait();
    step.arrive_and_wait();
    const uint64_t cached = UsedBytes();
    step.arrive_and_wait();
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(held, before + kThreads * kBlocks * kSize);
    EXPECT_EQ(cached, before);
    // The ended threads also released their own thread records.
    EXPECT_LE(UsedBytes(), before);
}

// A thread that only allocates and one that only releases, far beyond what a
// cache holds: released blocks flow back through the pool to the allocating
// thread, intact while they are in use, and the heap does not keep growing.
TEST_F(MemoryManagerTest, BlocksReleasedOnAnotherThreadAreReused)
{
    MemoryManager::SetPoolsEnabled(true);
    constexpr int kRounds = 40;
    constexpr int kBatch = 2000;
    constexpr uint64_t kSize = 64;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<uint64_t*>> queue;
    int damaged = 0;

    auto heapBytes = [] {
        uint64_t used, freeBytes, peak;
        MemoryManager_GetHeapUsage(&used, &freeBytes, &peak);
        return used + freeBytes;
    };
    const uint64_t before = heapBytes();
    std::thread consumer([&] {
        for (int round = 0; round < kRounds; ++round) {
            std::vector<uint64_t*> batch;
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [&] { return !queue.empty(); });
                batch = std::move(queue.front());
                queue.erase(queue.begin());
                changed.notify_all();
            }
            for (size_t i = 0; i < batch.size(); ++i) {
                for (uint64_t k = 0; k < kSize / 8; ++k) {
                    if (batch[i][k] != ((uint64_t(round) << 32) | i)) ++damaged;
                }
                MemoryManager::Free(batch[i]);
            }
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        std::vector<uint64_t*> batch(kBatch);
        for (int i = 0; i < kBatch; ++i) {
            batch[i] = static_cast<uint64_t*>(MemoryManager::Alloc(kSize, __FILE__, __LINE__, false));
            for (uint64_t k = 0; k < kSize / 8; ++k) batch[i][k] = (uint64_t(round) << 32) | uint64_t(i);
        }
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return queue.size() < 2; });
        queue.push_back(std::move(batch));
        changed.notify_all();
    }
    consumer.join();
    EXPECT_EQ(damaged, 0);
    // At most four batches (a chunk's worth) are ever out at once; without
    // reuse the rounds would need ten chunks of the class.
    EXPECT_LE(heapBytes(), before + 4 * 524368);
}

// The blocks in a thread's cache go back to the pool when the thread ends,
// where the next thread finds them.
TEST_F(MemoryManagerTest, EndingThreadGivesItsCacheBack)
{
    MemoryManager::SetPoolsEnabled(true);
    constexpr int kBlocks = 100;
    constexpr uint64_t kSize = 256;
    std::set<void*> released;
    std::thread([&] {
        void* blocks[kBlocks];
        for (void*& block : blocks) block = MemoryManager::Alloc(kSize, __FILE__, __LINE__, false);
        for (void* block : blocks) MemoryManager::Free(block);
        released.insert(std::begin(blocks), std::end(blocks));
    }).join();
    std::set<void*> taken;
    std::thread([&] {
        std::vector<void*> blocks;
        blocks.reserve(4 * kBlocks);  // its store must not be a block of the class
        for (int i = 0; i < 4 * kBlocks; ++i) blocks.push_back(MemoryManager::Alloc(kSize, __FILE__, __LINE__, false));
        taken.insert(blocks.begin(), blocks.end());
        for (void* block : blocks) MemoryManager::Free(block);
    }).join();
    for (void* block : released) EXPECT_TRUE(taken.count(block)) << block;
}

// Eight threads allocate, resize and free blocks of mixed sizes, handing
// some blocks to other threads to free, and check that no block's bytes are
// touched by anyone else.
TEST_F(MemoryManagerTest, ThreadStress)
{
    struct Block {
        uint8_t* data = nullptr;
        uint64_t size = 0;
        uint8_t fill = 0;
    };
    std::mutex handoverLock;
    std::vector<Block> handover;
    std::atomic<int> corrupt{0};

    auto check = [&](const Block& b) {
        for (uint64_t i = 0; i < b.size; ++i) {
            if (b.data[i] != b.fill) {
                corrupt.fetch_add(1);
                return;
            }
        }
    };
    auto worker = [&](int seed) {
        static constexpr uint64_t kSizes[] = {1, 7, 8, 16, 24, 40, 64, 100, 128, 200, 256, 300, 512, 513, 2000, 16384, 20000};
        std::mt19937 random(seed);
        Block slots[64];
        for (int op = 0; op < 10000; ++op) {
            Block& b = slots[random() % 64];
            const uint64_t size = kSizes[random() % std::size(kSizes)];
            const uint8_t fill = uint8_t(random());
            switch (random() % 4) {
            case 0:  // (re)allocate
            case 1:
                if (b.data) {
                    check(b);
                    MemoryManager::Free(b.data);
                }
                // Cleared, so that the bytes past the size stay zero and a
                // later resize can be checked for its zero fill.
                b = {static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, true)), size, fill};
                std::memset(b.data, fill, size);
                break;
            case 2:  // resize: the common bytes survive, the rest are zero
                if (!b.data) break;
                check(b);
                b.data = static_cast<uint8_t*>(MemoryManager::Realloc(b.data, size, __FILE__, __LINE__));
                for (uint64_t i = b.size; i < size; ++i) {
                    if (b.data[i] != 0) corrupt.fetch_add(1);
                }
                b.size = size;
                std::memset(b.data, fill, size);
                b.fill = fill;
                break;
            case 3: {  // swap a block with one from another thread
                std::lock_guard<std::mutex> hold(handoverLock);
                if (b.data) handover.push_back(b);
                b = {};
                if (handover.size() > 1) {
                    b = handover[handover.size() - 2];
                    handover.erase(handover.end() - 2);
                    check(b);
                }
                break;
            }
            }
        }
        for (Block& b : slots) {
            if (!b.data) continue;
            check(b);
            MemoryManager::Free(b.data);
        }
    };

    for (bool pools : {true, false}) {
        SCOPED_TRACE(pools ? "pools on" : "pools off");
        MemoryManager::SetPoolsEnabled(pools);
        const uint64_t before = UsedBytes();
        {
            std::vector<std::thread> threads;
            for (int t = 0; t < 8; ++t) threads.emplace_back(worker, t + 1);
            for (std::thread& thread : threads) thread.join();
        }
        for (const Block& b : handover) {
            check(b);
            MemoryManager::Free(b.data);
        }
        std::vector<Block>().swap(handover);
        EXPECT_EQ(corrupt.load(), 0);
        // Every block went back. With pools on the figure also keeps the
        // fixed overhead of each chunk made meanwhile, so only the heap
        // alone must come back to the same count.
        if (!pools) {
            EXPECT_EQ(UsedBytes(), before);
        }
    }
}

}  // namespace
