// The byte-buffer table (see Buffer_Table.h for the page layout and why
// readers need no lock).
#include "ds/Buffer_Table.h"

#include <atomic>
#include <bit>

#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "host/Thread.h"
#include "script/IBuffer.h"

namespace {

using Slot = std::atomic<IBuffer*>;

constexpr int32_t kFirstPage = 32;
// Page 26 ends at index 2^31 - 1: enough pages for every int32 index.
constexpr int kPageCount = 27;

// Pages are added but never moved or resized, so a slot keeps its address while the table grows.
// That is what lets lookups run beside a growing table without the lock.
std::atomic<Slot*> s_pages[kPageCount];
std::atomic<int32_t> s_capacity{0};
// Only the address of this byte matters. It marks a slot that is taken but has no buffer yet, and
// must never be dereferenced as an IBuffer.
char s_reservedMark;

IBuffer* Reserved() { return reinterpret_cast<IBuffer*>(&s_reservedMark); }

Mutex* AllocMutex()
{
    static Mutex* lock = [] {
        static Mutex holder;
        Mutex_Create(&holder, "Buffer_Alloc");
        return &holder;
    }();
    return lock;
}

// Page 0 holds indices 0 to 31, and each later page starts at its own size: page 1 at 32, page 2
// at 64, page 3 at 128. Index 100 gives 100 / 32 = 3, whose bit width is 2, so it is page 2 at
// offset 100 - 64 = 36.
int PageOf(int32_t index, int32_t* offset)
{
    if (index < kFirstPage) {
        *offset = index;
        return 0;
    }
    const int page = std::bit_width(uint32_t(index) / kFirstPage);
    *offset = index - (kFirstPage << (page - 1));
    return page;
}

int32_t PageSize(int page) { return page == 0 ? kFirstPage : kFirstPage << (page - 1); }

// The index must be below the published capacity, since the page pointer is null beyond it.
Slot* SlotOf(int32_t index)
{
    int32_t offset;
    const int page = PageOf(index, &offset);
    return &s_pages[page].load(std::memory_order_acquire)[offset];
}

// Under the lock: the lowest empty slot, reserved; a new page when none is
// empty. -1 when the table cannot grow further.
int32_t TakeSlot()
{
    MutexLock hold(AllocMutex());
    const int32_t capacity = s_capacity.load(std::memory_order_relaxed);
    // The scan starts at 0, so the index of a deleted buffer is handed out again and a stale index
    // may name a newer buffer.
    for (int32_t i = 0; i < capacity; ++i) {
        Slot* slot = SlotOf(i);
        if (!slot->load(std::memory_order_relaxed)) {
            slot->store(Reserved(), std::memory_order_release);
            return i;
        }
    }
    int32_t offset;
    // Capacity is the first index of the next page: with 64 full slots, PageOf(64) gives page 2,
    // which adds 64 slots, and index 64 is returned.
    const int page = capacity == 0 ? 0 : PageOf(capacity, &offset);
    // The last page is never made: capacity would go from 2^30 to 2^31, which an int32 cannot
    // hold.
    if (page >= kPageCount - 1) return -1;
    const int32_t count = PageSize(page);
    Slot* slots = static_cast<Slot*>(MemAlloc(uint64_t(count) * sizeof(Slot), true));
    for (int32_t i = 0; i < count; ++i) new (&slots[i]) Slot(nullptr);
    slots[0].store(Reserved(), std::memory_order_relaxed);
    s_pages[page].store(slots, std::memory_order_release);
    // Capacity goes up only after the page pointer is stored. A reader that sees the new capacity
    // with acquire therefore also sees the page and its constructed slots.
    s_capacity.store(capacity + count, std::memory_order_release);
    return capacity;
}

void Fill(int32_t index, IBuffer* buffer) { SlotOf(index)->store(buffer, std::memory_order_release); }

IBuffer* MakeBuffer(int32_t size, int32_t kind, int32_t alignment)
{
    if (kind == BUFFER_FAST) return new Buffer_Fast(size, kind, alignment);
    return new Buffer_Standard(size, kind, alignment);
}

bool KnownKind(int32_t kind) { return kind >= BUFFER_FIXED && kind <= BUFFER_VBUFFER; }

void UnknownKind()
{
    Error_Raise("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                "buffer_vbuffer");
}

}  // namespace

IBuffer* Buffer_Get(int32_t index)
{
    if (index < 0 || index >= s_capacity.load(std::memory_order_acquire)) return nullptr;
    IBuffer* buffer = SlotOf(index)->load(std::memory_order_acquire);
    // A reserved slot reads as empty, so an index between TakeSlot and Fill looks like a missing
    // buffer.
    return buffer == Reserved() ? nullptr : buffer;
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment)
{
    if (!KnownKind(kind)) {
        UnknownKind();
        return -1;
    }
    // Checked before a slot is taken, because a refusal after TakeSlot would leave the slot
    // reserved for good. Unlike an unknown kind, a bad size raises no error.
    if (size < 0 || size > IBuffer_MaxSize(IBuffer_Alignment(alignment))) return -1;
    const int32_t index = TakeSlot();
    if (index < 0) return -1;
    Fill(index, MakeBuffer(size, kind, alignment));
    return index;
}

int32_t Buffer_CreateFromMemory(void* bytes, int32_t size, bool owns, int32_t kind, int32_t alignment)
{
    if (!KnownKind(kind)) {
        UnknownKind();
        return -1;
    }
    if (size < 0 || size > IBuffer_MaxSize(IBuffer_Alignment(alignment))) return -1;
    // The slot first: a refused call leaves the block with the caller.
    const int32_t index = TakeSlot();
    if (index < 0) return -1;
    IBuffer* buffer;
    if (kind == BUFFER_FAST) {
        buffer = new Buffer_Fast(size, kind, alignment);
        buffer->WriteBytes(BUFFER_U8, bytes, size);
    } else {
        buffer = new Buffer_Standard(bytes, size, kind, alignment, owns);
    }
    Fill(index, buffer);
    return index;
}

// Takes ownership in every case: when no slot can be had the buffer is deleted, so the caller must
// not use it after a -1.
int32_t Buffer_Adopt(IBuffer* buffer)
{
    if (!buffer) return -1;
    const int32_t index = TakeSlot();
    if (index < 0) {
        delete buffer;
        return -1;
    }
    Fill(index, buffer);
    return index;
}

// Ignores refCount; Buffer_DeleteUnlessHeld is the form that respects holders.
void Buffer_Delete(int32_t index)
{
    MutexLock hold(AllocMutex());
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) return;
    // The slot is emptied before the delete, so a new lookup cannot return a pointer to a
    // destroyed buffer.
    SlotOf(index)->store(nullptr, std::memory_order_release);
    delete buffer;
}

