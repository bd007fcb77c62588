// The back ends of the sound and voice property builtins.
#include "sound/Audio_Properties.h"

#include <algorithm>
#include <vector>

#include "host/Console.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Ogg.h"
#include "sound/Audio_Sound.h"
#include "sound/Audio_Voice.h"
#include "sound/VXOpenAL.h"

namespace {

// Voices and sounds share one number range: ids from kVoiceIdBase up are single plays, lower ones
// are sounds or play queues. Most functions below split on this first.
bool IsVoiceId(int32_t id) { return id >= kVoiceIdBase; }

// Active, not stopping, with a source: open to loop changes.
bool Open(const CNoise* v) { return v && v->active && v->stopCountdown <= 0 && v->sourceIndex >= 0; }

uint32_t Source(const CNoise* v) { return Audio_SourceName(v); }

// Keeps pitch within 0.0039 to 256, about 1/256 to 256 times normal speed. The test is negated so
// that NaN also ends at the lower limit: 0 gives 0.0039, 300 gives 256.
float ClampPitch(float p)
{
    if (!(p >= 0.0039f)) return 0.0039f;
    return p > 256.0f ? 256.0f : p;
}

// The streamer loops its sounds itself, so their loop points go to COggAudio by source index; for
// a buffer sound OpenAL does the looping and the source takes them.
void PushLoopStart(CNoise* v, const cAudio_Sound* sound)
{
    if (sound->UsesStreamer()) COggAudio::SetVoiceLoopStart(v->sourceIndex, v->loopStart);
    else alSourced(Source(v), AL_SEC_LOOP_START, v->loopStart);
}

void PushLoopEnd(CNoise* v, const cAudio_Sound* sound)
{
    if (sound->UsesStreamer()) COggAudio::SetVoiceLoopEnd(v->sourceIndex, v->loopEnd);
    else alSourced(Source(v), AL_SEC_LOOP_END, v->loopEnd);
}

// Limits the start to between 0 and the loop end; an end of 0 means none is set, and the sound's
// length takes its place. In a 10 second sound with the end at 4, asking for 6 gives 4; with no
// end set, 12 gives 10.
void VoiceLoopStart(CNoise* v, double x)
{
    if (!Open(v)) return;
    cAudio_Sound* sound = Audio_GetSound(v->soundId);
    if (!sound) return;
    const double end = v->loopEnd > 0.0 ? v->loopEnd : double(Audio_SoundLength(v->soundId));
    v->loopStart = std::min(end, std::max(x, 0.0));
    PushLoopStart(v, sound);
}

void VoiceLoopEnd(CNoise* v, double x)
{
    if (!Open(v)) return;
    cAudio_Sound* sound = Audio_GetSound(v->soundId);
    if (!sound) return;
    // An end above 0 may not lie before the loop start, nor past the sound's length: with start 3
    // and length 10, asking for 2 gives 3 and 15 gives 10. Zero or less skips the loop start and
    // stores 0, which clears the end.
    const double low = x > 0.0 ? v->loopStart : 0.0;
    v->loopEnd = std::min(double(Audio_SoundLength(v->soundId)), std::max(x, low));
    PushLoopEnd(v, sound);
}

}  // namespace

