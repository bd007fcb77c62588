// The source table, the voice pool, allocation by priority, stops (at once
// and soft), pause and resume, the playing queries and the channel count.
#include "sound/Audio_Voice.h"

#include <algorithm>
#include <cstdint>

#include "host/Console.h"
#include "sound/Audio_BufferSound.h"
#include "sound/Audio_Bus.h"
#include "sound/Audio_Emitter.h"
#include "sound/Audio_EndOfPlayback.h"
#include "sound/Audio_Group.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Ogg.h"
#include "sound/Audio_Sound.h"
#include "sound/VXOpenAL.h"

namespace {

// The source table holds the names of the sources the pool's voices have
// made so far: a voice's source is generated with the voice, so a channel
// count costs nothing until voices fill it (a script may ask for billions).
std::vector<uint32_t> g_sources;
int32_t g_channelCount = 128;
int32_t g_voiceLimit = 0;
// Never destroyed: a program that ends without shutting audio down (a tool,
// a fuzz run) must not drop the list while the voices it holds live on.
std::vector<CNoise*>& g_pool = *new std::vector<CNoise*>;
int32_t g_nextVoiceId = kVoiceIdBase + 1;

// Voice ids are given out in increasing order, each once, so a table
// indexed by an id's low bits, holding the newest id given in each slot
// and its voice, finds a voice without walking the pool. An id older than
// its slot's (given 1024 or more ids before it) may still play: only then
// is the pool walked. Cleared with the pool, whose voices it points at.
struct VoiceIndexEntry {
    int32_t id = 0;
    CNoise* voice = nullptr;
};
constexpr uint32_t kVoiceIndexSlots = 1024;
VoiceIndexEntry g_voiceIndex[kVoiceIndexSlots];

VoiceIndexEntry& IndexSlot(int32_t voiceId) { return g_voiceIndex[uint32_t(voiceId) & (kVoiceIndexSlots - 1)]; }

bool AudioOff() { return Audio_NoAudio() || !Audio_IsEnabled(); }

int32_t SourceState(const CNoise* voice)
{
    int32_t state = 0;
    alGetSourcei(Audio_SourceName(voice), AL_SOURCE_STATE, &state);
    return state;
}

void ClearPool()
{
    Audio_ForgetQueueVoices();
    for (CNoise* voice : g_pool) delete voice;
    g_pool.clear();
    for (VoiceIndexEntry& entry : g_voiceIndex) entry = VoiceIndexEntry();
}

// The voices an id selects: the one found for a voice id, every voice of
// the sound for a sound id, in pool order.
template <typename Fn>
void ForEachSelected(int32_t id, Fn fn)
{
    if (id >= kVoiceIdBase) {
        if (CNoise* voice = Audio_FindVoice(id)) fn(voice);
        return;
    }
    for (CNoise* voice : g_pool)
        if (voice->soundId == id) fn(voice);
}

}  // namespace

CNoise::CNoise() : listenerMask(1) {}

float CNoise::GetEffectiveGain() const
{
    float value = gain.Get();
    const cAudio_Sound* sound = Audio_GetSound(soundId);
    value *= sound ? sound->gain.Get() : 1.0f;
    value *= emitter ? emitter->gain : 1.0f;
    value *= sound ? AudioGroup::GetGain(sound->groupId) : 1.0f;
    return value;
}

float CNoise::GetEffectivePitch() const
{
    const cAudio_Sound* sound = Audio_GetSound(soundId);
    float value = sound ? sound->pitch : 1.0f;
    value *= pitch;
    value *= emitter ? emitter->pitch : 1.0f;
    return value;
}

float CNoise::GetStartOffset() const
{
    if (offset != -1.0f) return offset;
    const cAudio_Sound* sound = Audio_GetSound(soundId);
    return sound ? sound->trackPosition : 0.0f;
}

AudioBus* CNoise::GetBus() const
{
    if (emitter) return emitter->bus.load(std::memory_order_relaxed);
    AudioBusManager* manager = Audio_BusManager();
    return manager ? manager->MainBus() : nullptr;
}