// False with holders at 0 means there was no buffer; false with a positive count means it is still
// held. Test and removal share one lock hold, so Buffer_AddRef cannot slip in between.
bool Buffer_DeleteUnlessHeld(int32_t index, int32_t* holders)
{
    MutexLock hold(AllocMutex());
    *holders = 0;
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) return false;
    if (buffer->refCount > 0) {
        *holders = buffer->refCount;
        return false;
    }
    SlotOf(index)->store(nullptr, std::memory_order_release);
    delete buffer;
    return true;
}

bool Buffer_AddRef(int32_t index)
{
    MutexLock hold(AllocMutex());
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) return false;
    ++buffer->refCount;
    return true;
}

int32_t Buffer_Holders(int32_t index)
{
    MutexLock hold(AllocMutex());
    const IBuffer* buffer = Buffer_Get(index);
    return buffer ? buffer->refCount : 0;
}

BufferReleaseResult Buffer_ReleaseRef(int32_t index)
{
    MutexLock hold(AllocMutex());
    // Tested apart from the lookup because Buffer_Get gives null both for an index out of range
    // and for an empty slot.
    if (index < 0 || index >= s_capacity.load(std::memory_order_relaxed)) return BUFFER_RELEASE_BAD_INDEX;
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) return BUFFER_RELEASE_MISSING;
    if (buffer->refCount <= 0) {
        buffer->refCount = 0;
        return BUFFER_RELEASE_UNDERFLOW;
    }
    // Reaching zero does not delete the buffer; it only lets Buffer_DeleteUnlessHeld succeed.
    --buffer->refCount;
    return BUFFER_RELEASED;
}

// Deletes buffers even while references are held. Capacity drops to 0 before the pages are freed,
// so later lookups stop at the range test, and the next create starts again from page 0.
void Buffer_FreeAll()
{
    MutexLock hold(AllocMutex());
    const int32_t capacity = s_capacity.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < capacity; ++i) {
        IBuffer* buffer = SlotOf(i)->exchange(nullptr);
        if (buffer && buffer != Reserved()) delete buffer;
    }
    s_capacity.store(0, std::memory_order_release);
    for (std::atomic<Slot*>& page : s_pages) MemoryManager::Free(page.exchange(nullptr));
}

IBuffer* Buffer_GetChecked(int32_t index)
{
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) Error_Raise("Illegal Buffer Index %d", index);
    return buffer;
}

int32_t Buffer_WriteBytesByIndex(int32_t index, const void* bytes, int32_t length)
{
    IBuffer* buffer = Buffer_GetChecked(index);
    return buffer ? buffer->WriteBytes(BUFFER_U8, bytes, length) : -1;
}

// Takes no lock, so the count is exact only while no other thread creates or deletes. The last
// index is -1 when nothing is live, and either output may be null.
int32_t Buffer_CountLive(int32_t* lastIndex, int32_t* capacity)
{
    const int32_t cap = s_capacity.load(std::memory_order_acquire);
    int32_t count = 0;
    int32_t last = -1;
    for (int32_t i = 0; i < cap; ++i) {
        if (Buffer_Get(i)) {
            ++count;
            last = i;
        }
    }
    if (lastIndex) *lastIndex = last;
    if (capacity) *capacity = cap;
    return count;
}

int32_t Buffer_Capacity() { return s_capacity.load(std::memory_order_acquire); }

// Separate from the allocation lock: holding it does not keep the create and delete functions here
// from running.
Mutex* Buffer_ServiceMutex()
{
    static Mutex* lock = [] {
        static Mutex holder;
        Mutex_Create(&holder, "g_pBufferMutex");
        return &holder;
    }();
    return lock;
}
