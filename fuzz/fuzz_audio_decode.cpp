// libFuzzer target: sound images as game data and game code hand them to
// the audio layer. The first byte selects the decoder (even: RIFF WAVE;
// 3 mod 4: the bytes are an audio-group file; 1 mod 4: Ogg Vorbis), the
// rest is the image. Ogg bytes go through the stream information, the
// whole-sound decoder (under a small size cap) and a stream channel's open,
// start, fills with a loop range from the selector, seek and stop. A WAV image that loads is
// then played through the mixer, looping or not and at a pitch taken from
// the selector, so that every read of the resamplers is checked against
// the image too. A group file is loaded for a game whose group 1 has four
// sounds, its sounds played and mixed, and the group unloaded again.
//
// Each input is copied into a block of exactly its size, so a read one byte
// past the end is caught.
#include <cstdint>
#include <cstring>
#include <memory>

#include <filesystem>
#include <sched.h>
#include <string>
#include <vector>

#include "Fuzz_AudioGroupGame.h"
#include "data/Game_File.h"
#include "file/Async_Request.h"
#include "host/Memory_Manager.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Hooks.h"
#include "sound/Audio_Bus.h"
#include "sound/Audio_EndOfPlayback.h"
#include "sound/Audio_Group.h"
#include "sound/Audio_Ogg.h"
#include "sound/Audio_OggChannel.h"
#include "sound/Audio_Play.h"
#include "sound/Audio_Sound.h"
#include "sound/Audio_Voice.h"
#include "sound/VXOpenAL.h"

namespace {

ALCdevice_struct* g_device = nullptr;

void Start()
{
    // A device without a thread: the target drives the mixer itself.
    ALC_SetOutputDeviceFactory([]() -> ALCdevice_struct* { return new ALCdevice_struct; });
    ALC_Init(nullptr, nullptr);
    ALC_SetOutputDeviceFactory(nullptr);
    g_device = ALCcontext_GetDevice(alcGetCurrentContext());
    Audio_CreateBusManager();
}

bool g_groupGame = false;

void StartGroupGame()
{
    g_groupGame = true;
    const std::string path = (std::filesystem::temp_directory_path() / "fuzz_audio_group.win").string();
    std::string error;
    ParseCommandLine(nullptr);
    Run_InstallHooks();
    GameFile_SetBuiltinRegistrar(nullptr);
    if (!FuzzAudioGroupGame().Write(path, &error) || !RunnerLoadGame(path.c_str()) ||
        !GetHeaderInformation(g_GameFile.image, g_GameFile.size) || !LoadGameData())
        __builtin_trap();
    Audio_PrepareSounds();
    Audio_CreateSources(4);
}

void LoadGroupFile(const uint8_t* bytes, size_t size)
{
    if (!g_groupGame) StartGroupGame();
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
    if (size) std::memcpy(block, bytes, size);
    if (AudioGroup::LoadFile(1, block, int32_t(size))) {
        while (!AudioGroup::IsLoaded(1)) {
            AudioGroup::Update();
            sched_yield();
        }
        for (int32_t sound = 0; sound < Audio_SoundCount(); ++sound) {
            AudioPlayParams request;
            AudioPlayParams_Init(request, sound, 1.0, sound & 1);
            AudioPlayParams_Play(request);
        }
        int16_t out[2 * 256];
        for (int block = 0; block < 4; ++block) {
            ALC_MixData(g_device, out, 256);
            ALC_UpdateSources(g_device, 256);
        }
        Audio_StopAll(true);
        AudioGroup::Unload(1);
        AudioGroup::Update();
    }
    // The events and notes of this input go, as a frame would take them.
    Async_HandOut([](int32_t, int32_t) {});
    std::vector<WatchedPlay> ended;
    EndOfPlaybackManager::TakeEnded(ended);
    alGetError();
}

void DecodeOgg(uint8_t selector, const uint8_t* bytes, size_t size)
{
    cAudio_Sound sound;
    sound.fileName = "fuzz";
    sound.compressed = true;
    sound.compressedData = bytes;
    sound.compressedSize = uint32_t(size);
    OggStream_ReadInfo(&sound);
    OggDecode_SetSizeCap(4u << 20);
    uint32_t whole = DecompressOgg(&sound);
    if (whole) alDeleteBuffers(1, &whole);

    uint32_t source = 0;
    alGenSources(1, &source);
    {
        SOggChannel ch;
        ch.Attach(int32_t(source));
        ch.sound = &sound;
        ch.looping = (selector & 4) != 0;
        ch.startMs = (selector >> 4) * 40;
        ch.requestedLoopStart = double(selector & 0x30) / 400.0;
        ch.requestedLoopEnd = double(selector & 0xC0) / 300.0;
        if (ch.OpenMemory(nullptr)) {
            ch.Start(nullptr);
            int16_t out[2 * 1024];
            for (int block = 0; block < 6 && ch.state != OGGSTATE_IDLE; ++block) {
                ALC_MixData(g_device, out, 1024);
                ALC_UpdateSources(g_device, 1024);
                ch.Service(nullptr, ch.state == OGGSTATE_LOOPING);
                if (block == 2 && ch.state != OGGSTATE_IDLE) {
                    ch.Unqueue(nullptr);
                    ov_time_seek(&ch.decoder, (selector & 0x0F) * 25);
                    ch.decodePosition = ov_pcm_tell(&ch.decoder);
                    if (!ch.Prime(nullptr, ch.state == OGGSTATE_LOOPING)) ch.Stop(nullptr);
                }
            }
            ch.Stop(nullptr);
        }
    }
    alDeleteSources(1, &source);
    alGetError();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_device) Start();
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    if ((selector & 3) == 3) {
        LoadGroupFile(data + 1, size - 1);
        return 0;
    }
    std::unique_ptr<uint8_t[]> image(new uint8_t[size - 1]);
    std::memcpy(image.get(), data + 1, size - 1);
    if (selector & 1) {
        DecodeOgg(selector, image.get(), size - 1);
        return 0;
    }
    const uint32_t buffer = Wav_CreateBuffer(image.get(), size - 1);
    alGetError();
    if (buffer == 0) return 0;

    uint32_t source = 0;
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, int32_t(buffer));
    alSourcei(source, AL_LOOPING, (selector >> 1) & 1);
    alSourcef(source, AL_PITCH, float((selector >> 2) + 1) * 0.37f);
    alSourcef(source, AL_SAMPLE_OFFSET, float(selector) * 3.0f);
    alSourced(source, AL_SEC_LOOP_START, double(selector & 0x0F) / 1000.0);
    alSourcePlay(source);
    int16_t out[2 * 256];
    for (int block = 0; block < 4; ++block) {
        ALC_MixData(g_device, out, 256);
        ALC_UpdateSources(g_device, 256);
    }
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(1, &source);
    uint32_t b = buffer;
    alDeleteBuffers(1, &b);
    alGetError();
    return 0;
}
