// The global operator new and delete, every form, replaced so that objects
// made with new come from the tracked allocator and are counted with the
// rest. Every object made with new starts zero-filled.
//
// All forms live in this one file on purpose: the linker takes the whole
// object from the library or none of it, so new and delete can never come
// from two different allocators.
//
// Differences from the allocator's own calls, which the language requires:
// new of 0 bytes returns a distinct block (1 byte is asked for), the
// throwing forms throw std::bad_alloc instead of returning null, and the
// non-throwing forms return null even when the out-of-memory handler throws.
#include <cstddef>
#include <new>

#include "host/Memory_Manager.h"

// Memory_Manager.cpp calls this so that linking the allocator always links
// this file too: when a shared library ahead of ours on the link line
// already defines operator new (the sanitizer runtime does), nothing else
// would make the linker take this object out of the library.
void MemoryNew_Link() {}

namespace {

void* NewBlock(std::size_t size, int line)
{
    void* block = MemoryManager::Alloc(size ? size : 1, __FILE__, line, true);
    if (!block) throw std::bad_alloc();
    return block;
}

void* NewBlockNoThrow(std::size_t size, int line) noexcept
{
    try {
        return MemoryManager::Alloc(size ? size : 1, __FILE__, line, true);
    } catch (...) {
        return nullptr;
    }
}

void* NewAligned(std::size_t size, std::align_val_t alignment, int line)
{
    void* block = MemoryManager::AllocAligned(size ? size : 1, uint64_t(alignment), __FILE__, line, true);
    if (!block) throw std::bad_alloc();
    return block;
}

void* NewAlignedNoThrow(std::size_t size, std::align_val_t alignment, int line) noexcept
{
    return MemoryManager::AllocAligned(size ? size : 1, uint64_t(alignment), __FILE__, line, true);
}

}  // namespace

void* operator new(std::size_t size) { return NewBlock(size, __LINE__); }
void* operator new[](std::size_t size) { return NewBlock(size, __LINE__); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewBlockNoThrow(size, __LINE__); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NewBlockNoThrow(size, __LINE__); }

void* operator new(std::size_t size, std::align_val_t alignment) { return NewAligned(size, alignment, __LINE__); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return NewAligned(size, alignment, __LINE__); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewAlignedNoThrow(size, alignment, __LINE__);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewAlignedNoThrow(size, alignment, __LINE__);
}

// The allocator finds a block's kind from its address, so the size and
// alignment handed to delete are not needed.
void operator delete(void* block) noexcept { MemoryManager::Free(block); }
void operator delete[](void* block) noexcept { MemoryManager::Free(block); }
void operator delete(void* block, std::size_t) noexcept { MemoryManager::Free(block); }
void operator delete[](void* block, std::size_t) noexcept { MemoryManager::Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { MemoryManager::Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { MemoryManager::Free(block); }
void operator delete(void* block, std::align_val_t) noexcept { MemoryManager::Free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { MemoryManager::Free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { MemoryManager::Free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { MemoryManager::Free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { MemoryManager::Free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { MemoryManager::Free(block); }
