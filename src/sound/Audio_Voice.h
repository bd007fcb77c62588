// Voices and the source pool: every sound that plays occupies a CNoise
// bound one to one to a source of the mixing layer. The source table holds
// the channel count of sources; the pool grows on demand up to the same
// number and a request that finds no free voice steals the lowest priority
// strictly below its own.
//
// Ownership: the pool owns its voices. A voice pointer stays valid until
// the pool is cleared, which happens only at a channel-count change and at
// shutdown; nothing else removes a voice. Everything here runs on the main
// thread; the mixing thread works on sources, never on voices.
//
// Ids: 400000 and above are voice ids, handed out from 400001 by a counter
// that is never reset during the run (not even by a channel-count change).
#pragma once
#include <cstdint>
#include <vector>

#include "sound/Audio_GainRamp.h"

class AudioBus;
class CEmitter;
struct AudioPlayParams;

constexpr int32_t kVoiceIdBase = 400000;
// The priority a voice in a soft stop takes, below every request.
constexpr float kStoppingPriority = -1000000000.0f;

class CNoise {
public:
    CNoise();

    // Takes a new voice id and the request's values, and applies them to
    // the source; the voice stays inactive until its sound starts.
    void Configure(const AudioPlayParams& request);
    void ApplyToSource(const AudioPlayParams& request);

    // Voice × sound × emitter × group gain (bus, listener and distance
    // come later, in the mixer).
    float GetEffectiveGain() const;
    // Sound pitch × voice pitch × emitter pitch.
    float GetEffectivePitch() const;
    // The play's offset, or the sound's stored track position for -1.
    float GetStartOffset() const;
    AudioBus* GetBus() const;
    uint32_t GetListenerMask() const { return listenerMask; }

    bool active = false;
    // 0, or 1 to 3 while a soft stop counts down.
    int32_t stopCountdown = 0;
    bool usesStreamer = false;
    bool hardStopped = false;
    int32_t sourceIndex = -1;
    int32_t voiceId = 0;
    int32_t soundId = 0;
    float priority = 1.0f;
    bool loop = false;
    GainRamp gain{1.0f};
    float offset = 0.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
    CEmitter* emitter = nullptr;
    double loopStart = 0.0;
    double loopEnd = 0.0;
};

bool Audio_IsPlayQueueId(int32_t id);

// The source table (one source per voice, made with its voice) and the
// channel count, the length the table may reach.
const uint32_t* Audio_Sources();
int32_t Audio_ChannelCount();
// The AL name of a voice's source, 0 when it has none.
uint32_t Audio_SourceName(const CNoise* voice);
// The AL name at a source index, 0 outside the table.
uint32_t Audio_SourceNameAt(int32_t sourceIndex);
// The pool in allocation order.
const std::vector<CNoise*>& Audio_VoicePool();
// The next voice id and its advance (the counter is never reset).
int32_t Audio_TakeVoiceId();
// Gives the voice the next voice id and records it for Audio_FindVoice.
void Audio_GiveVoiceId(CNoise* voice);

void Audio_CreateSources(int32_t count);
// Stops every voice, deletes the sources and empties the pool (shutdown).
void Audio_DeleteSources();
void Audio_SetChannelCount(int32_t n);

CNoise* Audio_AllocateVoice(int32_t soundId, float priority);
CNoise* Audio_FindVoice(int32_t voiceId);
CNoise* Audio_FindVoiceForSound(int32_t soundId);
void Audio_ResetVoice(CNoise* voice);
void Audio_StopVoice(CNoise* voice, bool immediate);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool immediate);
void Audio_StopGroup(int32_t groupId);
void Audio_PauseVoice(CNoise* voice);
void Audio_ResumeVoice(CNoise* voice);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
bool Audio_IsPaused(int32_t id);
bool Audio_IsPlaying(int32_t id);
bool Audio_VoiceIsPlaying(const CNoise* voice);
// True when no active voice plays a sound of the group.
bool Audio_GroupIsSilent(int32_t groupId);
void Audio_PollStreams();

// The tick's voice step: soft-stop countdowns, gain fades and the gains
// that follow from them.
void Audio_UpdateVoices();
