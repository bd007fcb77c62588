// AL sources: creation with last-deleted-first reuse of records, their
// properties, states, offsets, loop points and buffer queues. Every call
// holds "ALC" for its whole run; an unknown source name does nothing and
// sets no error (reads excepted).
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "sound/ALC_Internal.h"

// Manages source records on two lists of the context: live sources in creation order, and deleted
// ones stacked for reuse. Each call looks its record up by number and changes fields under
// ALCLock; no samples are mixed here, and a play call only sets the state and start marks. Offsets
// and loop points act on the current buffer, so a buffer has to be attached or queued before they
// are set. Queued buffers leave from the front once they count as processed. The lookup itself
// takes no lock and relies on its caller for it.
ALsource* ALC_FindSource(ALCcontext* ctx, uint32_t name)
{
    if (name == 0) return nullptr;
    for (ALsource* s = ctx->sourceHead; s; s = s->next)
        if (s->name == name) return s;
    return nullptr;
}

namespace {

// The list head or tail stands in for a missing neighbour. The links are cleared so that the
// record can go onto the free list.
void UnlinkSource(ALCcontext* ctx, ALsource* s)
{
    (s->prev ? s->prev->next : ctx->sourceHead) = s->next;
    (s->next ? s->next->prev : ctx->sourceTail) = s->prev;
    s->next = s->prev = nullptr;
}

bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }  // false for NaN

}  // namespace

void alGenSources(int32_t count, uint32_t* names)
{
    ALCLock hold;
    if (!hold.ctx || count <= 0) return;
    ALCcontext* ctx = hold.ctx;
    for (int32_t i = 0; i < count; ++i) {
        ALsource* s = ctx->freeSources;
        uint32_t name;
        if (s) {
            ctx->freeSources = s->next;
            // A reused record keeps its old number, so the name is read before the reset below
            // wipes it. A name kept after deletion can therefore reach a later source.
            name = s->name;
        } else {
            s = new ALsource;
            name = ctx->nextSourceName++;
        }
        *s = ALsource{};
        s->name = name;
        s->prev = ctx->sourceTail;
        (ctx->sourceTail ? ctx->sourceTail->next : ctx->sourceHead) = s;
        ctx->sourceTail = s;
        names[i] = name;
    }
}

void alDeleteSources(int32_t count, const uint32_t* names)
{
    ALCLock hold;
    if (!hold.ctx || count <= 0) return;
    ALCcontext* ctx = hold.ctx;
    ALsource* s = ctx->sourceHead;
    while (s) {
        bool listed = false;
        // The names are only compared, so unknown or repeated ones do no harm.
        for (int32_t i = 0; i < count && !listed; ++i) listed = names[i] == s->name;
        if (!listed) {
            s = s->next;
            continue;
        }
        UnlinkSource(ctx, s);
        // A deleted source lets go of its buffers: they may be deleted
        // afterwards, so no queue link may lead to them from a buffer that
        // another source plays later.
        for (ALbuffer* b = s->queueHead; b;) {
            ALbuffer* next = b->queueNext;
            b->queueNext = b->queuePrev = nullptr;
            b = next;
        }
        s->currentBuffer = nullptr;
        s->queueHead = s->queueTail = nullptr;
        s->state = AL_STOPPED;
        // Records are pushed in live-list order, not in the order of the names: with 3 and 5 live,
        // deleting {5, 3} pushes 3, then 5, and the next alGenSources hands out 5 first.
        s->next = ctx->freeSources;
        ctx->freeSources = s;
        // s->next now leads into the free list, so the walk has to start again from the live head.
        s = ctx->sourceHead;
    }
}

