// AL buffers, the format table and the RIFF WAVE reader. Buffers refer to
// their sample bytes without copying them; one that owns its bytes frees
// them when it is deleted.
#include <cstring>

#include "host/Memory_Manager.h"
#include "sound/ALC_Internal.h"

// Keeps the context's linked list of sample buffers, maps format codes to sample widths and
// channel counts, and turns a PCM WAVE image into a named buffer. A buffer is created empty under
// a new number, then given a pointer, size, format and rate, and sources refer to that record from
// then on. The al* calls hold ALCLock while they use the list; ALC_FindBuffer, the helpers after
// it and ALC_FreeObjects take no lock. The WAVE reader sits on top of the al* calls and learns
// from the AL error state whether they worked.
int BytesFromFormat(int32_t format)
{
    switch (format) {
    case AL_FORMAT_MONO8:
    case AL_FORMAT_STEREO8:
    case AL_FORMAT_QUAD8:
    case AL_FORMAT_51CHN8:
    case AL_FORMAT_61CHN8:
    case AL_FORMAT_71CHN8:
    case AL_FORMAT_QUAD8_LOKI: return 1;
    case AL_FORMAT_MONO16:
    case AL_FORMAT_STEREO16:
    case AL_FORMAT_QUAD16:
    case AL_FORMAT_51CHN16:
    case AL_FORMAT_61CHN16:
    case AL_FORMAT_71CHN16:
    case AL_FORMAT_QUAD16_LOKI: return 2;
    case AL_FORMAT_QUAD32:
    case AL_FORMAT_51CHN32:
    case AL_FORMAT_61CHN32:
    case AL_FORMAT_71CHN32:
    case AL_FORMAT_MONO_FLOAT32:
    case AL_FORMAT_STEREO_FLOAT32: return 4;
    case AL_FORMAT_MONO_DOUBLE_EXT:
    case AL_FORMAT_STEREO_DOUBLE_EXT: return 8;
    default: return 0;
    }
}

// Multiplied with BytesFromFormat this gives the frame size: stereo 16-bit is 2 × 2 = 4 bytes.
// Both functions answer 0 for a code they do not list, so check the format before dividing by the
// product.
int ChannelsFromFormat(int32_t format)
{
    switch (format) {
    case AL_FORMAT_MONO8:
    case AL_FORMAT_MONO16:
    case AL_FORMAT_MONO_FLOAT32:
    case AL_FORMAT_MONO_DOUBLE_EXT: return 1;
    case AL_FORMAT_STEREO8:
    case AL_FORMAT_STEREO16:
    case AL_FORMAT_STEREO_FLOAT32:
    case AL_FORMAT_STEREO_DOUBLE_EXT: return 2;
    case AL_FORMAT_QUAD8:
    case AL_FORMAT_QUAD16:
    case AL_FORMAT_QUAD32:
    case AL_FORMAT_QUAD8_LOKI:
    case AL_FORMAT_QUAD16_LOKI: return 4;
    case AL_FORMAT_51CHN8:
    case AL_FORMAT_51CHN16:
    case AL_FORMAT_51CHN32: return 6;
    case AL_FORMAT_61CHN8:
    case AL_FORMAT_61CHN16:
    case AL_FORMAT_61CHN32: return 7;
    case AL_FORMAT_71CHN8:
    case AL_FORMAT_71CHN16:
    case AL_FORMAT_71CHN32: return 8;
    default: return 0;
    }
}

// Takes no lock. The record can be deleted once the lock is released, so the callers here hold
// ALCLock over both the lookup and the use of the pointer.
ALbuffer* ALC_FindBuffer(ALCcontext* ctx, uint32_t name)
{
    if (name == 0) return nullptr;
    for (ALbuffer* b = ctx->bufferHead; b; b = b->next)
        if (b->name == name) return b;
    return nullptr;
}

namespace {

// Does not unlink the record: the caller has to read next or mend the neighbours before this runs.
void FreeBuffer(ALbuffer* b)
{
    // Bit 0 is the ownership mark set by alBufferOwnData; without it the sample bytes stay the
    // caller's.
    if (b->flags & 1u) MemoryManager::Free(const_cast<uint8_t*>(b->data));
    MemoryManager::Free(b->label);
    delete b;
}

// Both places need checking: a buffer attached with alSourcei is current without being queued, and
// a queued one may not be current yet.
bool HeldBySource(ALCcontext* ctx, const ALbuffer* b)
{
    for (const ALsource* s = ctx->sourceHead; s; s = s->next) {
        if (s->currentBuffer == b) return true;
        for (const ALbuffer* q = s->queueHead; q; q = q->queueNext)
            if (q == b) return true;
    }
    return false;
}

// Narrower than the format table: the quad and surround codes have a known width and channel count
// but are refused as buffer data.
bool AcceptedFormat(int32_t format)
{
    switch (format) {
    case AL_FORMAT_MONO8:
    case AL_FORMAT_MONO16:
    case AL_FORMAT_STEREO8:
    case AL_FORMAT_STEREO16:
    case AL_FORMAT_MONO_FLOAT32:
    case AL_FORMAT_STEREO_FLOAT32:
    case AL_FORMAT_MONO_DOUBLE_EXT:
    case AL_FORMAT_STEREO_DOUBLE_EXT: return true;
    default: return false;
    }
}

}  // namespace

