// What the mixing layer's own files share: the context record, its lock and
// the name lookups. Nothing outside src/sound includes this.
#pragma once
#include <atomic>
#include <vector>

#include "host/Thread.h"
#include "sound/VXOpenAL.h"

struct ALCcontext {
    int32_t distanceModel = AL_NONE;
    float listenerPosition[3] = {0, 0, 0};
    float listenerVelocity[3] = {0, 0, 0};
    float listenerUp[3] = {0, 1, 0};
    float listenerAt[3] = {0, 0, -1};
    float listenerGain = 1.0f;
    float dopplerFactor = 1.0f;
    float dopplerVelocity = 1.0f;
    float speedOfSound = 343.3f;
    std::atomic<uint32_t> listenerMask{1};
    Mutex lock;  // "ALC"
    ALsource* sourceHead = nullptr;
    ALsource* sourceTail = nullptr;
    ALsource* freeSources = nullptr;
    uint32_t nextSourceName = 1;
    ALbuffer* bufferHead = nullptr;
    ALbuffer* bufferTail = nullptr;
    uint32_t nextBufferName = 1;
    ALCdevice_struct* device = nullptr;
};

// Holds the current context's lock for a scope; ctx is null when no
// context is current (and then nothing is held).
class ALCLock {
public:
    ALCLock();
    ~ALCLock();
    ALCLock(const ALCLock&) = delete;
    ALCLock& operator=(const ALCLock&) = delete;
    ALCcontext* ctx;
};

ALsource* ALC_FindSource(ALCcontext* ctx, uint32_t name);
ALbuffer* ALC_FindBuffer(ALCcontext* ctx, uint32_t name);
// Frees the records a context still lists (at its destruction).
void ALC_FreeObjects(ALCcontext* ctx);
int64_t ALC_TickTime();
