// The pools' share of the tracked allocator's memory, for the debugger's
// memory report (defined with the allocator, Memory_Manager.cpp).
#pragma once
#include <cstdint>

// Bytes handed out by the size-class pools (per pool: blocks in use times
// block size; blocks waiting in the thread caches are not in use).
uint64_t MemoryManager_GetPoolUsage();
