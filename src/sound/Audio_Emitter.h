// Emitters as far as voices need them: the values a play on an emitter
// takes (placement, falloff, gain, pitch, listener mask, bus) and each
// emitter's list of the voices that play on it. The list does not own its
// voices and keeps its length when a voice leaves (the entry is emptied).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class AudioBus;
class CNoise;

class CEmitter {
public:
    // Puts the voice in the first entry that is empty or holds an inactive
    // voice, else appends it.
    void AddVoice(CNoise* voice);
    // Empties the voice's entry and clears its emitter link; nothing when
    // the voice is not listed.
    void RemoveVoice(CNoise* voice);

    bool active = true;
    float position[3] = {};
    float velocity[3] = {};
    float falloffRef = 100.0f;
    float falloffMax = 100000.0f;
    float falloffFactor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
    AudioBus* bus = nullptr;  // none: the main bus
    std::vector<CNoise*> voices;
};

// The emitter table, indexed by emitter index.
std::vector<std::unique_ptr<CEmitter>>& Audio_Emitters();
// The entry at index, none outside the table.
CEmitter* Audio_GetEmitter(int32_t index);
// The falloff model's distance-model value for a source (0xD000 + n).
int32_t Audio_GetFalloffDistanceModel();
void Audio_SetFalloffModel(int32_t model);