// Frees every record without asking whether a source still holds a buffer, so nothing may be
// mixing from this context when it runs. Deleted sources wait on their own list and need the third
// loop.
void ALC_FreeObjects(ALCcontext* ctx)
{
    for (ALbuffer* b = ctx->bufferHead; b;) {
        ALbuffer* next = b->next;
        FreeBuffer(b);
        b = next;
    }
    ctx->bufferHead = ctx->bufferTail = nullptr;
    for (ALsource* s = ctx->sourceHead; s;) {
        ALsource* next = s->next;
        delete s;
        s = next;
    }
    for (ALsource* s = ctx->freeSources; s;) {
        ALsource* next = s->next;
        delete s;
        s = next;
    }
    ctx->sourceHead = ctx->sourceTail = ctx->freeSources = nullptr;
}

void alGenBuffers(int32_t count, uint32_t* names)
{
    ALCLock hold;
    if (!hold.ctx || count <= 0) return;
    ALCcontext* ctx = hold.ctx;
    for (int32_t i = 0; i < count; ++i) {
        auto* b = new ALbuffer;
        // Numbers come from a counter and a deleted one is not put back, unlike source names.
        b->name = ctx->nextBufferName++;
        b->prev = ctx->bufferTail;
        (ctx->bufferTail ? ctx->bufferTail->next : ctx->bufferHead) = b;
        ctx->bufferTail = b;
        names[i] = b->name;
    }
}

void alDeleteBuffers(int32_t count, const uint32_t* names)
{
    ALCLock hold;
    if (!hold.ctx || count <= 0) return;
    ALCcontext* ctx = hold.ctx;
    // A buffer a source still plays or has queued would leave the mixer
    // reading freed memory: the whole call fails and deletes nothing.
    for (int32_t i = 0; i < count; ++i) {
        const ALbuffer* b = ALC_FindBuffer(ctx, names[i]);
        if (b && HeldBySource(ctx, b)) return AL_SetError(AL_INVALID_OPERATION);
    }
    // Walks the list, not the names, so a name given twice is freed once and an unknown one is
    // ignored.
    ALbuffer* b = ctx->bufferHead;
    while (b) {
        bool listed = false;
        for (int32_t i = 0; i < count && !listed; ++i) listed = names[i] == b->name;
        if (!listed) {
            b = b->next;
            continue;
        }
        (b->prev ? b->prev->next : ctx->bufferHead) = b->next;
        (b->next ? b->next->prev : ctx->bufferTail) = b->prev;
        FreeBuffer(b);
        // The freed record cannot be followed, so the walk starts again at the head and passes
        // over the unlisted buffers once more.
        b = ctx->bufferHead;
    }
}

bool alIsBuffer(uint32_t name)
{
    ALCLock hold;
    return hold.ctx && ALC_FindBuffer(hold.ctx, name) != nullptr;
}

// All checks come before the first store, so a refused call leaves the buffer as it was. Only the
// pointer is kept: the bytes must outlive the buffer's use.
void alBufferData(uint32_t name, int32_t format, const void* data, int32_t size, int32_t frequency)
{
    ALCLock hold;
    if (!hold.ctx) return;
    ALbuffer* b = ALC_FindBuffer(hold.ctx, name);
    if (!b || size <= 0) return AL_SetError(AL_INVALID_VALUE);
    if (!AcceptedFormat(format)) return AL_SetError(AL_INVALID_ENUM);
    // AcceptedFormat has already ruled out unlisted formats, so this divisor is not 0.
    const uint32_t frameSize = uint32_t(BytesFromFormat(format) * ChannelsFromFormat(format));
    // A size below one frame would leave a buffer of zero frames, which
    // never advances; it is refused like any other partial frame.
    if (uint32_t(size) % frameSize != 0 || uint32_t(size) < frameSize || !data)
        return AL_SetError(AL_INVALID_VALUE);
    b->data = static_cast<const uint8_t*>(data);
    b->size = uint32_t(size);
    b->format = format;
    b->frequency = frequency;
    // 9600 bytes of stereo 16-bit give 9600 / 4 = 2400 frames.
    b->frameCount = uint32_t(size) / frameSize;
    // New data resets the loop to the whole buffer, so loop points have to be set after this call.
    b->loopStart = 0;
    b->loopEnd = b->frameCount;
}