void alSourcef(uint32_t name, int32_t property, float value)
{
    ALCLock hold;
    if (!hold.ctx) return;
    ALsource* s = ALC_FindSource(hold.ctx, name);
    if (!s) return;
    // The largest finite float as upper bound makes the shared check refuse infinity.
    const float kMax = FLT_MAX;
    float* field = nullptr;
    float lo = 0.0f, hi = kMax;
    // Plain properties only pick a field and a range here and are checked and stored together
    // after the switch; pitch and offsets have rules of their own and return early.
    switch (property) {
    case AL_CONE_INNER_ANGLE: field = &s->coneInnerAngle, hi = 360.0f; break;
    case AL_CONE_OUTER_ANGLE: field = &s->coneOuterAngle, hi = 360.0f; break;
    case AL_PITCH:
        // Written as a negation so that NaN is refused along with negative values.
        if (!(value >= 0.0f)) return AL_SetError(AL_INVALID_VALUE);
        // Zero is raised to 0.001 rather than refused, so the stored pitch stays above zero.
        s->pitch = value < 0.001f ? 0.001f : value;
        return;
    case AL_GAIN: field = &s->gain; break;
    case AL_MIN_GAIN: field = &s->minGain, hi = 1.0f; break;
    case AL_MAX_GAIN: field = &s->maxGain, hi = 1.0f; break;
    case AL_REFERENCE_DISTANCE: field = &s->referenceDistance; break;
    case AL_ROLLOFF_FACTOR: field = &s->rolloffFactor; break;
    case AL_CONE_OUTER_GAIN: field = &s->coneOuterGain, hi = 1.0f; break;
    case AL_MAX_DISTANCE: field = &s->maxDistance; break;
    case AL_DOPPLER_FACTOR: field = &s->dopplerFactor, hi = 1.0f; break;
    case AL_SEC_OFFSET:
    case AL_SAMPLE_OFFSET:
    case AL_BYTE_OFFSET: {
        if (!(value >= 0.0f)) return AL_SetError(AL_INVALID_VALUE);
        ALbuffer* b = s->currentBuffer;
        // A byte offset is checked but moves nothing, and without a buffer there is nothing to
        // position in.
        if (!b || property == AL_BYTE_OFFSET) return;
        const float frames = property == AL_SEC_OFFSET ? value * float(b->frequency) : value;
        const double whole = std::trunc(double(frames));
        // Compared as doubles before the conversion, because a value outside the uint32_t range
        // must not be cast. 0.5 s at 48000 Hz is frame 24000; in a buffer of 20000 frames it
        // becomes 20000, the end.
        s->playPosition = whole >= double(b->frameCount) ? b->frameCount : uint32_t(whole);
        return;
    }
    default: return AL_SetError(AL_INVALID_ENUM);
    }
    if (!InRange(value, lo, hi)) return AL_SetError(AL_INVALID_VALUE);
    *field = value;
}

void alSourcei(uint32_t name, int32_t property, int32_t value)
{
    ALCLock hold;
    if (!hold.ctx) return;
    ALsource* s = ALC_FindSource(hold.ctx, name);
    if (!s) return;
    switch (property) {
    case AL_SOURCE_RELATIVE:
    case AL_LOOPING:
        if (value != 0 && value != 1) return AL_SetError(AL_INVALID_VALUE);
        (property == AL_LOOPING ? s->looping : s->sourceRelative) = uint8_t(value);
        return;
    case AL_BUFFER:
        // The buffer can be changed only before the first play or after a stop; a playing or
        // paused source refuses it.
        if (s->state != AL_INITIAL && s->state != AL_STOPPED) return AL_SetError(AL_INVALID_VALUE);
        // The old position counted frames of the previous buffer.
        s->playPosition = 0;
        // A number that matches no buffer detaches the current one just as 0 does, and sets no
        // error.
        s->currentBuffer = value == 0 ? nullptr : ALC_FindBuffer(hold.ctx, uint32_t(value));
        if (!s->currentBuffer) s->buffersProcessed = 0;
        return;
    case AL_DISTANCE_MODEL: s->distanceModel = value; return;
    case AL_DIRECT_OUTPUT: s->directOutput = value != 0; return;
    default: AL_SetError(AL_INVALID_ENUM);
    }
}

