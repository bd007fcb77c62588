// The byte-buffer table: scripts and the engine address buffers by index.
//
// Slots live in pages that never move: page 0 holds indices 0..31 and page
// k >= 1 holds 32 << (k - 1) slots from index 32 << (k - 1), so the capacity
// runs 0, 32, 64, 128... and each growth adds one page. Buffer_Get reads a
// slot without a lock while another thread may add pages: a page is fully
// built before the capacity that covers it is published, and no page is
// ever freed before Buffer_FreeAll at shutdown, so a reader never sees a
// moved or freed slot array. (Whether the buffer in a slot stays alive
// while it is used is the caller's affair: a buffer is deleted only by the
// thread that made it or by the script that names it.)
//
// "Buffer_Alloc" (recursive) guards taking a slot, adding a page and
// deleting. A slot goes empty -> reserved -> live -> empty; the lowest empty
// index is always taken first.
#pragma once
#include <cstdint>

class IBuffer;

// The buffer of an index, or null for an index out of range, an empty or a
// reserved slot. Takes no lock.
IBuffer* Buffer_Get(int32_t index);
// As Buffer_Get; a missing buffer raises "Illegal Buffer Index %d".
IBuffer* Buffer_GetChecked(int32_t index);
// A new zeroed buffer: kinds 0, 1, 2, 4 standard, 3 fast. Another kind
// raises the unknown-type message and takes no slot. -1 on failure.
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
// Kind 3 copies the bytes into a new fast buffer (its position ends at the
// size; the caller keeps the bytes); every other kind wraps the block
// itself, owned when owns. The used size is the size. On -1 the block
// stays with the caller.
int32_t Buffer_CreateFromMemory(void* bytes, int32_t size, bool owns, int32_t kind, int32_t alignment);
// Takes a slot for a buffer built beforehand (buffer_load,
// buffer_base64_decode); the table owns it from now on.
int32_t Buffer_Adopt(IBuffer* buffer);
// Destroys the buffer whatever its reference count and empties the slot.
void Buffer_Delete(int32_t index);
// As buffer_delete: destroys the buffer only when no job holds it; false
// (and the holders' count) when one does, or when there is no buffer.
bool Buffer_DeleteUnlessHeld(int32_t index, int32_t* holders);
// References of pending jobs (refCount), changed under "Buffer_Alloc" so
// that buffer_delete sees a settled count. AddRef is false when there is
// no buffer. ReleaseRef gives the outcome; a count never goes below 0.
bool Buffer_AddRef(int32_t index);
enum BufferReleaseResult {
    BUFFER_RELEASED = 0,
    BUFFER_RELEASE_BAD_INDEX,
    BUFFER_RELEASE_MISSING,
    BUFFER_RELEASE_UNDERFLOW,
};
BufferReleaseResult Buffer_ReleaseRef(int32_t index);
// The count of holders, read under "Buffer_Alloc"; 0 when there is no buffer.
int32_t Buffer_Holders(int32_t index);
// Shutdown: destroys every buffer, empties every slot, frees the pages.
void Buffer_FreeAll();
// WriteBytes (type 1) on the indexed buffer; a bad index raises
// "Illegal Buffer Index %d" and gives -1.
int32_t Buffer_WriteBytesByIndex(int32_t index, const void* bytes, int32_t length);
// The live buffers, the highest live index (-1 when none) and the capacity.
int32_t Buffer_CountLive(int32_t* lastIndex, int32_t* capacity);
int32_t Buffer_Capacity();
// The lock of the extension services (created on first use).
struct Mutex;
Mutex* Buffer_ServiceMutex();