// On an error *value is left untouched, so callers should not read it without checking.
void alGetBufferi(uint32_t name, int32_t property, int32_t* value)
{
    if (!value) return AL_SetError(AL_INVALID_VALUE);
    ALCLock hold;
    ALbuffer* b = hold.ctx ? ALC_FindBuffer(hold.ctx, name) : nullptr;
    if (!b) return AL_SetError(AL_INVALID_NAME);
    switch (property) {
    case AL_FREQUENCY: *value = b->frequency; return;
    case AL_BITS: *value = 8 * BytesFromFormat(b->format); return;
    case AL_CHANNELS: *value = ChannelsFromFormat(b->format); return;
    case AL_SIZE: *value = int32_t(b->size); return;
    default: AL_SetError(AL_INVALID_ENUM);
    }
}

void alBufferSetLabel(uint32_t name, const char* text)
{
    ALCLock hold;
    if (!hold.ctx) return;
    ALbuffer* b = ALC_FindBuffer(hold.ctx, name);
    if (!b) return;
    MemoryManager::Free(b->label);
    b->label = nullptr;
    if (!text) return;
    // The label is a private copy including its terminator, released by FreeBuffer or by the next
    // call here.
    const size_t n = std::strlen(text) + 1;
    b->label = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
    std::memcpy(b->label, text, n);
}

// From here on FreeBuffer passes the pointer given to alBufferData to MemoryManager::Free, so it
// must be the start of a block from that allocator.
void alBufferOwnData(uint32_t name)
{
    ALCLock hold;
    if (!hold.ctx) return;
    if (ALbuffer* b = ALC_FindBuffer(hold.ctx, name)) b->flags |= 1u;
}

namespace {

// Put together byte by byte in little-endian order, so neither the alignment of p nor the host's
// byte order matters.
uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

// Returns 0 on any refusal. The new buffer points into the image, so the image has to stay in
// memory as long as the buffer is used.
uint32_t Wav_CreateBuffer(const void* bytes, uint64_t size)
{
    const auto* image = static_cast<const uint8_t*>(bytes);
    if (!image || size < 12 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0)
        return 0;
    bool haveFormat = false;
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    uint64_t at = 12;
    // Every bound is a 64-bit sum, so a chunk size near 4 GiB cannot wrap.
    while (at + 8 <= size) {
        const uint8_t* id = image + at;
        const uint64_t chunkSize = Read32(image + at + 4);
        const uint64_t body = at + 8;
        // A chunk that claims more bytes than the image holds refuses the whole file.
        if (body + chunkSize > size) return 0;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            // The reads below reach bytes 14 and 15 of the chunk, hence at least 16.
            if (chunkSize < 16) return 0;
            const uint8_t* f = image + body;
            // Format tag 1 is uncompressed PCM; all others are refused.
            if (Read16(f) != 1) return 0;
            channels = Read16(f + 2);
            rate = Read32(f + 4);
            bits = Read16(f + 14);
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            // Without a preceding "fmt " chunk the samples cannot be interpreted.
            if (!haveFormat) return 0;
            int32_t format = 0;
            if (channels == 1 && bits == 8) format = AL_FORMAT_MONO8;
            else if (channels == 1 && bits == 16) format = AL_FORMAT_MONO16;
            else if (channels == 2 && bits == 8) format = AL_FORMAT_STEREO8;
            else if (channels == 2 && bits == 16) format = AL_FORMAT_STEREO16;
            // A rate of 0 would never advance, and a rate past the int
            // range would turn negative.
            if (format == 0 || rate == 0 || rate > 0x7FFFFFFFu || chunkSize > 0x7FFFFFFFu) return 0;
            uint32_t name = 0;
            // Drops any pending error so that the check below sees only what alGenBuffers set. An
            // earlier error of the caller's is lost.
            alGetError();
            alGenBuffers(1, &name);
            if (name == 0 || alGetError() != AL_NO_ERROR) return 0;
            alBufferData(name, format, image + body, int32_t(chunkSize), int32_t(rate));
            // A data chunk that is empty or ends in a partial frame is refused by alBufferData;
            // the still empty buffer is then removed.
            if (alGetError() != AL_NO_ERROR) {
                alDeleteBuffers(1, &name);
                return 0;
            }
            return name;
        }
        // RIFF chunks are padded to an even length: a body at 44 with 5 bytes puts the next chunk
        // at 44 + 5 + 1 = 50.
        at = body + chunkSize + (chunkSize & 1);
    }
    return 0;
}
