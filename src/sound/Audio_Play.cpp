// Building, validating and playing requests; configuring a voice and its
// source; starting a sound.
#include "sound/Audio_Play.h"

#include <cmath>
#include <string>

#include "file/LoadSave.h"
#include "host/Console.h"
#include "script/Object_Semantics.h"
#include "script/RValue.h"
#include "script/VXObjectBase.h"
#include "sound/Audio_Emitter.h"
#include "sound/Audio_EndOfPlayback.h"
#include "sound/Audio_Group.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Ogg.h"
#include "sound/Audio_Properties.h"
#include "sound/Audio_Sound.h"
#include "sound/Audio_Voice.h"
#include "sound/VXOpenAL.h"

namespace {

// A member of a parameter struct, when it holds a number the request can
// use (a real, a 32-bit integer or a boolean); any other kind, or none,
// leaves the field as it is.
class Member {
public:
    Member(VXObjectBase* object, const char* name)
    {
        // The value starts as undefined, so when the lookup writes nothing, IsNumber() is false
        // and Object() is null, and the request keeps its default.
        m_value = RValue_Undefined();
        JS_GetOwnPropertyHook(object, &m_value, name);
    }
    // Object() hands out a plain pointer taken from m_value, so use it only while this Member
    // still lives.
    ~Member() { RValue_ReleaseRefs(&m_value); }
    // Two copies would both release the same value.
    Member(const Member&) = delete;
    Member& operator=(const Member&) = delete;

    bool IsNumber() const
    {
        const uint32_t k = m_value.Kind();
        return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_BOOL;
    }
    VXObjectBase* Object() const { return m_value.Kind() == VALUE_OBJECT ? m_value.obj : nullptr; }

    void ReadInt(int32_t* field) const
    {
        if (!IsNumber()) return;
        if (m_value.Kind() == VALUE_INT32) {
            *field = m_value.v32;
            return;
        }
        // Reals and booleans are both read from val. The fraction is cut toward zero: 3.9 gives 3
        // and -3.9 gives -3. NaN fails both comparisons, so like a value out of range it becomes
        // INT32_MIN.
        const double d = std::trunc(m_value.val);
        *field = d >= -2147483648.0 && d <= 2147483647.0 ? int32_t(d) : INT32_MIN;
    }
    void ReadFloat(float* field) const
    {
        if (!IsNumber()) return;
        *field = m_value.Kind() == VALUE_INT32 ? float(m_value.v32) : float(m_value.val);
    }
    void ReadBool(bool* field) const
    {
        if (!IsNumber()) return;
        // NaN is not 0, so it counts as true.
        *field = m_value.Kind() == VALUE_INT32 ? m_value.v32 != 0 : !(m_value.val == 0.0);
    }
    void ReadMask(uint32_t* field) const
    {
        if (!IsNumber()) return;
        if (m_value.Kind() == VALUE_INT32) {
            *field = uint32_t(m_value.v32);
            return;
        }
        // Going through 64 bits keeps masks that do not fit a signed 32-bit integer: 2147483648.0
        // keeps bit 31, -1.0 sets all 32 bits and 4294967297.0 wraps to 1. NaN and infinities
        // become INT64_MIN, whose low 32 bits are 0.
        const double d = m_value.val;
        // The low 32 bits of the 64-bit truncation; out of range gives the
        // conversion's own answer, as for any oversized count.
        const int64_t wide = std::isfinite(d) && std::fabs(d) < 9.2e18 ? int64_t(d) : INT64_MIN;
        *field = uint32_t(uint64_t(wide));
    }

private:
    RValue m_value;
};

// Above 0, else 0 (NaN too).
float NotBelowZero(float v) { return v > 0.0f ? v : 0.0f; }

}  // namespace

AudioPlayPosition AudioPlayPosition_Init(float x, float y, float z, float falloffRef, float falloffMax,
                                         float falloffFactor)
{
    return AudioPlayPosition{x, y, z, falloffRef, falloffMax, falloffFactor};
}

