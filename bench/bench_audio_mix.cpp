// The mixer's block against a plain loop: 256 mono 16-bit sources into a
// 1024-frame stereo float block. The anchor sums the same 256 signals,
// already converted to float, with constant gains. A 1024-frame block at
// 48000 Hz lasts 21.33 ms; the "realtime" counter is the block's cost as a
// share of that.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "sound/Audio_Bus.h"
#include "sound/VXOpenAL.h"

namespace {

// Times how long one 1024-frame stereo block takes to mix from 256 looping sources, next to a bare
// summing loop over the same tones. Layer builds an OpenAL device, context and sources, and the
// two mixer benchmarks pull blocks from it by calling ALC_MixData themselves. They differ in the
// rate the buffers are tagged with and in whether the sources are placed around the listener.
// Report turns each benchmark's time per block into a share of kBlockSeconds.
constexpr int kSources = 256;
constexpr uint32_t kFrames = 1024;
constexpr uint32_t kBufferFrames = 1 << 16;
constexpr double kBlockSeconds = double(kFrames) / 48000.0;

std::vector<int16_t> Signal(int index)
{
    std::vector<int16_t> v(kBufferFrames);
    // Source 0 is a 200 Hz tone and source 255 a 1985 Hz tone, so no two sources carry the same
    // signal.
    const double f = 200.0 + 7.0 * index;
    for (uint32_t i = 0; i < kBufferFrames; ++i)
        v[i] = int16_t(std::lround(3000.0 * std::sin(2 * M_PI * f * i / 48000.0)));
    return v;
}

struct Layer {
    explicit Layer(int rate, bool spread)
    {
        // The factory is set only around ALC_Init, which must come first: the device is read from
        // the current context, and the AL calls below need that context.
        ALC_SetOutputDeviceFactory([]() -> ALCdevice_struct* {
            auto* d = new ALCdevice_struct;
            d->format = AL_FORMAT_STEREO_FLOAT32;
            return d;
        });
        ALC_Init(nullptr, nullptr);
        ALC_SetOutputDeviceFactory(nullptr);
        device = ALCcontext_GetDevice(alcGetCurrentContext());
        Audio_CreateBusManager();
        for (int s = 0; s < kSources; ++s) {
            signals.push_back(Signal(s));
            uint32_t b = 0, src = 0;
            alGenBuffers(1, &b);
            // The size is in bytes: 65536 frames of two bytes each. Signal always computes its
            // tone for 48000 Hz, so a tag of 44100 changes the playback speed, not the samples.
            alBufferData(b, AL_FORMAT_MONO16, signals.back().data(), int32_t(kBufferFrames * 2), rate);
            alGenSources(1, &src);
            alSourcei(src, AL_BUFFER, int32_t(b));
            alSourcei(src, AL_LOOPING, 1);
            if (spread) {
                // Places the sources evenly on a circle of radius 3: s = 0 lands at (0, 0, -3), s
                // = 64 at (3, 0, 0).
                const double a = 2 * M_PI * s / kSources;
                alSource3f(src, AL_POSITION, float(3 * std::sin(a)), 0.0f, float(-3 * std::cos(a)));
            }
            alSourcePlay(src);
        }
        out.resize(size_t(kFrames) * 2);
        ALC_MixData(device, out.data(), kFrames);  // the first block starts without ramps
    }
    ~Layer()
    {
        // The context is fetched before it is made non-current, since afterwards it could not be
        // looked up. It is destroyed before its device is closed.
        ALCcontext* ctx = alcGetCurrentContext();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(ctx);
        alcCloseDevice(device);
        ALC_Shutdown();
        Audio_DestroyBusManager();
    }
    ALCdevice_struct* device = nullptr;
    std::vector<std::vector<int16_t>> signals;
    std::vector<float> out;
};

void Report(benchmark::State& state)
{
    // The inverted rate gives seconds per iteration divided by kBlockSeconds: 2.133 ms per block
    // reads as 0.1.
    state.counters["realtime"] = benchmark::Counter(kBlockSeconds, benchmark::Counter::kIsIterationInvariantRate |
                                                                             benchmark::Counter::kInvert);
}

void BM_PlainSum(benchmark::State& state)
{
    std::vector<std::vector<float>> signals;
    std::vector<float> gl(kSources), gr(kSources);
    for (int s = 0; s < kSources; ++s) {
        const std::vector<int16_t> v = Signal(s);
        signals.emplace_back(v.begin(), v.begin() + kFrames);
        for (float& x : signals.back()) x /= 32768.0f;
        gl[size_t(s)] = 0.7f;
        gr[size_t(s)] = 0.6f;
    }
    std::vector<float> out(size_t(kFrames) * 2);
    for (auto _ : state) {
        // The loop below accumulates into out, so each block has to start from silence.
        std::fill(out.begin(), out.end(), 0.0f);
        for (int s = 0; s < kSources; ++s) {
            const float* x = signals[size_t(s)].data();
            const float l = gl[size_t(s)], r = gr[size_t(s)];
            for (uint32_t i = 0; i < kFrames; ++i) {
                out[i * 2] += l * x[i];
                out[i * 2 + 1] += r * x[i];
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Report(state);
}

void BM_MixEqualRates(benchmark::State& state)
{
    Layer layer(48000, false);
    for (auto _ : state) {
        ALC_MixData(layer.device, layer.out.data(), kFrames);
        benchmark::DoNotOptimize(layer.out.data());
    }
    Report(state);
}

void BM_MixResampledPanned(benchmark::State& state)
{
    Layer layer(44100, true);
    for (auto _ : state) {
        ALC_MixData(layer.device, layer.out.data(), kFrames);
        benchmark::DoNotOptimize(layer.out.data());
    }
    Report(state);
}

}  // namespace

BENCHMARK(BM_PlainSum);
BENCHMARK(BM_MixEqualRates);
BENCHMARK(BM_MixResampledPanned);
BENCHMARK_MAIN();
