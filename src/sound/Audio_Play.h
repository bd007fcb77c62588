// Play requests: one request describes one play of one sound (plain, at a
// position with its own falloff, or on an emitter) with its loop flag,
// priority, gain, start offset, pitch and listener mask. A request lives on
// its caller's stack for one call; what outlives it is copied into the
// voice.
#pragma once
#include <cstdint>

class CEmitter;
class CNoise;
class VXObjectBase;
struct cAudio_Sound;

enum AudioPlayKind : int32_t { AUDIOPLAY_PLAIN = 0, AUDIOPLAY_AT = 1, AUDIOPLAY_ON_EMITTER = 2 };

struct AudioPlayPosition {
    float x, y, z;
    float falloffRef, falloffMax, falloffFactor;
};
AudioPlayPosition AudioPlayPosition_Init(float x, float y, float z, float falloffRef, float falloffMax,
                                         float falloffFactor);

struct AudioPlayParams {
    int32_t kind = AUDIOPLAY_PLAIN;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float falloffRef = 0.0f;
    float falloffMax = 1.0f;
    float falloffFactor = 1.0f;
    cAudio_Sound* sound = nullptr;
    int32_t soundId = -1;
    CEmitter* emitter = nullptr;
    int32_t emitterIndex = -1;
    float priority = 0.0f;
    bool loop = false;
    float gain = 1.0f;
    float offset = -1.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
};

void AudioPlayParams_SetCommon(AudioPlayParams& request, int32_t soundId, int32_t emitterIndex, double priority,
                               bool loop);
void AudioPlayParams_Init(AudioPlayParams& request, int32_t soundId, double priority, bool loop);
void AudioPlayParams_InitAt(AudioPlayParams& request, int32_t soundId, bool loop, double priority,
                            const AudioPlayPosition& position);
void AudioPlayParams_InitOnEmitter(AudioPlayParams& request, int32_t emitterIndex, int32_t soundId, bool loop,
                                   double priority);
// The request of audio_play_sound_ext, read from a struct's members; none
// gives the starting request, which validation refuses.
void AudioPlayParams_FromStruct(AudioPlayParams& request, VXObjectBase* params);

// True when the request must be refused (the reason is logged).
bool AudioPlayParams_Validate(const AudioPlayParams& request);
// The new voice id, or -1. A start that fails after the voice was
// configured has used up its voice id.
int32_t AudioPlayParams_Play(const AudioPlayParams& request);
