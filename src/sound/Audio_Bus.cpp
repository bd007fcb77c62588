// The bus buffers, the main bus and the per-block bus processing.
#include "sound/Audio_Bus.h"

#include <cstring>

#include "host/Memory_Manager.h"
#include "sound/Audio_Main.h"

AudioBuffer::~AudioBuffer() { MemoryManager::Free(m_data); }

void AudioBuffer::Resize(size_t channels, size_t frames)
{
    if (channels < 1) channels = 1;
    if (frames < 1) frames = 1;
    if (m_capacityChannels < channels || m_capacityFrames < frames) {
        MemoryManager::Free(m_data);
        m_data = static_cast<float*>(
            MemoryManager::Alloc(channels * frames * sizeof(float), __FILE__, __LINE__, true));
        m_capacityChannels = channels;
        m_capacityFrames = frames;
    }
    m_channels = channels;
    m_frames = frames;
    std::memset(m_data, 0, channels * frames * sizeof(float));
}

float AudioBuffer::GetSample(size_t channel, size_t frame) const
{
    if (channel >= m_channels || frame >= m_frames) return 0.0f;
    return m_data[frame * m_channels + channel];
}

void AudioBuffer::SetSample(size_t channel, size_t frame, float value)
{
    if (channel >= m_channels || frame >= m_frames) return;
    m_data[frame * m_channels + channel] = value;
}

AudioBusManager::AudioBusManager()
{
    Audio_Lock();
    m_main = new AudioBus;
    Audio_Unlock();
}

AudioBusManager::~AudioBusManager()
{
    Audio_Lock();
    delete m_main;
    m_main = nullptr;
    m_buses.clear();
    Audio_Unlock();
}

void AudioBusManager::PrepareBuffers(size_t sourceChannels, size_t outputChannels, size_t frames)
{
    m_mix.Resize(sourceChannels, frames);
    m_main->buffer.Resize(outputChannels, frames);
    for (AudioBus* bus : m_buses)
        if (bus) bus->buffer.Resize(outputChannels, frames);
}

namespace {

void RunChain(AudioBus* bus, int channels, int frames)
{
    float* samples = bus->buffer.Data();
    for (EffectSlot& slot : bus->effects)
        if (slot.processor) slot.processor->Process(samples, channels, frames);
    const float g = bus->gain.load(std::memory_order_relaxed);
    if (g != 1.0f) {
        const size_t n = size_t(channels) * size_t(frames);
        for (size_t i = 0; i < n; ++i) samples[i] *= g;
    }
}

void AddInto(float* dst, const float* src, size_t n)
{
    for (size_t i = 0; i < n; ++i) dst[i] += src[i];
}

}  // namespace

void AudioBusManager::ProcessBuses(float* output, int channels, int frames)
{
    const size_t n = size_t(channels) * size_t(frames);
    for (AudioBus* bus : m_buses) {
        if (!bus) continue;
        if (!bus->bypass.load(std::memory_order_relaxed) && bus->emitterCount > 0) RunChain(bus, channels, frames);
        AddInto(m_main->buffer.Data(), bus->buffer.Data(), n);
    }
    ProcessBus(m_main, output, channels, frames);
}

void AudioBusManager::ProcessBus(AudioBus* bus, float* output, int channels, int frames)
{
    if (!bus->bypass.load(std::memory_order_relaxed) && (bus == m_main || bus->emitterCount > 0))
        RunChain(bus, channels, frames);
    AddInto(output, bus->buffer.Data(), size_t(channels) * size_t(frames));
}

namespace {
std::atomic<AudioBusManager*> g_busManager{nullptr};
}

AudioBusManager* Audio_BusManager() { return g_busManager.load(std::memory_order_acquire); }

void Audio_CreateBusManager()
{
    if (!Audio_BusManager()) g_busManager.store(new AudioBusManager, std::memory_order_release);
}

void Audio_DestroyBusManager()
{
    // Cleared under the audio lock: a block either ran before with the
    // manager or runs after and skips.
    Audio_Lock();
    AudioBusManager* m = g_busManager.exchange(nullptr);
    Audio_Unlock();
    delete m;
}
