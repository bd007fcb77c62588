// The instance slabs (see Instance_Slab.h).
#include "instance/Instance_Slab.h"

#include <sys/mman.h>

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "host/Memory_Manager.h"
#include "instance/CInstance.h"

namespace {

constexpr std::size_t kSlabBytes = std::size_t(2) << 20;
constexpr std::size_t kSlotBytes = sizeof(CInstance);
static_assert(kSlotBytes % alignof(CInstance) == 0);

// A free slot holds the next free slot of its slab.
struct FreeSlot {
    FreeSlot* next;
};

// The header takes the slab's first slot; the others hold instances.
struct Slab {
    FreeSlot* free;     // slots freed, reused first
    uint32_t fresh;     // slots never yet handed out start here
    uint32_t used;      // slots holding an instance
    std::size_t index;  // entry in Slabs()
};
static_assert(sizeof(Slab) <= kSlotBytes);
constexpr uint32_t kSlotsPerSlab = uint32_t(kSlabBytes / kSlotBytes);

std::mutex& SlabLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<Slab*>& Slabs()
{
    static std::vector<Slab*> slabs;
    return slabs;
}

// The slab the last slot came from: the next one most likely has room.
Slab* g_current = nullptr;

bool HasRoom(const Slab* slab) { return slab->free || slab->fresh < kSlotsPerSlab; }

Slab* NewSlab()
{
    void* block = MemAllocAligned(kSlabBytes, kSlabBytes);
    if (!block) return nullptr;
#if defined(MADV_HUGEPAGE)
    // A hint: where the system has no large page to give, the slab is made
    // of small ones and works the same.
    madvise(block, kSlabBytes, MADV_HUGEPAGE);
#endif
    auto* slab = static_cast<Slab*>(block);
    slab->free = nullptr;
    slab->fresh = 1;
    slab->used = 0;
    slab->index = Slabs().size();
    Slabs().push_back(slab);
    return slab;
}

}  // namespace

void* InstanceSlab_Alloc(std::size_t size)
{
    if (size > kSlotBytes) throw std::bad_alloc();
    void* slot = nullptr;
    {
        std::lock_guard<std::mutex> hold(SlabLock());
        Slab* slab = g_current && HasRoom(g_current) ? g_current : nullptr;
        for (std::size_t k = 0; !slab && k < Slabs().size(); ++k)
            if (HasRoom(Slabs()[k])) slab = Slabs()[k];
        if (!slab) slab = NewSlab();
        if (!slab) throw std::bad_alloc();
        if (FreeSlot* f = slab->free) {
            slab->free = f->next;
            slot = f;
        } else {
            slot = reinterpret_cast<char*>(slab) + std::size_t(slab->fresh++) * kSlotBytes;
        }
        ++slab->used;
        g_current = slab;
    }
    std::memset(slot, 0, kSlotBytes);
    return slot;
}

void InstanceSlab_Free(void* slot)
{
    if (!slot) return;
    auto* slab = reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(slot) & ~uintptr_t(kSlabBytes - 1));
    std::lock_guard<std::mutex> hold(SlabLock());
    auto* f = static_cast<FreeSlot*>(slot);
    f->next = slab->free;
    slab->free = f;
    if (--slab->used > 0) return;
    // An empty slab goes back; its entry is taken by the last one.
    std::vector<Slab*>& slabs = Slabs();
    slabs[slab->index] = slabs.back();
    slabs[slab->index]->index = slab->index;
    slabs.pop_back();
    if (g_current == slab) g_current = nullptr;
    MemoryManager::Free(slab);
}

int32_t InstanceSlab_Count()
{
    std::lock_guard<std::mutex> hold(SlabLock());
    return int32_t(Slabs().size());
}