// Unsigned throughout: any id a script passes, the most negative too.
bool Audio_IsPlayQueueId(int32_t id) { return uint32_t(id) - 200000u <= 99999u; }

const uint32_t* Audio_Sources() { return g_sources.data(); }

int32_t Audio_ChannelCount() { return g_channelCount; }

uint32_t Audio_SourceName(const CNoise* voice) { return Audio_SourceNameAt(voice->sourceIndex); }

uint32_t Audio_SourceNameAt(int32_t sourceIndex)
{
    if (sourceIndex < 0 || size_t(sourceIndex) >= g_sources.size()) return 0;
    return g_sources[size_t(sourceIndex)];
}

const std::vector<CNoise*>& Audio_VoicePool() { return g_pool; }

int32_t Audio_TakeVoiceId() { return g_nextVoiceId++; }

void Audio_GiveVoiceId(CNoise* voice)
{
    voice->voiceId = Audio_TakeVoiceId();
    IndexSlot(voice->voiceId) = {voice->voiceId, voice};
}

void Audio_CreateSources(int32_t count)
{
    g_channelCount = count;
    g_sources.clear();
    COggAudio::Init(4, count);
    g_voiceLimit = count;
}

void Audio_DeleteSources()
{
    if (!g_sources.empty()) {
        for (uint32_t name : g_sources) {
            alSourceStop(name);
            alSourcei(name, AL_BUFFER, 0);
        }
        alDeleteSources(int32_t(g_sources.size()), g_sources.data());
        if (const int32_t code = alGetError())
            DebugConsole.Output("OpenAL error: %d (%s)\n", code, "Deleting AL sources");
        g_sources.clear();
    }
    ClearPool();
    g_voiceLimit = 0;
    g_channelCount = 128;
}

void Audio_SetChannelCount(int32_t n)
{
    if (!Audio_IsEnabled()) return;
    if (n < 2) n = 2;
    // Rounding up past the largest 32-bit count would wrap to a negative
    // one: the top of the range keeps the largest multiple of 4 there is.
    n = int32_t(std::min<int64_t>((int64_t(n) + 3) / 4 * 4, INT32_MAX & ~int64_t(3)));
    if (n == g_channelCount) return;
    DebugConsole.Output("Audio setting channel count to %d\n", n);
    Audio_StopAll(true);
    COggAudio::Shutdown();
    if (!g_sources.empty()) {
        for (uint32_t name : g_sources) alSourcei(name, AL_BUFFER, 0);
        alDeleteSources(int32_t(g_sources.size()), g_sources.data());
        g_sources.clear();
    }
    ClearPool();
    EndOfPlaybackManager::ReportAllStopped();
    Audio_CreateSources(n);
}

CNoise* Audio_AllocateVoice(int32_t soundId, float priority)
{
    if (Audio_NoAudio()) return nullptr;
    cAudio_Sound* sound = Audio_GetSound(soundId);
    const bool streamerRequest = sound && sound->UsesStreamer();
    if (sound && sound->isPlayQueue) {
        if (CNoise* voice = Audio_FindVoiceForSound(soundId)) {
            const cAudio_Sound* played = Audio_GetSound(voice->soundId);
            if (!voice->active || !played) return voice;
            if (!played->UsesStreamer()) {
                const int32_t state = SourceState(voice);
                if (state != AL_PLAYING && state != AL_PAUSED) return voice;
            }
        }
    }
    for (CNoise* voice : g_pool) {
        if (Audio_IsPlayQueueId(voice->soundId)) {
            int32_t queued = -1;
            alGetSourcei(Audio_SourceName(voice), AL_BUFFERS_QUEUED, &queued);
            if (queued > 0) continue;
        }
        if (!voice->active) return voice;
        if (voice->usesStreamer) continue;
        const int32_t state = SourceState(voice);
        if (state == AL_STOPPED || state == AL_INITIAL) {
            Audio_ResetVoice(voice);
            return voice;
        }
    }
    if (int32_t(g_pool.size()) < g_voiceLimit) {
        // The new voice's source is generated with it, at the same index.
        uint32_t name = 0;
        alGenSources(1, &name);
        if (const int32_t code = alGetError())
            DebugConsole.Output("OpenAL error: %d (%s)\n", code, "Generating AL sources");
        CNoise* voice = new CNoise;
        voice->sourceIndex = int32_t(g_pool.size());
        g_sources.push_back(name);
        g_pool.push_back(voice);
        return voice;
    }
    float bar = priority;
    CNoise* candidate = nullptr;
    for (CNoise* voice : g_pool) {
        if (bar > voice->priority && (!voice->usesStreamer || streamerRequest)) {
            candidate = voice;
            bar = voice->priority;
        }
    }
    if (!candidate) return nullptr;
    Audio_StopVoice(candidate, true);
    return candidate;
}

