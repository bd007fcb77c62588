// Buses: the script object AudioBus with its eight effect slots, its gain
// stage and its emitter list; the one bus manager with the main bus, the
// created buses and the mixer's mix buffer; the per-block bus processing.
//
// Locks: everything the mixer reads of a bus (the slots, the bus list, the
// emitter lists) is changed only under the audio lock (Audio_Lock), which
// the mixer holds for each block; "ALC" is taken inside it, never around
// it. The bus's bypass flag and its gain are single values the main thread
// writes without the lock (atomics); the mixer sees them from its next
// block on. A processor removed from a slot is released after the audio
// lock is let go, so that freeing a delay line never holds up the mixer.
#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "script/VXObjectBase.h"
#include "sound/Audio_Buffer.h"
#include "sound/Audio_Effect.h"

class AudioEffectStruct;
class CEmitter;

constexpr int32_t kObjectKindAudioBus = 26;
constexpr int32_t kObjectKindAudioEffect = 27;
constexpr int kBusSlots = 8;

struct EffectSlot {
    std::shared_ptr<AudioEffect> processor;
    AudioEffectStruct* effect = nullptr;  // kept alive by the bus's marking
};

class AudioBus final : public VXObjectBase {
public:
    AudioBus();
    ~AudioBus() override;

    bool MarkForGC(uint32_t* markBits, int32_t bitCount, bool force) override;
    void Destroy(bool keepMap) override;
    void DestroyOnGCThread(bool keepMap, GCDeferList* defer) override;
    // On the main thread, when the sweep finds the bus unreachable: it
    // leaves the bus list and its emitters and sources go to the main bus
    // before anything can read them again, so the destruction itself (on
    // the collector's thread) touches nothing but the bus.
    void BeforeDestroy() override;

    // Puts the struct (or none) into a slot, with a fresh processor made
    // from the struct's current parameters; nothing for an index past 7.
    void SetEffect(int index, AudioEffectStruct* effect);
    // Empties every slot holding the struct (its destruction); the released
    // processors are appended to `released` for the caller to drop after
    // the audio lock.
    void RemoveEffect(AudioEffectStruct* effect, std::vector<std::shared_ptr<AudioEffect>>& released);
    AudioEffectStruct* GetEffect(int index);
    AudioBuffer& GetBuffer() { return buffer; }

    std::atomic<bool> bypass{false};
    GainEffect gain;
    EffectSlot effects[kBusSlots];
    AudioBuffer buffer;
    std::vector<CEmitter*> emitters;  // not owned; changed under the audio lock
};

class AudioBusManager {
public:
    AudioBusManager();
    ~AudioBusManager();
    AudioBusManager(const AudioBusManager&) = delete;
    AudioBusManager& operator=(const AudioBusManager&) = delete;

    AudioBus* MainBus() { return m_main; }
    AudioBus* CreateBus();
    // The bus leaves the list; its emitters go to the main bus.
    void Unregister(AudioBus* bus);
    void SetEmitterBus(CEmitter* emitter, AudioBus* bus);
    void ResetEmitterBus(CEmitter* emitter);
    void RemoveEffectEverywhere(AudioEffectStruct* effect);
    AudioBuffer& GetMixBuffer() { return m_mix; }
    void PrepareBuffers(size_t sourceChannels, size_t outputChannels, size_t frames);
    void ProcessBuses(float* output, int channels, int frames);
    void ProcessBus(AudioBus* bus, float* output, int channels, int frames);
    bool IsCreatedBus(const AudioBus* bus) const;

private:
    AudioBus* m_main = nullptr;
    std::vector<AudioBus*> m_buses;  // created buses, not owned; null where freed
    AudioBuffer m_mix;
};

// The process's bus manager, none while audio is off.
AudioBusManager* Audio_BusManager();
void Audio_CreateBusManager();
void Audio_DestroyBusManager();

AudioBus* Audio_CreateBus();
// Indices of the active emitters on the bus, ascending.
std::vector<int32_t> Audio_GetBusEmitters(const AudioBus* bus);
void Audio_ClearBusEmitters(AudioBus* bus);
// The bus of a script value: an AudioBus object, else none.
AudioBus* Audio_BusFromValue(const RValue* value);
