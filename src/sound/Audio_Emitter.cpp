// The emitter table and its operations, the tick's emitter step, the
// listener and the falloff model.
#include "sound/Audio_Emitter.h"

#include <algorithm>

#include "ds/DS_Map.h"
#include "host/Console.h"
#include "host/Error.h"
#include "sound/Audio_Bus.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Sound.h"
#include "sound/Audio_Voice.h"
#include "sound/VXOpenAL.h"

namespace {

// Holds sound emitters in an index table and passes their settings to OpenAL. Falloff, gain, pitch
// and listener mask are stored on the emitter and sent at once to its live voices, while position
// and velocity wait for Audio_UpdateEmitters, which also drops voices that have ended. Freed
// emitters stay in the table as inactive entries for the next creation to reuse, with a serial to
// tell the uses apart. The single listener collects changes behind a flag until its Update sends
// them, except for gain, which goes out immediately.
int32_t g_falloffModel = 0;
// Copied into an emitter when it is built or reset; changing it later leaves existing emitters as
// they are.
uint32_t g_defaultListenerMask = 1;
uint32_t g_lastEmitterSerial = 0;
std::unique_ptr<CListener> g_listener;

bool AudioOn() { return !Audio_NoAudio() && Audio_IsEnabled(); }

// A voice the emitter's changes reach at once.
bool Live(const CNoise* v) { return v && v->active && v->stopCountdown == 0 && v->sourceIndex >= 0; }

template <class Fn>
void ForLiveVoices(CEmitter* e, Fn fn)
{
    // The length is read again after each entry: a change may end a voice.
    for (size_t j = 0; j < e->voices.size(); ++j)
        if (Live(e->voices[j])) fn(e->voices[j]);
}

// The emitter for an operation that reports a missing one.
CEmitter* Find(int32_t index)
{
    // An empty slot and an inactive emitter are reported alike. Callers still test for null, as
    // nothing is returned after the error.
    CEmitter* e = Audio_GetEmitter(index);
    if (e && e->active) return e;
    Error_Raise("Audio emitter with index %d does not exist!\n", index);
    return nullptr;
}

}  // namespace

CEmitter::CEmitter() : listenerMask(g_defaultListenerMask) {}

void CEmitter::AddVoice(CNoise* voice)
{
    // Reusing empty entries and those of ended voices keeps the list from growing with each sound
    // played.
    for (CNoise*& entry : voices) {
        if (!entry || !entry->active) {
            entry = voice;
            return;
        }
    }
    voices.push_back(voice);
}

void CEmitter::RemoveVoice(CNoise* voice)
{
    for (CNoise*& entry : voices) {
        if (entry == voice) {
            // The entry is emptied, not erased, so loops that walk the list by index while voices
            // end keep their place.
            entry = nullptr;
            voice->emitter = nullptr;
            return;
        }
    }
}

void CEmitter::Reset()
{
    // The emitter is left inactive and its serial untouched; Audio_CreateEmitter sets both
    // afterwards.
    active = false;
    std::fill(position, position + 3, 0.0f);
    std::fill(velocity, velocity + 3, 0.0f);
    falloffRef = 100.0f;
    falloffMax = 100000.0f;
    falloffFactor = 1.0f;
    gain = 1.0f;
    pitch = 1.0f;
    listenerMask = g_defaultListenerMask;
    voices.clear();
    if (AudioBusManager* m = Audio_BusManager()) m->ResetEmitterBus(this);
}

void CEmitter::SetBus(AudioBus* b)
{
    // The bus is stored even when no voice is playing. The loop below is wider than Live: a voice
    // with a running stopCountdown is rerouted too, as long as it has a source.
    bus.store(b, std::memory_order_relaxed);
    for (CNoise* v : voices)
        if (v && v->sourceIndex >= 0) alSourceSetBus(Audio_SourceName(v), b);
}

std::vector<std::unique_ptr<CEmitter>>& Audio_Emitters()
{
    // Entries are held by pointer, so growing the table moves the pointers and a CEmitter*
    // obtained earlier stays valid.
    static std::vector<std::unique_ptr<CEmitter>> table;
    return table;
}

CEmitter* Audio_GetEmitter(int32_t index)
{
    auto& table = Audio_Emitters();
    // A valid index can still give null or an inactive emitter, so callers check both.
    if (index < 0 || size_t(index) >= table.size()) return nullptr;
    return table[size_t(index)].get();
}

int32_t Audio_GetFalloffDistanceModel()
{
    if (g_falloffModel == 0) return 0;
    // Models map straight onto the OpenAL numbers: 3 becomes 0xD003. Audio_SetFalloffModel uses
    // the same sum.
    if (g_falloffModel >= 1 && g_falloffModel <= 8) return 0xD000 + g_falloffModel;
    DebugConsole.Output("Audio falloff is an unknown model\n");
    return -1;
}