// Fills the part that the three Init functions share. It looks up the sound and emitter once, so
// validation and the play work on the same pointers; either may be null here, and
// AudioPlayParams_Validate() must run before they are used. A request with an emitter takes over
// that emitter's listener mask, any other gets mask 1.
void AudioPlayParams_SetCommon(AudioPlayParams& request, int32_t soundId, int32_t emitterIndex, double priority,
                               bool loop)
{
    request.soundId = soundId;
    request.sound = Audio_GetSound(soundId);
    request.emitterIndex = emitterIndex;
    request.emitter = Audio_GetEmitter(emitterIndex);
    request.loop = loop;
    request.gain = 1.0f;
    request.offset = -1.0f;
    request.pitch = 1.0f;
    request.priority = float(priority);
    request.listenerMask = request.emitter ? request.emitter->listenerMask : 1u;
}

void AudioPlayParams_Init(AudioPlayParams& request, int32_t soundId, double priority, bool loop)
{
    request = AudioPlayParams{};
    request.kind = AUDIOPLAY_PLAIN;
    AudioPlayParams_SetCommon(request, soundId, -1, priority, loop);
}

void AudioPlayParams_InitAt(AudioPlayParams& request, int32_t soundId, bool loop, double priority,
                            const AudioPlayPosition& position)
{
    // The full reset comes first because SetCommon leaves kind, position and falloff alone;
    // without it a reused request would carry over those of its last play.
    request = AudioPlayParams{};
    request.kind = AUDIOPLAY_AT;
    request.x = position.x;
    request.y = position.y;
    request.z = position.z;
    request.falloffRef = position.falloffRef;
    request.falloffMax = position.falloffMax;
    request.falloffFactor = position.falloffFactor;
    AudioPlayParams_SetCommon(request, soundId, -1, priority, loop);
}

void AudioPlayParams_InitOnEmitter(AudioPlayParams& request, int32_t emitterIndex, int32_t soundId, bool loop,
                                   double priority)
{
    request = AudioPlayParams{};
    request.kind = AUDIOPLAY_ON_EMITTER;
    AudioPlayParams_SetCommon(request, soundId, emitterIndex, priority, loop);
}

// Each member that is absent or not a number leaves the default in place, so a struct needs to
// name only what differs. Ids are turned into pointers here without a check; a bad one is refused
// later by AudioPlayParams_Validate().
void AudioPlayParams_FromStruct(AudioPlayParams& request, VXObjectBase* params)
{
    request = AudioPlayParams{};
    if (!params) return;
    Member(params, "sound").ReadInt(&request.soundId);
    request.sound = Audio_GetSound(request.soundId);
    Member(params, "emitter").ReadInt(&request.emitterIndex);
    // An emitter wins over a position: when both are given, the position member is not even looked
    // up. Any index but -1 counts as an emitter, so a wrong one ends in a refused request, not in
    // a plain play.
    if (request.emitterIndex != -1) {
        request.kind = AUDIOPLAY_ON_EMITTER;
        request.emitter = Audio_GetEmitter(request.emitterIndex);
    } else {
        // This one is a named local, unlike the one-line reads around it, because its object must
        // stay held while x, y, z and the falloff are read from it.
        const Member position(params, "position");
        if (VXObjectBase* at = position.Object()) {
            request.kind = AUDIOPLAY_AT;
            Member(at, "x").ReadFloat(&request.x);
            Member(at, "y").ReadFloat(&request.y);
            Member(at, "z").ReadFloat(&request.z);
            Member(at, "falloff_ref").ReadFloat(&request.falloffRef);
            Member(at, "falloff_max").ReadFloat(&request.falloffMax);
            Member(at, "falloff_factor").ReadFloat(&request.falloffFactor);
        }
    }
    Member(params, "priority").ReadFloat(&request.priority);
    Member(params, "loop").ReadBool(&request.loop);
    Member(params, "gain").ReadFloat(&request.gain);
    request.gain = NotBelowZero(request.gain);
    Member(params, "offset").ReadFloat(&request.offset);
    // -1 is the default for "no offset given" and has to pass unchanged. Any other value below 0,
    // and NaN, becomes 0: -0.5 starts at 0.
    if (request.offset != -1.0f) request.offset = NotBelowZero(request.offset);
    Member(params, "pitch").ReadFloat(&request.pitch);
    request.pitch = NotBelowZero(request.pitch);
    Member(params, "listener_mask").ReadMask(&request.listenerMask);
}

