// Recording and the audio builtins' call cost.
//
// Capture: 48000 Hz stereo float packets of 480 frames converted to 16 kHz
// mono 16-bit through the capture path (conversion into the device's output
// area, ring write, and a reader draining the ring every 10 packets as the
// tick would), against a plain conversion loop into a flat array. Goal: at
// most 2x.
//
// Builtins: a simple audio builtin on a voice (audio_sound_get_gain, or
// audio_is_playing where the gain builtin is not registered) through
// Builtin_Call, against a builtin that returns a constant through the same
// path. Goal: at most 1.2x. Once for the first voice of the pool, once for
// the last of 64 playing voices (a lookup that walked the pool paid for
// every voice before it).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "sound/ALC_Capture.h"
#include "sound/Audio_Bus.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Play.h"
#include "sound/Audio_Sound.h"
#include "sound/Audio_Voice.h"
#include "sound/Audio_BufferSound.h"
#include "ds/Buffer_Table.h"
#include "script/Builtin_Table.h"

namespace {

constexpr uint32_t kFrames = 480;
constexpr int kPackets = 100;

std::vector<float> Packet()
{
    std::vector<float> p(kFrames * 2);
    for (uint32_t i = 0; i < kFrames; ++i) {
        p[2 * i] = float(std::sin(i * 0.0576));
        p[2 * i + 1] = 0.5f * p[2 * i];
    }
    return p;
}

[[gnu::noinline]] int PlainConvert(const float* in, uint32_t frames, int16_t* out)
{
    int m = 0;
    for (uint32_t p = 0; p < frames; p += 3)
        out[m++] = int16_t((in[2 * p] * 32767.0f + in[2 * p + 1] * 32767.0f) * 0.5f);
    return m;
}

void BM_PlainConversion(benchmark::State& state)
{
    const std::vector<float> packet = Packet();
    std::vector<int16_t> flat(size_t(kPackets) * kFrames);
    for (auto _ : state) {
        size_t at = 0;
        for (int i = 0; i < kPackets; ++i) at += size_t(PlainConvert(packet.data(), kFrames, flat.data() + at));
        benchmark::DoNotOptimize(flat.data());
    }
    state.SetItemsProcessed(state.iterations() * kPackets);
}
BENCHMARK(BM_PlainConversion);

void BM_CaptureConversionThroughTheRing(benchmark::State& state)
{
    const std::vector<float> packet = Packet();
    RingBuffer ring(kCaptureRingBytes);
    int16_t output[kCaptureOutputSamples];
    std::vector<int16_t> read(16000);
    for (auto _ : state) {
        for (int i = 0; i < kPackets; ++i) {
            const int m = Capture_Convert(2, 32, 48000, packet.data(), kFrames, output, kCaptureOutputSamples);
            ring.Write(output, m * 2, 2);
            if (i % 10 == 9) ring.Read(read.data(), ring.Readable());
        }
        benchmark::DoNotOptimize(read.data());
    }
    state.SetItemsProcessed(state.iterations() * kPackets);
}
BENCHMARK(BM_CaptureConversionThroughTheRing);

[[gnu::noinline]] void ReturnsConstant(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    result.AssignReal(1.0);
}

struct AudioSetup {
    AudioSetup()
    {
        ALC_SetOutputDeviceFactory([]() -> ALCdevice_struct* {
            auto* d = new ALCdevice_struct;
            d->format = AL_FORMAT_STEREO_FLOAT32;
            return d;
        });
        ALC_Init(nullptr, nullptr);
        ALC_SetOutputDeviceFactory(nullptr);
        Audio_CreateBusManager();
        Audio_CreateSources(kVoices);
        Function_Sound_Init();
        Function_Add("bench_constant", ReturnsConstant, 1, 0);
        // A buffer sound of a tenth of a second, looping on one voice.
        static std::vector<uint8_t> pcm(9600, 0);
        const int32_t buffer = Buffer_Create(int32_t(pcm.size()), 0, 1);
        Buffer_WriteBytesByIndex(buffer, pcm.data(), int32_t(pcm.size()));
        const int32_t sound = Audio_CreateBufferSound(buffer, 4, 48000, 0, 0, 0);
        AudioPlayParams request;
        AudioPlayParams_Init(request, sound, 1.0, true);
        voice = AudioPlayParams_Play(request);
        for (int i = 1; i < kVoices; ++i) lastVoice = AudioPlayParams_Play(request);
    }
    static constexpr int kVoices = 64;
    int32_t voice = -1;
    int32_t lastVoice = -1;
};

AudioSetup& TheSetup()
{
    static AudioSetup setup;
    return setup;
}

void CallLoop(benchmark::State& state, const char* name, bool lastVoice = false)
{
    const AudioSetup& setup = TheSetup();
    int id = -1;
    if (!Function_Find(name, &id)) {
        state.SkipWithError("builtin not registered");
        return;
    }
    RValue arg = RValue_Undefined();
    arg.InitReal(double(lastVoice ? setup.lastVoice : setup.voice));
    RValue* args[] = {&arg};
    RValue result = RValue_Undefined();
    for (auto _ : state) {
        benchmark::DoNotOptimize(args);
        Builtin_Call(nullptr, nullptr, result, 1, id, args);
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel(name);
}

void BM_ConstantBuiltin(benchmark::State& state) { CallLoop(state, "bench_constant"); }
BENCHMARK(BM_ConstantBuiltin);

void BM_VoiceBuiltin(benchmark::State& state)
{
    TheSetup();
    int id = -1;
    CallLoop(state, Function_Find("audio_sound_get_gain", &id) ? "audio_sound_get_gain" : "audio_is_playing");
}
BENCHMARK(BM_VoiceBuiltin);

void BM_VoiceBuiltinLastOf64(benchmark::State& state)
{
    TheSetup();
    int id = -1;
    CallLoop(state, Function_Find("audio_sound_get_gain", &id) ? "audio_sound_get_gain" : "audio_is_playing", true);
}
BENCHMARK(BM_VoiceBuiltinLastOf64);

}  // namespace

BENCHMARK_MAIN();