int32_t Audio_GetFalloffModel() { return g_falloffModel; }

void Audio_SetFalloffModel(int32_t model)
{
    if (Audio_NoAudio()) return;
    g_falloffModel = model;
    if (model == 0) alDistanceModel(AL_NONE);
    else if (model >= 1 && model <= 8) alDistanceModel(0xD000 + model);
    else DebugConsole.Output("Attempting to set audio falloff to unknown model\n");
}

// --- Emitter operations.

int32_t Audio_CreateEmitter()
{
    if (!Audio_IsEnabled()) return -1;
    auto& table = Audio_Emitters();
    // The first entry that is empty or holds an inactive emitter.
    size_t slot = 0;
    while (slot < table.size() && table[slot] && table[slot]->active) ++slot;
    // Growth is by eight empty entries, and slot then names the first of them: a full table of 8
    // becomes 16 and slot is 8.
    if (slot == table.size()) table.resize(table.size() + 8);
    if (table[slot]) {
        // Clears what the previous use left behind, including its voice list and bus.
        table[slot]->Reset();
    } else {
        table[slot] = std::make_unique<CEmitter>();
        if (AudioBusManager* m = Audio_BusManager()) m->ResetEmitterBus(table[slot].get());
    }
    table[slot]->active = true;
    // 0 stays "none" when the count wraps.
    if (++g_lastEmitterSerial == 0) ++g_lastEmitterSerial;
    // Each creation gets a new serial, so a caller that kept index and serial can tell when the
    // slot has been given to another emitter.
    table[slot]->serial = g_lastEmitterSerial;
    return int32_t(slot);
}

void Audio_FreeEmitter(int32_t index)
{
    if (!Audio_IsEnabled()) return;
    CEmitter* e = Find(index);
    if (!e) return;
    // Voices are stopped while the emitter is still active and listed; the object itself is kept
    // for reuse.
    ForLiveVoices(e, [](CNoise* v) { Audio_StopSound(v->voiceId); });
    if (AudioBusManager* m = Audio_BusManager()) m->ResetEmitterBus(e);
    e->active = false;
}

bool Audio_EmitterExists(int32_t index)
{
    // Looks the emitter up without Find, so asking about a missing index raises no error.
    if (Audio_NoAudio()) return false;
    const CEmitter* e = Audio_GetEmitter(index);
    return e && e->active;
}

uint32_t Audio_EmitterSerial(int32_t index)
{
    // 0 means there is no such emitter, which is why the creation counter skips that value.
    return Audio_EmitterExists(index) ? Audio_GetEmitter(index)->serial : 0;
}

CEmitter* Audio_FindEmitter(int32_t index) { return Find(index); }

void Audio_GetEmitterPosition(int32_t index, float* out)
{
    // Zeroed before any check, so the caller gets a defined position when audio is off or the
    // emitter is missing.
    std::fill(out, out + 3, 0.0f);
    if (!AudioOn()) return;
    if (const CEmitter* e = Find(index)) std::copy(e->position, e->position + 3, out);
}

void Audio_GetEmitterVelocity(int32_t index, float* out)
{
    std::fill(out, out + 3, 0.0f);
    if (!AudioOn()) return;
    if (const CEmitter* e = Find(index)) std::copy(e->velocity, e->velocity + 3, out);
}

float Audio_GetEmitterGain(int32_t index)
{
    // With audio off the getters return a fixed value before the lookup, so a bad index raises
    // nothing in that state.
    if (!AudioOn()) return 0.0f;
    const CEmitter* e = Find(index);
    return e ? e->gain : 0.0f;
}

float Audio_GetEmitterPitch(int32_t index)
{
    if (!AudioOn()) return 1.0f;
    const CEmitter* e = Find(index);
    return e ? e->pitch : 1.0f;
}

uint32_t Audio_GetEmitterListenerMask(int32_t index)
{
    if (!AudioOn()) return 1;
    const CEmitter* e = Find(index);
    return e ? e->listenerMask : 1u;
}

AudioBus* Audio_GetEmitterBus(int32_t index)
{
    const CEmitter* e = Find(index);
    return e ? e->bus.load(std::memory_order_relaxed) : nullptr;
}

void Audio_SetEmitterPosition(int32_t index, float x, float y, float z)
{
    if (!AudioOn()) return;
    // Only stored: the tick's emitter step moves the voices.
    if (CEmitter* e = Find(index)) {
        e->position[0] = x;
        e->position[1] = y;
        e->position[2] = z;
    }
}