CNoise* Audio_FindVoice(int32_t voiceId)
{
    const VoiceIndexEntry& entry = IndexSlot(voiceId);
    CNoise* found = nullptr;
    if (entry.id == voiceId) {
        // The voice may have been given a newer id since.
        found = entry.voice;
    } else if (entry.voice && entry.id > voiceId) {
        // A newer id took the slot: the voice of this one may still play.
        for (CNoise* voice : g_pool) {
            if (voice->voiceId == voiceId) {
                found = voice;
                break;
            }
        }
    }
    // An empty slot or an older id there: this id was never given out.
    if (found && found->voiceId == voiceId && found->active && found->stopCountdown == 0) return found;
    return nullptr;
}

CNoise* Audio_FindVoiceForSound(int32_t soundId)
{
    for (CNoise* voice : g_pool)
        if (voice->stopCountdown == 0 && voice->soundId == soundId) return voice;
    return nullptr;
}

void Audio_ResetVoice(CNoise* voice)
{
    voice->active = false;
    voice->stopCountdown = 0;
    voice->hardStopped = false;
    if (voice->emitter) {
        voice->emitter->RemoveVoice(voice);
        voice->emitter = nullptr;
    }
    // A queue's buffers come back first: a stop marked them all processed.
    Audio_ProcessPlayQueue(voice, voice->soundId, true);
    alSourcei(Audio_SourceName(voice), AL_BUFFER, 0);
}

void Audio_StopVoice(CNoise* voice, bool immediate)
{
    if (Audio_NoAudio() || !voice) return;
    const bool queue = Audio_IsPlayQueueId(voice->soundId);
    if (!voice->active && !queue) return;
    const uint32_t source = Audio_SourceName(voice);
    if (!immediate) {
        if (voice->stopCountdown != 0) return;
        voice->stopCountdown = 1;
        voice->gain.Set(0.0f, 0);
        voice->priority = kStoppingPriority;
        alSourcef(source, AL_GAIN, voice->GetEffectiveGain());
        if (!queue) EndOfPlaybackManager::VoiceStopped(voice->sourceIndex);
        return;
    }
    if (!queue && voice->stopCountdown <= 0) EndOfPlaybackManager::VoiceStopped(voice->sourceIndex);
    voice->hardStopped = true;
    const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
    if (sound && sound->UsesStreamer()) {
        // The streamer's update resets the voice once its channel ends.
        COggAudio::StopVoice(voice->sourceIndex);
        return;
    }
    alSourceStop(source);
    if (const int32_t code = alGetError())
        DebugConsole.Output("Error stopping sound %d error code %d\n", voice->soundId, code);
    Audio_ResetVoice(voice);
}

void Audio_StopSound(int32_t id)
{
    if (AudioOff()) return;
    if (id >= kVoiceIdBase) {
        Audio_StopVoice(Audio_FindVoice(id), false);
        return;
    }
    for (CNoise* voice : g_pool)
        if (voice->soundId == id && !voice->hardStopped) Audio_StopVoice(voice, false);
}

void Audio_StopAll(bool immediate)
{
    if (AudioOff()) return;
    for (CNoise* voice : g_pool) Audio_StopVoice(voice, immediate);
}

void Audio_StopGroup(int32_t groupId)
{
    if (AudioOff()) return;
    for (CNoise* voice : g_pool) {
        if (!voice->active) continue;
        const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
        if (sound && sound->groupId == groupId) Audio_StopVoice(voice, false);
    }
}

