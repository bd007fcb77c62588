// Ogg Vorbis decoding: DecompressOgg on a 10-second stereo 44100 Hz clip
// against a bare ov_open_callbacks + ov_read loop into a preallocated block
// (the anchor); and 32 streamed voices fed by the four stream pools for the
// whole clip against Tremor decoding the same 32 clips alone.
//
// The clip is encoded by oggenc (vorbis-tools), through the data writer,
// from a WAV written here. The pools are polled: each iteration runs their
// feeding passes on this thread between mixer updates of 1024 frames (the
// sources move on, nothing is mixed), so the CPU time measured is the
// feeding's own.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tremor/ivorbisfile.h>

#include "GameData_Builder.h"
#include "sound/Audio_Bus.h"
#include "sound/Audio_Ogg.h"
#include "sound/Audio_OggChannel.h"
#include "sound/Audio_Sound.h"
#include "sound/Audio_Voice.h"
#include "sound/VXOpenAL.h"

namespace {

constexpr int kVoices = 32;

std::vector<uint8_t> EncodeClip()
{
    const int rate = 44100, frames = rate * 10;
    std::vector<uint8_t> wav;
    wav.reserve(44 + size_t(frames) * 4);
    auto put = [&](uint32_t x, int n) {
        for (int i = 0; i < n; ++i) wav.push_back(uint8_t(x >> (8 * i)));
    };
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    put(36 + frames * 4, 4);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4), put(1, 2), put(2, 2), put(rate, 4), put(rate * 4, 4), put(4, 2), put(16, 2);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    put(frames * 4, 4);
    uint32_t noise = 1;
    for (int f = 0; f < frames; ++f) {
        const double t = double(f) / rate;
        for (int c = 0; c < 2; ++c) {
            noise = noise * 1664525u + 1013904223u;
            const double v = 0.3 * std::sin(2 * M_PI * (220.0 + 110.0 * c) * t * (1.0 + 0.1 * t)) +
                             0.05 * (double(noise >> 16) / 32768.0 - 1.0);
            put(uint32_t(uint16_t(int16_t(std::lround(32767.0 * v)))), 2);
        }
    }
    std::vector<uint8_t> clip = GameData_EncodeOgg(wav, 5, nullptr);
    if (clip.empty()) std::abort();
    return clip;
}

struct Setup {
    Setup()
    {
        ALC_SetOutputDeviceFactory([]() -> ALCdevice_struct* {
            auto* d = new ALCdevice_struct;
            d->format = AL_FORMAT_STEREO_FLOAT32;
            d->frequency = 44100;
            return d;
        });
        ALC_Init(nullptr, nullptr);
        ALC_SetOutputDeviceFactory(nullptr);
        device = ALCcontext_GetDevice(alcGetCurrentContext());
        Audio_CreateBusManager();
        clip = EncodeClip();
        sound.fileName = "bench";
        sound.compressed = true;
        sound.compressedData = clip.data();
        sound.compressedSize = uint32_t(clip.size());
    }
    ALCdevice_struct* device = nullptr;
    std::vector<uint8_t> clip;
    cAudio_Sound sound;
};

Setup& S()
{
    static Setup* s = new Setup;
    return *s;
}

// The anchor: the clip decoded into a block sized and allocated up front.
int64_t BareDecode(std::vector<uint8_t>& block)
{
    SOggChannel holder;
    holder.memoryData = S().clip.data();
    holder.memorySize = uint32_t(S().clip.size());
    OggVorbis_File vf;
    const ov_callbacks cb = {OggMemory_Read, OggMemory_Seek, OggMemory_Close, OggMemory_Tell};
    if (ov_open_callbacks(&holder, &vf, nullptr, 0, cb) != 0) std::abort();
    int64_t got = 0;
    for (;;) {
        const long n = ov_read(&vf, reinterpret_cast<char*>(block.data() + got), int(block.size() - size_t(got)), nullptr);
        if (n <= 0) break;
        got += n;
    }
    ov_clear(&vf);
    return got;
}

void BM_BareTremor(benchmark::State& state)
{
    std::vector<uint8_t> block(size_t(44100) * 10 * 4 + 65536);
    for (auto _ : state) benchmark::DoNotOptimize(BareDecode(block));
}

void BM_DecompressOgg(benchmark::State& state)
{
    S();
    for (auto _ : state) {
        uint32_t buffer = DecompressOgg(&S().sound);
        benchmark::DoNotOptimize(buffer);
        alDeleteBuffers(1, &buffer);
    }
}

void BM_TremorAlone32(benchmark::State& state)
{
    std::vector<uint8_t> block(size_t(44100) * 10 * 4 + 65536);
    for (auto _ : state)
        for (int v = 0; v < kVoices; ++v) benchmark::DoNotOptimize(BareDecode(block));
}

void BM_StreamedVoices32(benchmark::State& state)
{
    Setup& s = S();
    OggStream_FailThreadStarts(true);
    Audio_CreateSources(128);
    std::vector<CNoise> voices(kVoices);
    for (int v = 0; v < kVoices; ++v) {
        voices[size_t(v)].sourceIndex = v;
        voices[size_t(v)].soundId = -1;
        // Heard by no listener: the mixer moves the sources on without
        // mixing them.
        voices[size_t(v)].listenerMask = 0;
    }
    for (auto _ : state) {
        for (CNoise& voice : voices) COggAudio::PlaySound(&s.sound, &voice, -1);
        for (bool busy = true; busy;) {
            busy = false;
            for (int k = 0; k < 4; ++k) {
                SOggStreamPool* pool = COggAudio::PoolAt(k);
                OggThread_Pass(pool);
                for (const SOggChannel* ch : pool->channels) busy = busy || ch->inUse;
            }
            ALC_UpdateSources(s.device, 1024);
        }
    }
    COggAudio::Shutdown();
    Audio_DeleteSources();
}

BENCHMARK(BM_BareTremor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressOgg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TremorAlone32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamedVoices32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