void Audio_SetEmitterVelocity(int32_t index, float x, float y, float z)
{
    if (!AudioOn()) return;
    if (CEmitter* e = Find(index)) {
        // Stored here and sent together with the position by the emitter step.
        e->velocity[0] = x;
        e->velocity[1] = y;
        e->velocity[2] = z;
    }
}

void Audio_SetEmitterFalloff(int32_t index, float ref, float max, float factor)
{
    if (!AudioOn()) return;
    CEmitter* e = Find(index);
    if (!e) return;
    e->falloffRef = ref;
    e->falloffMax = max;
    e->falloffFactor = factor;
    // Values already given to a source do not follow the emitter by themselves, so each live voice
    // gets all three again.
    ForLiveVoices(e, [&](CNoise* v) {
        const uint32_t s = Audio_SourceName(v);
        alSourcef(s, AL_REFERENCE_DISTANCE, ref);
        alSourcef(s, AL_MAX_DISTANCE, max);
        alSourcef(s, AL_ROLLOFF_FACTOR, factor);
    });
}

void Audio_SetEmitterGain(int32_t index, float gain)
{
    if (!AudioOn()) return;
    CEmitter* e = Find(index);
    if (!e) return;
    // Negative values become 0, and so does NaN, because the comparison fails for it.
    e->gain = gain > 0.0f ? gain : 0.0f;
    // Sends the voice's effective gain, not the raw argument, and does so after the new value is
    // stored.
    ForLiveVoices(e, [](CNoise* v) { alSourcef(Audio_SourceName(v), AL_GAIN, v->GetEffectiveGain()); });
}

void Audio_SetEmitterPitch(int32_t index, double pitch)
{
    // A negative pitch is ignored and the former one stays; 0 is accepted.
    if (!AudioOn() || pitch < 0.0) return;
    CEmitter* e = Find(index);
    if (!e) return;
    e->pitch = float(pitch);
    ForLiveVoices(e, [](CNoise* v) { alSourcef(Audio_SourceName(v), AL_PITCH, v->GetEffectivePitch()); });
}

void Audio_SetEmitterListenerMask(int32_t index, uint32_t mask)
{
    if (!AudioOn()) return;
    CEmitter* e = Find(index);
    if (!e) return;
    e->listenerMask = mask;
    ForLiveVoices(e, [mask](CNoise* v) {
        // The voice carries its own copy of the mask, which has to change along with the source.
        v->listenerMask = mask;
        alSourceSetListenerMask(Audio_SourceName(v), v->listenerMask);
    });
}

void Audio_SetEmitterBus(int32_t index, AudioBus* bus)
{
    AudioBusManager* m = Audio_BusManager();
    // Without a bus manager the call ends before the lookup, so a missing emitter is not reported
    // then.
    if (!m) return;
    CEmitter* e = Find(index);
    if (!e) return;
    m->SetEmitterBus(e, bus);
}

void Audio_UpdateEmitters()
{
    auto& table = Audio_Emitters();
    for (size_t i = 0; i < table.size(); ++i) {
        CEmitter* e = table[i].get();
        if (!e || !e->active) continue;
        // The count is taken once, so voices appended during the pass wait for the next one; the
        // second test in the loop guards against a list that has become shorter.
        const size_t n = e->voices.size();
        for (size_t j = 0; j < n && j < e->voices.size(); ++j) {
            CNoise* v = e->voices[j];
            if (!v) continue;
            // A voice also counts as finished when its sound can no longer be found.
            const cAudio_Sound* sound = v->active ? Audio_GetSound(v->soundId) : nullptr;
            bool finished = !v->active || !sound;
            const uint32_t source = Audio_SourceName(v);
            // Streamed sounds are not judged by source state: an OpenAL source stops when its
            // queue runs dry, which need not be the end of the sound.
            if (!finished && !sound->UsesStreamer()) {
                int32_t state = 0;
                alGetSourcei(source, AL_SOURCE_STATE, &state);
                // Paused voices are kept, so they go on following the emitter and can resume in
                // the right place.
                finished = state != AL_PLAYING && state != AL_PAUSED;
            }
            // Both links are cut, voice to emitter and emitter to voice, and the emptied entry is
            // free for AddVoice.
            if (finished) {
                v->active = false;
                v->hardStopped = false;
                v->stopCountdown = 0;
                v->emitter = nullptr;
                e->voices[j] = nullptr;
                continue;
            }
            alSource3f(source, AL_POSITION, e->position[0], e->position[1], e->position[2]);
            alSource3f(source, AL_VELOCITY, e->velocity[0], e->velocity[1], e->velocity[2]);
            // alGetError also clears the error, so one failure is not reported again for the next
            // voice.
            if (const int32_t err = alGetError()) DebugConsole.Output("Error updating audio emitter %d\n", err);
        }
    }
}