void alSource3f(uint32_t name, int32_t property, float x, float y, float z)
{
    ALCLock hold;
    if (!hold.ctx) return;
    ALsource* s = ALC_FindSource(hold.ctx, name);
    if (!s) return;
    // Each vector is an array in the record; the components are stored without a range check.
    float* v = property == AL_POSITION    ? s->position
               : property == AL_DIRECTION ? s->direction
               : property == AL_VELOCITY  ? s->velocity
                                          : nullptr;
    if (!v) return AL_SetError(AL_INVALID_ENUM);
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

// The loop points are stored in the current buffer, not in the source, so they apply to every
// source that plays it. To move a loop forward set the end first: with a loop of 0 to 1000, asking
// for start 2000 first gives only 999.
void alSourced(uint32_t name, int32_t property, double seconds)
{
    ALCLock hold;
    if (!hold.ctx) return;
    ALsource* s = ALC_FindSource(hold.ctx, name);
    if (!s) return;
    if (property != AL_SEC_LOOP_START && property != AL_SEC_LOOP_END) return AL_SetError(AL_INVALID_ENUM);
    ALbuffer* b = s->currentBuffer;
    if (!b) return;
    const double whole = std::trunc(double(b->frequency) * seconds);
    // Negative or huge seconds clamp into the buffer rather than wrapping.
    const uint32_t frames = whole <= 0 ? 0 : whole >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(whole);
    if (property == AL_SEC_LOOP_END) {
        // An end of zero, or less than one frame, means the end of the buffer.
        if (frames == 0) {
            b->loopEnd = b->frameCount;
            return;
        }
        // The end stays at least one frame past the start and inside the buffer: with start 1000
        // and 48000 frames, a request for 500 gives 1001.
        const uint32_t atLeast = std::min(b->frameCount, b->loopStart + 1);
        b->loopEnd = std::min(b->frameCount, std::max(atLeast, frames));
    } else {
        // Signed 64-bit, so that an empty buffer gives -1 below and the limit becomes 0 instead of
        // wrapping.
        const int64_t end = b->loopEnd ? b->loopEnd : b->frameCount;
        const uint32_t limit = end - 1 < 0 ? 0 : uint32_t(end - 1);
        b->loopStart = std::min(limit, frames);
    }
}

void alGetSourcef(uint32_t name, int32_t property, float* value)
{
    if (!value) return AL_SetError(AL_INVALID_VALUE);
    ALCLock hold;
    ALsource* s = hold.ctx ? ALC_FindSource(hold.ctx, name) : nullptr;
    if (!s) return AL_SetError(AL_INVALID_NAME);
    // In other states offsets read as 0, whatever playPosition still holds.
    const bool positioned = s->state == AL_PLAYING || s->state == AL_PAUSED;
    switch (property) {
    case AL_CONE_INNER_ANGLE: *value = s->coneInnerAngle; return;
    case AL_CONE_OUTER_ANGLE: *value = s->coneOuterAngle; return;
    case AL_PITCH: *value = s->pitch; return;
    // Reports currentGain, which is a different field from the gain that alSourcef sets.
    case AL_GAIN: *value = s->currentGain; return;
    case AL_MIN_GAIN: *value = s->minGain; return;
    case AL_MAX_GAIN: *value = s->maxGain; return;
    case AL_REFERENCE_DISTANCE: *value = s->referenceDistance; return;
    case AL_ROLLOFF_FACTOR: *value = s->rolloffFactor; return;
    case AL_CONE_OUTER_GAIN: *value = s->coneOuterGain; return;
    case AL_MAX_DISTANCE: *value = s->maxDistance; return;
    case AL_DOPPLER_FACTOR: *value = s->dopplerFactor; return;
    case AL_SAMPLE_OFFSET: *value = positioned ? float(s->playPosition) : 0.0f; return;
    case AL_BYTE_OFFSET: *value = 0.0f; return;
    case AL_SEC_OFFSET:
        *value = positioned && s->currentBuffer && s->currentBuffer->frequency != 0
                     ? float(double(s->playPosition) / double(s->currentBuffer->frequency))
                     : 0.0f;
        return;
    default: AL_SetError(AL_INVALID_ENUM);
    }
}

void alGetSourcei(uint32_t name, int32_t property, int32_t* value)
{
    if (!value) return AL_SetError(AL_INVALID_VALUE);
    ALCLock hold;
    ALsource* s = hold.ctx ? ALC_FindSource(hold.ctx, name) : nullptr;
    if (!s) return AL_SetError(AL_INVALID_NAME);
    auto trunc = [](float f) -> int32_t {
        // Truncated toward zero, held inside the 32-bit range.
        if (!(f == f)) return 0;
        // As a float this constant rounds up to 2147483648, so every value too large for int32_t
        // is caught before the cast.
        if (f >= 2147483647.0f) return INT32_MAX;
        if (f <= -2147483648.0f) return INT32_MIN;
        return int32_t(f);
    };
    switch (property) {
    case AL_SOURCE_RELATIVE: *value = s->sourceRelative; return;
    case AL_LOOPING: *value = s->looping; return;
    // Tells only whether a buffer is attached, as 1 or 0, not its name.
    case AL_BUFFER: *value = s->currentBuffer ? 1 : 0; return;
    case AL_SOURCE_STATE: *value = s->state; return;
    case AL_BUFFERS_QUEUED: *value = int32_t(s->buffersQueued); return;
    case AL_BUFFERS_PROCESSED: *value = int32_t(s->buffersProcessed); return;
    case AL_SOURCE_TYPE: *value = s->sourceType; return;
    case AL_DISTANCE_MODEL: *value = s->distanceModel; return;
    case AL_CONE_INNER_ANGLE:
    case AL_CONE_OUTER_ANGLE:
    case AL_REFERENCE_DISTANCE:
    case AL_ROLLOFF_FACTOR:
    case AL_MAX_DISTANCE:
    case AL_SEC_OFFSET:
    case AL_SAMPLE_OFFSET:
    case AL_BYTE_OFFSET:
    case AL_DOPPLER_FACTOR: {
        // Read straight from the integer, since a float holds whole numbers exactly only up to
        // 16777216; frame 16777217 would come back one short.
        if (property == AL_SAMPLE_OFFSET) {
            const bool positioned = s->state == AL_PLAYING || s->state == AL_PAUSED;
            *value = positioned ? int32_t(s->playPosition) : 0;
            return;
        }
        float f = 0.0f;
        // Takes ALCLock a second time on the same thread, so the lock has to allow re-entry.
        alGetSourcef(name, property, &f);
        *value = trunc(f);
        return;
    }
    default: AL_SetError(AL_INVALID_ENUM);
    }
}

namespace {

// The caller holds ALCLock. playPosition is left alone, so an offset set beforehand or the place
// of a pause is kept, while the play time and the mixed-frame count start afresh even on a resume.
void PlayLocked(ALsource* s, uint32_t mask)
{
    s->state = AL_PLAYING;
    s->listenerMask = mask;
    s->playTime = ALC_TickTime();
    s->justStarted = true;
    s->framesMixed = 0;
}

}  // namespace

void alSourcePlay(uint32_t name)
{
    ALCLock hold;
    if (!hold.ctx) return;
    if (ALsource* s = ALC_FindSource(hold.ctx, name)) PlayLocked(s, hold.ctx->listenerMask.load());
}

void alSourcePlayWithMask(uint32_t name, uint32_t mask)
{
    ALCLock hold;
    if (!hold.ctx) return;
    // The mask also becomes the context's own, which later alSourcePlay calls use; this happens
    // even when the name is unknown.
    hold.ctx->listenerMask.store(mask);
    if (ALsource* s = ALC_FindSource(hold.ctx, name)) PlayLocked(s, mask);
}

void alSourcePause(uint32_t name)
{
    ALCLock hold;
    if (!hold.ctx) return;
    if (ALsource* s = ALC_FindSource(hold.ctx, name)) s->state = AL_PAUSED;
}

void alSourceStop(uint32_t name)
{
    ALCLock hold;
    if (!hold.ctx) return;
    if (ALsource* s = ALC_FindSource(hold.ctx, name)) {
        // Counts the whole queue as processed, so all of it can be unqueued at once: with 4 queued
        // and 1 processed, the count goes to 4.
        s->buffersProcessed = s->buffersQueued;
        s->state = AL_STOPPED;
    }
}

void alSourceQueueBuffers(uint32_t name, int32_t count, const uint32_t* buffers)
{
    ALCLock hold;
    if (!hold.ctx) return;
    ALsource* s = ALC_FindSource(hold.ctx, name);
    if (!s || count <= 0) return;
    for (int32_t i = 0; i < count; ++i) {
        ALbuffer* b = ALC_FindBuffer(hold.ctx, buffers[i]);
        // Unknown names are skipped and the rest are still queued.
        if (!b) continue;
        // The queue links live in the buffer itself, so a buffer can be in only one queue, and
        // only once, at a time.
        b->queueNext = nullptr;
        b->queuePrev = s->queueTail;
        (s->queueTail ? s->queueTail->queueNext : s->queueHead) = b;
        s->queueTail = b;
        ++s->buffersQueued;
    }
    // A source without a buffer starts at the head of the queue; one that already has a current
    // buffer keeps it.
    if (!s->currentBuffer) s->currentBuffer = s->queueHead;
}

void alSourceUnqueueBuffers(uint32_t name, int32_t count, uint32_t* buffers)
{
    ALCLock hold;
    if (!hold.ctx) return;
    ALsource* s = ALC_FindSource(hold.ctx, name);
    if (!s || count <= 0) return;
    // Asking for more than has been processed fails as a whole: with 3 processed, a count of 4
    // removes nothing.
    if (uint32_t(count) > s->buffersProcessed) return AL_SetError(AL_INVALID_VALUE);
    for (int32_t i = 0; i < count && s->queueHead; ++i) {
        ALbuffer* b = s->queueHead;
        buffers[i] = b->name;
        s->queueHead = b->queueNext;
        if (s->queueHead) s->queueHead->queuePrev = nullptr;
        else s->queueTail = nullptr;
        b->queueNext = b->queuePrev = nullptr;
        // With the current buffer gone, the next alSourceQueueBuffers call makes the queue's head
        // current.
        if (s->currentBuffer == b) s->currentBuffer = nullptr;
        // Processed buffers are counted among the queued ones, so both counts fall together: 5
        // queued and 3 processed become 3 and 1 after removing two.
        --s->buffersQueued;
        --s->buffersProcessed;
    }
}

// Changes this source only, not the context's mask, and lasts until the next play call overwrites
// it.
void alSourceSetListenerMask(uint32_t name, uint32_t mask)
{
    ALCLock hold;
    if (!hold.ctx) return;
    if (ALsource* s = ALC_FindSource(hold.ctx, name)) s->listenerMask = mask;
}

void alSourceSetBus(uint32_t name, AudioBus* bus)
{
    ALCLock hold;
    if (!hold.ctx) return;
    if (ALsource* s = ALC_FindSource(hold.ctx, name)) s->bus = bus;
}

// Moves every live source off a bus in one locked pass, so none keeps a pointer to it. Records on
// the free list are not visited; alGenSources resets them before reuse.
void alSourcesReplaceBus(AudioBus* from, AudioBus* to)
{
    ALCLock hold;
    if (!hold.ctx) return;
    for (ALsource* s = hold.ctx->sourceHead; s; s = s->next)
        if (s->bus == from) s->bus = to;
}