// The order matters: the sound must be known before its groupId is read, and the emitter before
// its active flag. With audio absent or disabled the request is refused without a message; every
// other refusal prints its reason.
bool AudioPlayParams_Validate(const AudioPlayParams& request)
{
    if (Audio_NoAudio() || !Audio_IsEnabled()) return true;
    if (!request.sound) {
        DebugConsole.Output("Error: No sound found for asset index %d\n", request.soundId);
        return true;
    }
    if (!AudioGroup::IsLoaded(request.sound->groupId)) {
        DebugConsole.Output("Error: Audio group for %s (%d) is not loaded\n", Audio_GetName(request.soundId),
                            request.sound->groupId);
        return true;
    }
    if (request.kind == AUDIOPLAY_ON_EMITTER) {
        if (!request.emitter) {
            DebugConsole.Output("Error: No emitter found for index %d\n", request.emitterIndex);
            return true;
        }
        if (!request.emitter->active) {
            DebugConsole.Output("Error: Emitter %d is inactive\n", request.emitterIndex);
            return true;
        }
    }
    return false;
}

// Validation comes first, so a refused request takes no voice and request.sound is not null from
// here on. The voice is then configured in full before the sound starts, since the start reads its
// listener mask and emitter.
int32_t AudioPlayParams_Play(const AudioPlayParams& request)
{
    if (AudioPlayParams_Validate(request)) return -1;
    CNoise* voice = Audio_AllocateVoice(request.soundId, request.priority);
    if (!voice) return -1;
    // The checks on both sides of the start tell an error left by earlier calls from one that this
    // play caused.
    Audio_CheckALError("Before playing sound");
    voice->Configure(request);
    if (!request.sound->Play(voice)) return -1;
    Audio_CheckALError("After playing sound");
    // Other sounds are put under watch only after a successful start, with the source, voice id
    // and sound id of this play. Play queues are left out.
    if (!Audio_IsPlayQueueId(request.soundId))
        EndOfPlaybackManager::Watch(voice->sourceIndex, voice->voiceId, request.soundId);
    return voice->voiceId;
}

// Copies into the voice what must outlive the request, then sets up the source. ApplyToSource()
// has to come last: it uses the voice's listener mask, loop points and start offset, besides its
// effective gain and pitch. The old emitter must be left before the pointer is overwritten, or it
// would go on listing this voice.
void CNoise::Configure(const AudioPlayParams& request)
{
    // A reused voice may still carry a countdown from its last stop; while that is above 0, the
    // loop and gain setters in Audio_Properties.cpp treat the voice as stopping and skip it.
    stopCountdown = 0;
    Audio_GiveVoiceId(this);
    soundId = request.soundId;
    priority = request.priority;
    const cAudio_Sound* sound = request.sound;
    // A play queue never loops, whatever the request says.
    loop = sound && sound->isPlayQueue ? false : request.loop;
    // Zero milliseconds: the gain applies at once, with no ramp from the gain of the voice's last
    // play.
    gain.Set(request.gain, 0);
    offset = request.offset;
    pitch = request.pitch;
    listenerMask = request.listenerMask;
    // A stream's voice taken over before the streamer freed it is still on
    // the emitter of its last play.
    if (emitter) emitter->RemoveVoice(this);
    emitter = request.kind == AUDIOPLAY_ON_EMITTER ? request.emitter : nullptr;
    loopStart = sound ? sound->loopStart : 0.0;
    loopEnd = sound ? sound->loopEnd : 0.0;
    if (request.kind == AUDIOPLAY_ON_EMITTER && emitter) emitter->AddVoice(this);
    ApplyToSource(request);
}