// For a voice id this sets that voice's own gain, for a sound id the sound's gain, which touches
// all its voices. Only a change with ms 0 is sent to the sources here; a longer one is just
// recorded in the gain object. Negative gains and NaN become 0.
void Audio_SoundGain(int32_t id, float gain, int32_t ms)
{
    if (Audio_NoAudio() || !Audio_IsEnabled()) return;
    gain = gain > 0.0f ? gain : 0.0f;
    if (IsVoiceId(id)) {
        CNoise* v = Audio_FindVoice(id);
        if (!v) return;
        v->gain.Set(gain, ms);
        if (ms == 0 && Open(v)) alSourcef(Source(v), AL_GAIN, v->GetEffectiveGain());
        return;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    if (!sound) return;
    sound->gain.Set(gain, ms);
    if (ms != 0) return;
    // Each voice sends its effective gain again and not the new value itself, so its own gain
    // still counts.
    for (CNoise* v : Audio_VoicePool())
        if (v->soundId == id && Open(v)) alSourcef(Source(v), AL_GAIN, v->GetEffectiveGain());
}

float Audio_SoundGetGain(int32_t id)
{
    if (!Audio_IsEnabled()) return 0.0f;
    if (IsVoiceId(id)) {
        const CNoise* v = Audio_FindVoice(id);
        return v ? v->gain.Get() : 0.0f;
    }
    const cAudio_Sound* sound = Audio_GetSound(id);
    return sound ? sound->gain.Get() : 0.0f;
}

// The limited value is what gets stored, so Audio_SoundGetPitch() can return something other than
// what was set: after 300 it gives 256.
void Audio_SoundPitch(int32_t id, float pitch)
{
    if (Audio_NoAudio() || !Audio_IsEnabled()) return;
    pitch = ClampPitch(pitch);
    if (IsVoiceId(id)) {
        CNoise* v = Audio_FindVoice(id);
        if (!v) return;
        v->pitch = pitch;
        if (v->sourceIndex >= 0) alSourcef(Source(v), AL_PITCH, v->GetEffectivePitch());
        return;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    if (!sound) return;
    sound->pitch = pitch;
    for (CNoise* v : Audio_VoicePool())
        if (v->soundId == id && Open(v)) alSourcef(Source(v), AL_PITCH, v->GetEffectivePitch());
}

// An unknown id, or disabled audio, gives 1, the normal pitch, where the gain getter gives 0.
float Audio_SoundGetPitch(int32_t id)
{
    if (!Audio_IsEnabled()) return 1.0f;
    if (IsVoiceId(id)) {
        const CNoise* v = Audio_FindVoice(id);
        return v ? v->pitch : 1.0f;
    }
    const cAudio_Sound* sound = Audio_GetSound(id);
    return sound ? sound->pitch : 1.0f;
}

// Works on voices only; a sound id is ignored. The voice keeps the mask even when it has no source
// to send it to.
void Audio_SoundSetListenerMask(int32_t id, uint32_t mask)
{
    if (Audio_NoAudio() || !Audio_IsEnabled() || !IsVoiceId(id)) return;
    CNoise* v = Audio_FindVoice(id);
    if (!v) return;
    v->listenerMask = mask;
    if (v->sourceIndex >= 0) alSourceSetListenerMask(Source(v), mask);
}

uint32_t Audio_SoundGetListenerMask(int32_t id)
{
    if (Audio_NoAudio() || !Audio_IsEnabled() || !IsVoiceId(id)) return 1;
    const CNoise* v = Audio_FindVoice(id);
    return v ? v->listenerMask : 1u;
}

// Gives the length in seconds, or -1 when audio is off or the id is unknown. The first answer
// above 0 is kept in the sound, so the file or buffer is asked only once. A voice id stands for
// its sound.
float Audio_SoundLength(int32_t id)
{
    if (Audio_NoAudio() || !Audio_IsEnabled()) return -1.0f;
    if (IsVoiceId(id)) {
        const CNoise* v = Audio_FindVoice(id);
        if (!v) return -1.0f;
        id = v->soundId;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    if (!sound) return -1.0f;
    if (sound->lengthSeconds > 0.0f) return sound->lengthSeconds;
    if (sound->UsesStreamer()) {
        COggAudio::ReadSoundInfo(sound);
        return sound->lengthSeconds;
    }
    if (sound->alBuffer > 0) {
        int32_t size = 0, bits = 0, channels = 0, frequency = 0;
        const uint32_t b = uint32_t(sound->alBuffer);
        alGetBufferi(b, AL_SIZE, &size);
        alGetBufferi(b, AL_BITS, &bits);
        alGetBufferi(b, AL_CHANNELS, &channels);
        alGetBufferi(b, AL_FREQUENCY, &frequency);
        if (alGetError() != 0) return -1.0f;
        // This guards the divisions below; bits under 8 would make bits / 8 zero.
        if (channels <= 0 || bits < 8 || frequency <= 0) return 0.0f;
        // Bytes per channel, divided by bytes per sample. For 176400 bytes of 16-bit stereo at
        // 44100 Hz that is 88200, then 44100 frames, so 1 second.
        const uint32_t frames = (uint32_t(size) / uint32_t(channels)) / (uint32_t(bits) / 8u);
        sound->lengthSeconds = float(frames) / float(frequency);
        return sound->lengthSeconds;
    }
    return sound->lengthSeconds;
}

// A voice id, or a play queue's id through the voice that plays it, gives the position of that
// play. A plain sound id gives the position stored on the sound by Audio_SoundSetTrackPosition().
// The queue test must precede the id >= 0 test, or a queue would be read as a plain sound.
float Audio_SoundGetTrackPosition(int32_t id)
{
    CNoise* v = nullptr;
    if (IsVoiceId(id)) v = Audio_FindVoice(id);
    else if (Audio_IsPlayQueueId(id)) v = Audio_FindVoiceForSound(id);
    else if (id >= 0) {
        const cAudio_Sound* sound = Audio_GetSound(id);
        return sound ? sound->trackPosition : 0.0f;
    }
    if (!v) return 0.0f;
    cAudio_Sound* sound = Audio_GetSound(v->soundId);
    if (!sound) return 0.0f;
    if (!sound->UsesStreamer()) {
        float seconds = 0.0f;
        alGetSourcef(Source(v), AL_SEC_OFFSET, &seconds);
        return seconds;
    }
    if (v->hardStopped) return 0.0f;
    // Fills in the sound's rate, when it is not known yet, before the streamer is asked for the
    // position.
    if (sound->sampleRate <= 0) COggAudio::ReadSoundInfo(sound);
    return COggAudio::GetVoiceTrackPosition(v);
}

// On a voice this moves the running play, and a buffer voice moves only while it plays. On a sound
// it only stores a position and leaves running voices alone. Negative values and NaN become 0.
void Audio_SoundSetTrackPosition(int32_t id, float seconds)
{
    const float position = seconds > 0.0f ? seconds : 0.0f;
    if (IsVoiceId(id)) {
        CNoise* v = Audio_FindVoice(id);
        if (!v) return;
        const cAudio_Sound* sound = Audio_GetSound(v->soundId);
        if (!sound) return;
        if (sound->UsesStreamer()) {
            COggAudio::SetVoicePosition(v->sourceIndex, position);
        } else if (Audio_VoiceIsPlaying(v)) {
            alSourcef(Source(v), AL_SEC_OFFSET, position);
            Audio_CheckALError("Set track position failed");
        }
        return;
    }
    if (Audio_IsPlayQueueId(id)) {
        DebugConsole.Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    if (id < 0) return;
    cAudio_Sound* sound = Audio_GetSound(id);
    if (!sound) return;
    // A position at or past the end is dropped and the old one stays: in a 5 second sound 4.9 is
    // taken and 5 is not. A length of -1 refuses every position, since position is at least 0.
    if (position < Audio_SoundLength(id)) sound->trackPosition = position;
}

void Audio_SoundLoop(int32_t id, bool loop)
{
    if (!IsVoiceId(id)) return;
    CNoise* v = Audio_FindVoice(id);
    if (!Open(v)) return;
    const cAudio_Sound* sound = Audio_GetSound(v->soundId);
    // CNoise::Configure() never loops a queue's voice, and the flag must not be turned on
    // afterwards either.
    if (!sound || sound->isPlayQueue) return;
    v->loop = loop;
    if (sound->UsesStreamer()) COggAudio::SetVoiceLoop(v->sourceIndex, loop);
    else alSourcei(Source(v), AL_LOOPING, loop ? 1 : 0);
}

bool Audio_SoundGetLoop(int32_t id)
{
    if (!IsVoiceId(id)) return false;
    const CNoise* v = Audio_FindVoice(id);
    return Open(v) && v->loop;
}

// A voice id changes that play alone. A sound id stores the point on the sound, where
// CNoise::Configure() picks it up for later plays, and also passes it to the voices now playing
// the sound.
void Audio_SoundLoopStart(int32_t id, double seconds)
{
    if (IsVoiceId(id)) {
        CNoise* v = Audio_FindVoice(id);
        const cAudio_Sound* sound = v ? Audio_GetSound(v->soundId) : nullptr;
        if (sound && !sound->isPlayQueue) VoiceLoopStart(v, seconds);
        return;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    if (!sound || sound->isPlayQueue) return;
    // The length serves as the limit when no loop end is set, so it must be read before the line
    // below uses it.
    if (sound->lengthSeconds <= 0.0f) Audio_SoundLength(id);
    const double end = sound->loopEnd > 0.0 ? sound->loopEnd : double(sound->lengthSeconds);
    sound->loopStart = std::min(std::max(seconds, 0.0), end);
    // Each voice limits the value again by its own loop end, so results can differ: with the
    // sound's end at 8 and a voice's end at 5, asking for 7 stores 7 on the sound and 5 on that
    // voice.
    for (CNoise* v : Audio_VoicePool())
        if (v->soundId == id) VoiceLoopStart(v, sound->loopStart);
}

void Audio_SoundLoopEnd(int32_t id, double seconds)
{
    if (IsVoiceId(id)) {
        CNoise* v = Audio_FindVoice(id);
        const cAudio_Sound* sound = v ? Audio_GetSound(v->soundId) : nullptr;
        if (sound && !sound->isPlayQueue) VoiceLoopEnd(v, seconds);
        return;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    if (!sound || sound->isPlayQueue) return;
    if (sound->lengthSeconds <= 0.0f) Audio_SoundLength(id);
    // Same rule as for a voice: an end above 0 is held at or after the loop start, while zero or
    // less stores 0 and clears it.
    const double low = seconds > 0.0 ? sound->loopStart : 0.0;
    sound->loopEnd = std::min(std::max(seconds, low), double(sound->lengthSeconds));
    for (CNoise* v : Audio_VoicePool())
        if (v->soundId == id) VoiceLoopEnd(v, sound->loopEnd);
}

// A voice that is stopping or has no source answers 0, the same as one with no loop start set.
double Audio_SoundGetLoopStart(int32_t id)
{
    if (IsVoiceId(id)) {
        const CNoise* v = Audio_FindVoice(id);
        return Open(v) ? v->loopStart : 0.0;
    }
    const cAudio_Sound* sound = Audio_GetSound(id);
    return sound ? sound->loopStart : 0.0;
}

double Audio_SoundGetLoopEnd(int32_t id)
{
    if (IsVoiceId(id)) {
        const CNoise* v = Audio_FindVoice(id);
        return Open(v) ? v->loopEnd : 0.0;
    }
    const cAudio_Sound* sound = Audio_GetSound(id);
    return sound ? sound->loopEnd : 0.0;
}

// A sound id exists when the sound does. A voice of a streamed sound exists as long as it can be
// found, while one of a buffer or queue must also have a source that is playing or paused.
bool Audio_Exists(int32_t id)
{
    if (Audio_NoAudio()) return false;
    if (!IsVoiceId(id)) return Audio_GetSound(id) != nullptr;
    const CNoise* v = Audio_FindVoice(id);
    if (!v) return false;
    const cAudio_Sound* sound = Audio_GetSound(v->soundId);
    if (!sound) return false;
    if (sound->UsesStreamer()) return true;
    int32_t state = 0;
    alGetSourcei(Source(v), AL_SOURCE_STATE, &state);
    return state == AL_PLAYING || state == AL_PAUSED;
}

// Gives a printable text for any id, never null, so callers can pass the result straight to a %s,
// as AudioPlayParams_Validate() does.
const char* Audio_GetName(int32_t id)
{
    if (!Audio_IsEnabled()) return "<undefined>";
    if (IsVoiceId(id)) {
        const CNoise* v = Audio_FindVoice(id);
        if (!v) return "<undefined>";
        id = v->soundId;
    }
    if (id >= 0 && id < Audio_SoundCount()) {
        const char* name = Audio_GetSoundName(id);
        return name ? name : "<undefined>";
    }
    return "<undefined>";
}

int32_t Audio_GetType(int32_t id)
{
    if (Audio_NoAudio()) return -1;
    const cAudio_Sound* sound = Audio_GetSound(id);
    if (!sound) return -1;
    // This tests streamed and not UsesStreamer(): a sound that the streamer decodes without being
    // marked as streamed answers 0.
    return sound->streamed ? 1 : 0;
}

// A voice answers with the group of its sound; an unknown id gives -1.
int32_t Audio_SoundGetAudioGroup(int32_t id)
{
    if (IsVoiceId(id)) {
        const CNoise* v = Audio_FindVoice(id);
        if (!v) return -1;
        id = v->soundId;
    }
    const cAudio_Sound* sound = Audio_GetSound(id);
    return sound ? sound->groupId : -1;
}