void Audio_PauseVoice(CNoise* voice)
{
    if (Audio_NoAudio() || !voice || !voice->active) return;
    const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
    if (!sound) return;
    if (sound->UsesStreamer()) {
        COggAudio::PauseVoice(voice->sourceIndex);
        return;
    }
    if (SourceState(voice) != AL_PLAYING) return;
    alSourcePause(Audio_SourceName(voice));
    if (const int32_t code = alGetError())
        DebugConsole.Output("Error pausing sound %d error code %d\n", voice->soundId, code);
}

void Audio_ResumeVoice(CNoise* voice)
{
    if (Audio_NoAudio() || !voice || !voice->active) return;
    const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
    if (!sound) return;
    if (sound->UsesStreamer()) {
        COggAudio::ResumeVoice(voice->sourceIndex, voice);
        return;
    }
    if (SourceState(voice) != AL_PAUSED) return;
    alSourcePlayWithMask(Audio_SourceName(voice), voice->listenerMask);
    if (const int32_t code = alGetError())
        DebugConsole.Output("Error resuming sound %d error code %d\n", voice->soundId, code);
}

void Audio_PauseSound(int32_t id)
{
    if (AudioOff()) return;
    ForEachSelected(id, Audio_PauseVoice);
}

void Audio_ResumeSound(int32_t id)
{
    if (AudioOff()) return;
    ForEachSelected(id, Audio_ResumeVoice);
}

void Audio_PauseAll()
{
    if (AudioOff()) return;
    for (CNoise* voice : g_pool)
        if (voice->active) Audio_PauseVoice(voice);
}

void Audio_ResumeAll()
{
    if (AudioOff()) return;
    for (CNoise* voice : g_pool)
        if (voice->active) Audio_ResumeVoice(voice);
}

bool Audio_IsPaused(int32_t id)
{
    if (AudioOff()) return false;
    if (id >= kVoiceIdBase) {
        const CNoise* voice = Audio_FindVoice(id);
        return voice && SourceState(voice) == AL_PAUSED;
    }
    for (const CNoise* voice : g_pool)
        if (voice->active && voice->soundId == id && SourceState(voice) == AL_PAUSED) return true;
    return false;
}

bool Audio_VoiceIsPlaying(const CNoise* voice)
{
    if (!voice || !voice->active) return false;
    const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
    if (!sound) return false;
    if (sound->UsesStreamer()) return true;
    const int32_t state = SourceState(voice);
    return state == AL_PLAYING || state == AL_PAUSED;
}

bool Audio_IsPlaying(int32_t id)
{
    if (AudioOff()) return false;
    if (id >= kVoiceIdBase) return Audio_VoiceIsPlaying(Audio_FindVoice(id));
    for (const CNoise* voice : g_pool)
        if (voice->soundId == id && voice->stopCountdown == 0 && Audio_VoiceIsPlaying(voice)) return true;
    return false;
}

bool Audio_GroupIsSilent(int32_t groupId)
{
    for (const CNoise* voice : g_pool) {
        if (!voice->active) continue;
        const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
        if (sound && sound->groupId == groupId) return false;
    }
    return true;
}

void Audio_PollStreams()
{
    if (COggAudio::PollsOnMainThread()) COggAudio::Tick(g_pool);
}

void Audio_UpdateVoices()
{
    const size_t count = g_pool.size();
    for (size_t i = 0; i < count; ++i) {
        CNoise* voice = g_pool[i];
        if (!voice->active) continue;
        if (voice->stopCountdown != 0) {
            ++voice->stopCountdown;
            if (voice->stopCountdown > 3) voice->stopCountdown = 0;
            else if (voice->stopCountdown == 3) Audio_StopVoice(voice, true);
            continue;
        }
        voice->gain.Update();
        if (voice->active && voice->stopCountdown == 0 && voice->sourceIndex >= 0)
            alSourcef(Audio_SourceName(voice), AL_GAIN, voice->GetEffectiveGain());
    }
}