// Sets the source up for one of three cases: a streamed sound gets only its loop flag cleared, a
// buffer sound gets buffer, offset and loop, and a play queue gets neither, so its source keeps
// its buffers. Gain, pitch, bus and placement follow for all of them.
void CNoise::ApplyToSource(const AudioPlayParams& request)
{
    const uint32_t source = Audio_SourceName(this);
    const cAudio_Sound* sound = request.sound;
    if (sound && sound->UsesStreamer()) {
        // The streamer loops these itself.
        alSourcei(source, AL_LOOPING, 0);
    } else if (sound && !sound->isPlayQueue) {
        // The buffer must be attached before the offset is set, because OpenAL applies an offset
        // in seconds to the buffer the source holds. Without a buffer, 0 detaches the old one, and
        // cAudio_Sound::Play() then reports failure.
        alSourcei(source, AL_BUFFER, sound->alBuffer > 0 ? sound->alBuffer : 0);
        alSourcef(source, AL_SEC_OFFSET, GetStartOffset());
        alSourcei(source, AL_LOOPING, request.loop ? 1 : 0);
        alSourced(source, AL_SEC_LOOP_START, loopStart);
        alSourced(source, AL_SEC_LOOP_END, loopEnd);
    }
    alSourcef(source, AL_GAIN, GetEffectiveGain());
    alSourcef(source, AL_PITCH, GetEffectivePitch());
    alSourceSetBus(source, GetBus());
    // The mask a start of this source takes; a queue's voice is configured
    // here and started later.
    alcSetListenerMask(listenerMask);
    switch (request.kind) {
    case AUDIOPLAY_PLAIN:
        alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
        // A source keeps its settings between plays, so a plain sound must undo an earlier
        // placement. Relative to the listener at 0,0,0 it sits on the listener itself, with no
        // distance to fade over and no direction to pan to.
        alSourcei(source, AL_SOURCE_RELATIVE, 1);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        break;
    case AUDIOPLAY_AT:
        alSourcef(source, AL_MAX_DISTANCE, request.falloffMax);
        alSourcei(source, AL_SOURCE_RELATIVE, 0);
        alSource3f(source, AL_POSITION, request.x, request.y, request.z);
        // A position has no motion; zero clears the velocity that an earlier play on an emitter
        // may have left.
        alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        alSourcef(source, AL_REFERENCE_DISTANCE, request.falloffRef);
        alSourcef(source, AL_ROLLOFF_FACTOR, request.falloffFactor);
        alSourcei(source, AL_DISTANCE_MODEL, Audio_GetFalloffDistanceModel());
        break;
    case AUDIOPLAY_ON_EMITTER:
        if (const CEmitter* e = request.emitter) {
            alSourcef(source, AL_MAX_DISTANCE, e->falloffMax);
            alSourcei(source, AL_SOURCE_RELATIVE, 0);
            alSource3f(source, AL_POSITION, e->position[0], e->position[1], e->position[2]);
            alSource3f(source, AL_VELOCITY, e->velocity[0], e->velocity[1], e->velocity[2]);
            alSourcef(source, AL_REFERENCE_DISTANCE, e->falloffRef);
            alSourcef(source, AL_ROLLOFF_FACTOR, e->falloffFactor);
            alSourcei(source, AL_DISTANCE_MODEL, Audio_GetFalloffDistanceModel());
        }
        break;
    default:
        break;
    }
}

// Starts a configured voice in the way its sound needs and marks it active only on success. The
// queue test comes first, so a queue never reaches the streamer or the buffer branch.
bool cAudio_Sound::Play(CNoise* voice)
{
    if (Audio_NoAudio()) return false;
    bool started = false;
    const uint32_t source = Audio_SourceName(voice);
    if (isPlayQueue) {
        alSourcePlayWithMask(source, voice->listenerMask);
        started = true;
    } else if (UsesStreamer()) {
        // A streamed sound finds its file beside the game when it first
        // plays; until then it has no path.
        if (streamed && streamPath.empty()) {
            const std::string path = LoadSave_ReadPath(fileName.c_str());
            if (!path.empty() && LoadSave_FileExistsBundle(fileName.c_str())) streamPath = path;
        }
        // The streamer reports a failed start as -1.
        started = COggAudio::PlaySound(this, voice, -1) != -1;
    } else if (alBuffer > 0) {
        // The name game code reads for the id: a buffer sound has none.
        alBufferSetLabel(uint32_t(alBuffer), Audio_GetName(voice->soundId));
        // The mask and the start go in one hold of "ALC".
        alSourcePlayWithMask(source, voice->listenerMask);
        started = true;
    }
    if (started) {
        // Audio_SoundGetTrackPosition() answers 0 for a streamed voice while hardStopped is set,
        // so a new start must clear it.
        voice->hardStopped = false;
        voice->usesStreamer = UsesStreamer();
        voice->active = true;
    } else if (voice->emitter) {
        // Undoes the AddVoice() of Configure(), so the emitter does not keep a voice that never
        // started.
        voice->emitter->RemoveVoice(voice);
        voice->emitter = nullptr;
    }
    return started;
}
