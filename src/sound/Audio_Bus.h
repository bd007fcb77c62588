// Buses as the mixer needs them: the float sample buffer of a bus, the bus
// with its eight effect slots and its gain, and the one bus manager with
// the main bus and the mixer's mix buffer. The script side of buses (the
// AudioBus object, created buses, emitter bindings) builds on this.
//
// Everything here that the mixer reads is changed only under the audio lock
// (Audio_Lock), which the mixer holds for each block.
#pragma once
#include <atomic>
#include <cstddef>
#include <vector>

// One effect processor in a slot; it works in place on a bus's samples.
class AudioEffect {
public:
    virtual ~AudioEffect() = default;
    virtual void Process(float* samples, int channels, int frames) = 0;
};

class AudioBuffer {
public:
    AudioBuffer() = default;
    virtual ~AudioBuffer();
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    // Sizes the buffer (each count at least 1) and clears it; storage only
    // grows.
    virtual void Resize(size_t channels, size_t frames);
    float GetSample(size_t channel, size_t frame) const;
    void SetSample(size_t channel, size_t frame, float value);
    float* Data() { return m_data; }
    size_t Channels() const { return m_channels; }
    size_t Frames() const { return m_frames; }

private:
    float* m_data = nullptr;
    size_t m_capacityChannels = 0;
    size_t m_capacityFrames = 0;
    size_t m_channels = 0;
    size_t m_frames = 0;
};

struct EffectSlot {
    AudioEffect* processor = nullptr;
};

class AudioBus {
public:
    // Written by the main thread without the audio lock; the mixer sees a
    // change from its next block on.
    std::atomic<bool> bypass{false};
    std::atomic<float> gain{1.0f};
    EffectSlot effects[8];
    AudioBuffer buffer;
    // Emitters bound to the bus; a created bus without any is not processed.
    size_t emitterCount = 0;

    AudioBuffer& GetBuffer() { return buffer; }
};

class AudioBusManager {
public:
    AudioBusManager();
    ~AudioBusManager();
    AudioBusManager(const AudioBusManager&) = delete;
    AudioBusManager& operator=(const AudioBusManager&) = delete;

    AudioBus* MainBus() { return m_main; }
    AudioBuffer& GetMixBuffer() { return m_mix; }
    void PrepareBuffers(size_t sourceChannels, size_t outputChannels, size_t frames);
    void ProcessBuses(float* output, int channels, int frames);
    void ProcessBus(AudioBus* bus, float* output, int channels, int frames);

private:
    AudioBus* m_main = nullptr;
    std::vector<AudioBus*> m_buses;  // created buses, not owned; null where freed
    AudioBuffer m_mix;
};

// The process's bus manager, none while audio is off.
AudioBusManager* Audio_BusManager();
void Audio_CreateBusManager();
void Audio_DestroyBusManager();
