// Where instances live: slabs of 2 MiB, each aligned to its size and asked of
// the system as one large page, cut into instance-sized slots. Every frame
// walks all active instances several times (the animation step, each event
// pass, the motion step); with each instance its own heap block those walks
// touch a new 4 KiB page every few instances, and the address translations,
// not the reads, are what the walks wait for. In slabs a room's instances
// share a few large pages and lie in creation order.
//
// A slot is handed out zero-filled (as every object made with new is). A
// slab whose slots are all free goes back to the allocator. Any thread may
// free (the collector destroys instances on its own thread).
//
// Builds whose allocator passes every block through to the C heap (the
// sanitizer builds) make instances with the global new instead, so that the
// sanitizer sees each one as its own block.
#pragma once
#include <cstddef>
#include <cstdint>

// A zero-filled slot of `size` bytes (at most InstanceSlab_SlotSize),
// aligned to 64; throws std::bad_alloc when no memory can be had.
void* InstanceSlab_Alloc(std::size_t size);
// A slot InstanceSlab_Alloc returned; null does nothing.
void InstanceSlab_Free(void* slot);
// How many slabs are held now.
int32_t InstanceSlab_Count();
