// A mixing layer on a test device of the test's format: no thread, the
// test drives ALC_MixData and ALC_UpdateSources itself.
#pragma once
#include <cmath>
#include <vector>

#include "sound/ALC_Internal.h"
#include "sound/ALC_Mix.h"
#include "sound/Audio_Bus.h"
#include "sound/VXOpenAL.h"

class TestDevice final : public ALCdevice_struct {
public:
    static inline int32_t s_format = AL_FORMAT_STEREO_FLOAT32;
    static inline int32_t s_frequency = 48000;
    void OpenOutput(const char*) override
    {
        format = s_format;
        frequency = s_frequency;
    }
};

struct TestLayer {
    explicit TestLayer(int32_t format = AL_FORMAT_STEREO_FLOAT32, int32_t frequency = 48000)
    {
        TestDevice::s_format = format;
        TestDevice::s_frequency = frequency;
        ALC_SetOutputDeviceFactory([]() -> ALCdevice_struct* { return new TestDevice; });
        ALC_Init(nullptr, nullptr);
        ALC_SetOutputDeviceFactory(nullptr);
        ctx = alcGetCurrentContext();
        device = ALCcontext_GetDevice(ctx);
        Audio_CreateBusManager();
        ALC_SetLastMixTime(0);
        ALC_SetTickTime(0);
        alGetError();
    }
    ~TestLayer()
    {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(ctx);
        alcCloseDevice(device);
        ALC_Shutdown();
        Audio_DestroyBusManager();
    }
    TestLayer(const TestLayer&) = delete;
    TestLayer& operator=(const TestLayer&) = delete;

    // One block as the device's thread runs it: mix, then update. The
    // last-mix time is put back so that no part-way start applies unless a
    // test asks for one.
    std::vector<float> Block(uint32_t frames)
    {
        std::vector<float> out(size_t(frames) * size_t(device->outputChannels), -99.0f);
        ALC_MixData(device, out.data(), frames);
        ALC_UpdateSources(device, frames);
        ALC_SetLastMixTime(0);
        return out;
    }

    ALCcontext* ctx = nullptr;
    ALCdevice_struct* device = nullptr;
};

inline uint32_t MakeSource()
{
    uint32_t s = 0;
    alGenSources(1, &s);
    return s;
}

inline uint32_t MakeBuffer(int32_t format, const void* data, size_t bytes, int32_t rate)
{
    uint32_t b = 0;
    alGenBuffers(1, &b);
    alBufferData(b, format, data, int32_t(bytes), rate);
    return b;
}

// A 1 kHz sine as 16-bit samples.
inline std::vector<int16_t> Sine16(int frames, int rate, float amplitude = 0.5f)
{
    std::vector<int16_t> v(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        v[size_t(i)] = int16_t(std::lround(amplitude * 32767.0 * std::sin(2 * M_PI * 1000.0 * i / rate)));
    return v;
}
