// Emitters, the listener and the falloff model: placed points that voices
// sound from, the one point of hearing with the master gain, and the
// distance law positional voices are attenuated by.
//
// Everything here runs on the main thread; the bus link is atomic because
// the bus code reads it under the audio lock, which the mixer's thread also
// takes.
// An emitter's voice list does not own its voices and keeps its length
// when a voice leaves (the entry is emptied).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class AudioBus;
class CNoise;

class CEmitter {
public:
    CEmitter();
    // Puts the voice in the first entry that is empty or holds an inactive
    // voice, else appends it.
    void AddVoice(CNoise* voice);
    // Empties the voice's entry and clears its emitter link; nothing when
    // the voice is not listed.
    void RemoveVoice(CNoise* voice);
    // Every field back to its value after creation (inactive), the voice
    // list emptied, on the main bus.
    void Reset();
    // Stores the bus and points the sources of the voices at it.
    void SetBus(AudioBus* bus);

    bool active = true;
    float position[3] = {};
    float velocity[3] = {};
    float falloffRef = 100.0f;
    float falloffMax = 100000.0f;
    float falloffFactor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
    // Tells this emitter apart from every other made at the same index
    // (each creation takes a new one), for owners that keep an index past
    // a free they did not make.
    uint32_t serial = 0;
    std::atomic<AudioBus*> bus{nullptr};  // none: the main bus
    std::vector<CNoise*> voices;
};

// The emitter table, indexed by emitter index.
std::vector<std::unique_ptr<CEmitter>>& Audio_Emitters();
// The entry at index, none outside the table.
CEmitter* Audio_GetEmitter(int32_t index);
// The falloff model's distance-model value for a source (0xD000 + n).
int32_t Audio_GetFalloffDistanceModel();
int32_t Audio_GetFalloffModel();
void Audio_SetFalloffModel(int32_t model);

int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t index);
bool Audio_EmitterExists(int32_t index);
// The creation serial of the emitter at index while it exists, 0 when none
// does.
uint32_t Audio_EmitterSerial(int32_t index);
// The active emitter, or none with the runtime error for a missing one.
CEmitter* Audio_FindEmitter(int32_t index);
void Audio_GetEmitterPosition(int32_t index, float* out);
void Audio_GetEmitterVelocity(int32_t index, float* out);
float Audio_GetEmitterGain(int32_t index);
float Audio_GetEmitterPitch(int32_t index);
uint32_t Audio_GetEmitterListenerMask(int32_t index);
AudioBus* Audio_GetEmitterBus(int32_t index);
void Audio_SetEmitterPosition(int32_t index, float x, float y, float z);
void Audio_SetEmitterVelocity(int32_t index, float x, float y, float z);
void Audio_SetEmitterFalloff(int32_t index, float ref, float max, float factor);
void Audio_SetEmitterGain(int32_t index, float gain);
// The pitch is tested as given (a negative one changes nothing, not even
// -1e-300) and stored as a float.
void Audio_SetEmitterPitch(int32_t index, double pitch);
void Audio_SetEmitterListenerMask(int32_t index, uint32_t mask);
void Audio_SetEmitterBus(int32_t index, AudioBus* bus);
// The tick's emitter step: finished voices leave, the others follow their
// emitter's position and velocity.
void Audio_UpdateEmitters();
// Shutdown: the table is emptied.
void Audio_ClearEmitters();

// The listener (index 0 only).
struct CListener {
    float position[3] = {};
    float velocity[3] = {};
    float orientation[6] = {0, 0, 1, 0, 1, 0};  // look-at, then up
    float gain = 1.0f;
    bool changed = true;  // set by the setters, cleared by Update
    void SetGain(float g);
    void Update();
};
// None before Audio_Init and after shutdown.
CListener* Audio_Listener();
void Audio_CreateListener();
void Audio_DestroyListener();
int32_t Audio_GetListenerCount();
int32_t Audio_GetListenerInfo(int32_t index);
int32_t Audio_GetListenerData(int32_t index);
void Audio_SetListenerPosition(int32_t index, float x, float y, float z);
void Audio_SetListenerVelocity(int32_t index, float x, float y, float z);
void Audio_SetListenerOrientation(int32_t index, const float* six);
uint32_t Audio_GetListenerMask();
void Audio_SetListenerMask(uint32_t mask);
float Audio_GetMasterGain(int32_t index);
void Audio_SetMasterGain(int32_t index, float gain);
