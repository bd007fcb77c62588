// The tracked allocator every runner allocation goes through: size-class
// pools for small blocks and guarded heap blocks for the rest, with the
// current and peak heap bytes and a report when memory runs out. The global
// operator new and delete lead here too (Memory_New.cpp).
//
// Kinds of block, told apart on release:
// - pool block: one of the size classes 8, 16, 32, 64, 128, 256, 512 (the
//   smallest that fits) or exactly 16384 bytes; no header; its pool is found
//   from the address through a map of the 64 KiB granules that pool chunks
//   occupy. Free blocks wait in per-thread caches before they go back to
//   their pools.
// - heap block: malloc of size + 32; the 32 bytes in front of the block hold
//   the 64-bit size (bytes 0-7), its low 32 bits (8-11), the guard words
//   0xDEADC0DE (12-15) and 0xBAADB00B (16-19), and zeros (20-31).
// - aligned block: inside a larger pool or heap block; when the address had
//   to move, the 8 bytes in front of it hold 0x1234ABCD and 0x80000000 | the
//   distance back to the underlying block.
// Anything else handed to Free goes to the C heap's free; Realloc refuses it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <source_location>

class CBucketBase;

using MemoryDumpCallback = void (*)(void* context, const char* key, int64_t value);
using OutOfMemoryHandler = void (*)(const char* message, int code);

class MemoryManager {
public:
    // Null for size 0; with clear the block reads as zeros. When no memory
    // can be had, the usage figures are printed and the out-of-memory
    // handler is called; null comes back if the handler returns.
    static void* Alloc(uint64_t size, const char* file, int line, bool clear);
    // Null does nothing. A block the allocator did not make is taken as the
    // C heap's and handed to its free unchanged.
    static void Free(void* block);
    // Null block: a cleared Alloc. Same size as the block's (for a pool block
    // its class size): the same block. Size 0: frees, returns null. Otherwise
    // a new block, cleared, with the common bytes copied; on failure null and
    // the old block stays valid.
    static void* Realloc(void* block, uint64_t size, const char* file, int line);
    // Realloc of *slot, the result stored back. On failure (null for a
    // non-zero size) *slot keeps the still valid old block.
    static void* ReallocPtr(void** slot, uint64_t size, const char* file, int line);
    // alignment: a power of two up to 2^30, otherwise null. Failure gives
    // null without the out-of-memory report.
    static void* AllocAligned(uint64_t size, uint64_t alignment, const char* file, int line,
                              bool clear);
    // True for heap blocks and aligned blocks; false for null, pool blocks
    // and memory the allocator did not make.
    static bool IsAllocated(const void* block);

    // Start-up: creates the global lock and enables the pools (not in the
    // pass-through build, where every block stays its own malloc).
    static void Init();
    static void SetPoolsEnabled(bool enabled);
    static bool PoolsEnabled();
    static void SetOutOfMemoryHandler(OutOfMemoryHandler handler);

    // "MemoryManagerMutex": the chunk map, the list of thread caches and
    // the making of pools and locks. Other code takes it around the final
    // release of a shared string record. A thread holding it may call Free
    // and Realloc.
    static void Lock();
    static void Unlock();
    // Makes the lock if it does not exist yet (it is also made on first use).
    static void CreateMutex();

    // Reports "totalUsed", "free" and "peakUsage" (each only when not zero)
    // to the callback, and unless quiet prints them to the main console.
    static void DumpMemory(MemoryDumpCallback callback, void* context, bool quiet);
    // Bytes lying free in the allocator's pools, in the caches of the live
    // threads and in the interpreter's stack pool.
    static uint64_t GetPoolFreeBytes();
    // Pools owned elsewhere whose free bytes count as free memory: the
    // interpreter's stack pool, and the value-cell pool (which keeps a front
    // free list of its own, so it answers through a function).
    static void SetStackPool(CBucketBase* pool);
    static void SetValueCellFreeBytesSource(uint64_t (*source)());

    // Marks an event in the memory event log; no log is attached, so this
    // returns at once.
    static void LogEvent(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

    // Allocation hooks for libraries that take allocator callbacks.
    static void* Calloc(size_t count, size_t size);
    static void* MallocRaw(size_t size);
    static void* ReallocRaw(void* block, size_t size);
    static char* DupString(const char* text);
};

// Used bytes (tracked heap bytes less the bytes lying free in pools), free
// bytes (those pool bytes) and the peak heap bytes.
void MemoryManager_GetHeapUsage(uint64_t* used, uint64_t* freeBytes, uint64_t* peak);

// Call-site helpers: the allocator takes the source file and line of every
// allocation.
inline void* MemAlloc(uint64_t size, bool clear = false,
                      std::source_location at = std::source_location::current())
{
    return MemoryManager::Alloc(size, at.file_name(), int(at.line()), clear);
}

inline void* MemRealloc(void* block, uint64_t size,
                        std::source_location at = std::source_location::current())
{
    return MemoryManager::Realloc(block, size, at.file_name(), int(at.line()));
}

inline void* MemAllocAligned(uint64_t size, uint64_t alignment, bool clear = false,
                             std::source_location at = std::source_location::current())
{
    return MemoryManager::AllocAligned(size, alignment, at.file_name(), int(at.line()), clear);
}

// ReallocPtr for a typed pointer variable.
template <class T>
T* MemReallocPtr(T*& slot, uint64_t size, std::source_location at = std::source_location::current())
{
    void* grown = MemoryManager::Realloc(slot, size, at.file_name(), int(at.line()));
    if (grown || size == 0) slot = static_cast<T*>(grown);
    return static_cast<T*>(grown);
}
