// The float sample buffer of a bus (and the storage of a delay line):
// interleaved, sample (channel c, frame f) at f × channels + c.
#pragma once
#include <cstddef>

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
    const float* Data() const { return m_data; }
    size_t Channels() const { return m_channels; }
    size_t Frames() const { return m_frames; }

private:
    float* m_data = nullptr;
    size_t m_capacityChannels = 0;
    size_t m_capacityFrames = 0;
    size_t m_channels = 0;
    size_t m_frames = 0;
};