// Destroys the emitters themselves, so pointers taken from the table are invalid afterwards.
void Audio_ClearEmitters() { Audio_Emitters().clear(); }

// --- The listener.

void CListener::SetGain(float g)
{
    gain = g;
    // Sent directly, since Update does not include the gain.
    alListenerf(AL_GAIN, g);
}

void CListener::Update()
{
    // Without a current context nothing is sent and changed stays set, so the data is still
    // pending for a later call.
    if (!alcGetCurrentContext()) return;
    alListener3f(AL_POSITION, position[0], position[1], position[2]);
    // Checked after each upload, so the log names the property that failed.
    if (const int32_t err = alGetError()) DebugConsole.Output("Error setting listener position %d\n", err);
    alListener3f(AL_VELOCITY, velocity[0], velocity[1], velocity[2]);
    if (const int32_t err = alGetError()) DebugConsole.Output("Error setting listener velocity %d\n", err);
    alListenerfv(AL_ORIENTATION, orientation);
    if (const int32_t err = alGetError()) DebugConsole.Output("Error setting listener orientation %d\n", err);
    changed = false;
}

CListener* Audio_Listener() { return g_listener.get(); }

void Audio_CreateListener()
{
    // A repeated call keeps the existing listener with its gain and velocity, and resets position
    // and orientation alone.
    if (!g_listener) g_listener = std::make_unique<CListener>();
    std::fill(g_listener->position, g_listener->position + 3, 0.0f);
    // Two vectors in one array: looking along +z, then up along +y.
    const float orientation[6] = {0, 0, 1, 0, 1, 0};
    std::copy(orientation, orientation + 6, g_listener->orientation);
    g_listener->changed = true;
}

void Audio_DestroyListener() { g_listener.reset(); }

int32_t Audio_GetListenerCount() { return 1; }

int32_t Audio_GetListenerInfo(int32_t index)
{
    if (index != 0) return -1;
    // Each entry is a key, a number and a string, and the leading 3 counts entries. For index 0
    // the mask is 1 << 0 = 1.
    return CreateDsMap(3, "name", 0.0, "default", "mask", double(1u << index), nullptr, "index", double(index),
                       nullptr);
}

int32_t Audio_GetListenerData(int32_t index)
{
    const CListener* l = g_listener.get();
    if (index != 0 || !l) return -1;
    const float* o = l->orientation;
    // The count of 12 must match the triples that follow: position, velocity, look-at and up, with
    // three values each.
    return CreateDsMap(12, "x", double(l->position[0]), nullptr, "y", double(l->position[1]), nullptr, "z",
                       double(l->position[2]), nullptr, "vx", double(l->velocity[0]), nullptr, "vy",
                       double(l->velocity[1]), nullptr, "vz", double(l->velocity[2]), nullptr, "lookat_x",
                       double(o[0]), nullptr, "lookat_y", double(o[1]), nullptr, "lookat_z", double(o[2]), nullptr,
                       "up_x", double(o[3]), nullptr, "up_y", double(o[4]), nullptr, "up_z", double(o[5]), nullptr);
}

void Audio_SetListenerPosition(int32_t index, float x, float y, float z)
{
    if (index != 0 || !g_listener) return;
    g_listener->position[0] = x;
    g_listener->position[1] = y;
    g_listener->position[2] = z;
    // No OpenAL call is made here; several changes between two updates go out as one upload.
    g_listener->changed = true;
}

void Audio_SetListenerVelocity(int32_t index, float x, float y, float z)
{
    if (index != 0 || !g_listener) return;
    g_listener->velocity[0] = x;
    g_listener->velocity[1] = y;
    g_listener->velocity[2] = z;
    g_listener->changed = true;
}

void Audio_SetListenerOrientation(int32_t index, const float* six)
{
    if (index != 0 || !g_listener) return;
    // Expects six readable floats, look-at first and up second, the order Audio_GetListenerData
    // reports.
    std::copy(six, six + 6, g_listener->orientation);
    g_listener->changed = true;
}

uint32_t Audio_GetListenerMask() { return g_defaultListenerMask; }

void Audio_SetListenerMask(uint32_t mask) { g_defaultListenerMask = mask; }

float Audio_GetMasterGain(int32_t index)
{
    if (index != 0 || !g_listener) return 0.0f;
    return g_listener->gain;
}

void Audio_SetMasterGain(int32_t index, float gain)
{
    if (!AudioOn()) return;
    // Written as a negated test so that NaN is turned into 0 along with negative values.
    if (!(gain >= 0.0f)) gain = 0.0f;
    if (index == 0 && g_listener) g_listener->SetGain(gain);
}
