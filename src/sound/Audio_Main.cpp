// The audio system's state and life cycle: the switches, the source table,
// start-up and shutdown in their fixed order, the tick's time stamps and
// the system-status event.
#include "sound/Audio_Main.h"

#include <cstdio>
#include <vector>

#include "ds/DS_Map.h"
#include "file/Async_Request.h"
#include "host/Console.h"
#include "host/Debug_Overlay.h"
#include "host/Thread.h"
#include "host/Timing.h"
#include "sound/ALC_Capture.h"
#include "sound/Audio_Bus.h"
#include "sound/Audio_BufferSound.h"
#include "sound/Audio_EndOfPlayback.h"
#include "sound/Audio_Emitter.h"
#include "sound/Audio_Group.h"
#include "sound/Audio_Ogg.h"
#include "sound/Audio_Recording.h"
#include "sound/Audio_Sound.h"
#include "sound/Audio_Voice.h"
#include "sound/VXOpenAL.h"

namespace {

// Made on first use and kept until the process ends: the mixer thread may
// still take it while the process exits.
Mutex* AudioMutex()
{
    static Mutex holder;
    static Mutex* mutex = Mutex_Construct(&holder, "Audio Mixer Mutex");
    return mutex;
}

bool g_noAudio = false;
// Off until the options chunk turns it on while the game file is read: a
// game without the chunk plays no sound.
bool g_enabled = false;
constexpr int32_t kAsyncSystemEvent = 75;
constexpr int32_t kStartChannels = 128;
int g_statusPosts = 0;

void LogALError(const char* label)
{
    if (const int32_t code = alGetError()) DebugConsole.Output("OpenAL error: %d (%s)\n", code, label);
}

}  // namespace

void Audio_SetNoAudio(bool on) { g_noAudio = on; }

void Audio_SetEnabledFlag(bool on) { g_enabled = on; }

bool Audio_NoAudio() { return g_noAudio; }

int32_t Audio_IsEnabled() { return g_enabled ? 1 : 0; }

void Audio_Init()
{
    if (g_noAudio) {
        g_enabled = false;
        return;
    }
    if (!g_enabled) return;
    ALC_Init(nullptr, nullptr);
    LogALError("Initialising AL");
    Audio_CreateBusManager();
    Audio_CreateListener();
    Audio_CreateSources(kStartChannels);
    alDistanceModel(AL_INVERSE_DISTANCE);
    Audio_Listener()->Update();
    LogALError("Audio_Init");
}

void Audio_Tick()
{
    if (!g_enabled) return;
    EndOfPlaybackManager::Update();
    if (ALC_LastMixTime() == 0) ALC_SetLastMixTime(Timing_Time());
    ALC_SetTickTime(Timing_Time());
    AudioGroup::Update();
    // The setters only store; the listener reaches the layer here, every
    // tick.
    if (CListener* listener = Audio_Listener()) listener->Update();
    LogALError("Audio_Tick Start");
    COggAudio::Tick(Audio_VoicePool());
    Audio_UpdateSoundGains();
    Audio_UpdateVoices();
    Audio_UpdateEmitters();
    Audio_UpdateRecordings();
    Audio_ProcessPlayQueues();
    LogALError("Audio_Tick End");
}

void Audio_PostSystemStatus()
{
    // Posted with audio off as well: game code learns that the audio system
    // answers, and "available" is the only status there is.
    const int32_t map = CreateDsMap(2, "event_type", 0.0, "audio_system_status", "status", 0.0, "available");
    Async_PostMapEvent(map, kAsyncSystemEvent);
    ++g_statusPosts;
}

int Audio_StatusPosts() { return g_statusPosts; }

void Audio_Shutdown()
{
    Audio_StopAllRecordings();
    if (!g_enabled) {
        Audio_FreeSounds();
        return;
    }
    if (Audio_DebugWindowShown()) {
        char line[256];
        Audio_DebugWindowText(line, int(sizeof line));
        DebugConsole.Output("%s\n", line);
    }
    Audio_StopAll(true);
    COggAudio::Shutdown();
    ALCcontext* ctx = alcGetCurrentContext();
    if (ALCdevice_struct* device = ALCcontext_GetDevice(ctx)) alcCloseDevice(device);
    Audio_DeleteSources();
    Audio_ClearEmitters();
    Audio_DestroyListener();
    // The sounds' buffers go while the context that made them is still up
    // (after the sources, which may hold them); the group table goes with
    // them, once its load threads have ended.
    Audio_FreeSounds();
    EndOfPlaybackManager::Clear();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(ctx);
    Audio_DestroyBusManager();
    // A later start in the same process (-exit's second pass) opens a new
    // context and device.
    ALC_Shutdown();
    ALC_SetLastMixTime(0);
}

void Audio_Lock() { Mutex_Lock(AudioMutex()); }

void Audio_Unlock() { Mutex_Unlock(AudioMutex()); }

int32_t Audio_CheckALError(const char* label)
{
    const int32_t code = alGetError();
    if (code == 0) return 0;
    if (label) DebugConsole.Output("OpenAL error: %d (%s)\n", code, label);
    else DebugConsole.Output("OpenAL error: %d\n", code);
    return code;
}

AudioDeviceStats Audio_GetDeviceStats()
{
    AudioDeviceStats stats;
    ALCdevice_struct* device = ALCcontext_GetDevice(alcGetCurrentContext());
    if (!device) return stats;
    stats.open = true;
    stats.frequency = device->frequency;
    stats.channels = device->outputChannels;
    stats.blocks = device->BlocksMixed();
    stats.underruns = device->Underruns();
    return stats;
}

void Audio_SetDebugWindow(bool on)
{
    const uint32_t flags = DebugOverlay_Flags();
    DebugOverlay_SetFlags(on ? flags | kOverlayAudio | kOverlayOn : flags & ~kOverlayAudio);
}

void Audio_SetSyncGroupDebug(int32_t index)
{
    DebugOverlay_SetFlags(index != -1 ? kOverlayOn | kOverlayAudioSyncGroups : 0);
    COggAudio::SetDebugSyncGroup(index);
}

void Audio_DrawDebug() { COggAudio::DrawDebug(); }

bool Audio_DebugWindowShown() { return (DebugOverlay_Flags() & kOverlayAudio) != 0; }

int Audio_DebugWindowText(char* out, int size)
{
    const AudioDeviceStats s = Audio_GetDeviceStats();
    if (!s.open) return std::snprintf(out, size_t(size), "Audio output: none");
    // What recording dropped: bytes a full capture ring could not take and
    // packets too large to convert.
    const CaptureDrops drops = ALC_CaptureDrops();
    return std::snprintf(out, size_t(size),
                         "Audio output: %d Hz, %d channels, %llu blocks, capture dropped %llu bytes and %llu packets, "
                         "%llu underruns",
                         s.frequency, s.channels, (unsigned long long)s.blocks, (unsigned long long)drops.ringBytes,
                         (unsigned long long)drops.packets, (unsigned long long)s.underruns);
}
