// Play and stop on a full pool of 128 voices, through the voice layer
// (AudioPlayParams_Play and Audio_StopVoice) against the same AL calls made
// directly on the same sources.
//
// The pool holds 127 looping plays at priority 1 and one slot voice in the
// middle (index 64). One cycle is two play-and-stop pairs: a play at
// priority 0 takes the free slot (its walk asks 64 sources for their
// state), and a play at priority 2 finds every voice busy and steals the
// slot (its walk asks all 128, then stops the slot's play); the new play is
// then stopped, which frees the slot again. So half of the plays steal. The
// end-of-playback notes are taken every 16 cycles, as a frame's tick would.
// One benchmark iteration is 5,000 cycles: 10,000 pairs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "GameData_Builder.h"
#include "data/Game_File.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Hooks.h"
#include "sound/Audio_Bus.h"
#include "sound/Audio_EndOfPlayback.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Play.h"
#include "sound/Audio_Sound.h"
#include "sound/Audio_Voice.h"
#include "sound/VXOpenAL.h"

namespace {

constexpr int kChannels = 128;
constexpr int kSlot = 64;
constexpr int kCycles = 5000;

// A context on a device without a thread, and a game of two tones.
struct Setup {
    Setup()
    {
        ALC_SetOutputDeviceFactory([]() -> ALCdevice_struct* {
            auto* d = new ALCdevice_struct;
            d->format = AL_FORMAT_STEREO_FLOAT32;
            return d;
        });
        ALC_Init(nullptr, nullptr);
        ALC_SetOutputDeviceFactory(nullptr);
        Audio_CreateBusManager();
        GameDataBuilder game;
        game.rooms.emplace_back().name = "room_start";
        // Its options turn audio on, so the sounds are prepared and play.
        game.options = GameDataOptions{};
        for (const char* name : {"snd_loop", "snd_shot"}) {
            GameDataSound& sound = game.sounds.emplace_back();
            sound.name = name;
            sound.bytes = GameData_SineWav(440.0, 0.1, 48000, 0.5);
        }
        const std::string path = (std::filesystem::temp_directory_path() / "bench_audio_play.win").string();
        std::string error;
        ParseCommandLine(nullptr);
        Run_InstallHooks();
        GameFile_SetBuiltinRegistrar(nullptr);
        if (!game.Write(path, &error) || !RunnerLoadGame(path.c_str()) ||
            !GetHeaderInformation(g_GameFile.image, g_GameFile.size) || !LoadGameData()) {
            std::fprintf(stderr, "bench_audio_play: the game did not load %s\n", error.c_str());
            std::exit(1);
        }
        Audio_PrepareSounds();
        shot = uint32_t(Audio_GetSound(1)->alBuffer);
    }
    uint32_t shot = 0;
};

Setup& TheSetup()
{
    static Setup setup;
    return setup;
}

int32_t PlayAt(int32_t sound, double priority, bool loop)
{
    AudioPlayParams request;
    AudioPlayParams_Init(request, sound, priority, loop);
    return AudioPlayParams_Play(request);
}

// A fresh pool: 127 looping plays and the free slot at kSlot.
void FillPool()
{
    Audio_DeleteSources();
    Audio_CreateSources(kChannels);
    for (int i = 0; i < kChannels; ++i) PlayAt(0, 1.0, true);
    Audio_StopVoice(Audio_VoicePool()[kSlot], true);
    std::vector<WatchedPlay> ended;
    EndOfPlaybackManager::TakeEnded(ended);
}

void BM_VoicePlayStop(benchmark::State& state)
{
    TheSetup();
    FillPool();
    std::vector<WatchedPlay> ended;
    for (auto _ : state) {
        for (int c = 0; c < kCycles; ++c) {
            const int32_t low = PlayAt(1, 0.0, false);
            const int32_t high = PlayAt(1, 2.0, false);
            Audio_StopVoice(Audio_FindVoice(high), true);
            benchmark::DoNotOptimize(low);
            if ((c & 15) == 15) {
                ended.clear();
                EndOfPlaybackManager::TakeEnded(ended);
            }
        }
    }
    if (Audio_VoicePool()[kSlot]->active || Audio_VoicePool().size() != size_t(kChannels))
        state.SkipWithError("the slot did not cycle");
    state.SetItemsProcessed(state.iterations() * kCycles * 2);
}

// The AL calls one play makes once its voice is chosen.
void ApplyAndStart(uint32_t source, uint32_t buffer, AudioBus* bus)
{
    alGetError();
    alSourcei(source, AL_BUFFER, int32_t(buffer));
    alSourcef(source, AL_SEC_OFFSET, 0.0f);
    alSourcei(source, AL_LOOPING, 0);
    alSourced(source, AL_SEC_LOOP_START, 0.0);
    alSourced(source, AL_SEC_LOOP_END, 0.0);
    alSourcef(source, AL_GAIN, 1.0f);
    alSourcef(source, AL_PITCH, 1.0f);
    alSourceSetBus(source, bus);
    alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alBufferSetLabel(buffer, "snd_shot");
    alSourcePlayWithMask(source, 1);
    alGetError();
}

void StopSource(uint32_t source)
{
    alSourceStop(source);
    alGetError();
    alSourcei(source, AL_BUFFER, 0);
}

void BM_DirectALPlayStop(benchmark::State& state)
{
    const Setup& setup = TheSetup();
    FillPool();
    const uint32_t* sources = Audio_Sources();
    AudioBus* bus = Audio_BusManager()->MainBus();
    int32_t value = 0;
    for (auto _ : state) {
        for (int c = 0; c < kCycles; ++c) {
            // The free slot: the walk asks the voices before it.
            for (int i = 0; i < kSlot; ++i) alGetSourcei(sources[i], AL_SOURCE_STATE, &value);
            ApplyAndStart(sources[kSlot], setup.shot, bus);
            // Stealing: the walk asks every voice, then the slot is stopped.
            for (int i = 0; i < kChannels; ++i) alGetSourcei(sources[i], AL_SOURCE_STATE, &value);
            StopSource(sources[kSlot]);
            ApplyAndStart(sources[kSlot], setup.shot, bus);
            StopSource(sources[kSlot]);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCycles * 2);
}

}  // namespace

BENCHMARK(BM_DirectALPlayStop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VoicePlayStop)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
