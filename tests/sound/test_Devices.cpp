// Speaker tables, the output devices and the audio system's start and end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <cmath>
#include <thread>

#include "Audio_TestLayer.h"
#include "host/Console.h"
#include "host/Thread.h"
#include "platform/Platform_Audio.h"
#include "sound/Audio_Emitter.h"
#include "sound/Audio_EndOfPlayback.h"
#include "sound/Audio_Voice.h"
#include "sound/Audio_Main.h"

namespace {

TEST(Speakers, PanningTableAndDirections)
{
    struct Dir {
        float front, right;
        int index;
    };
    const Dir dirs[] = {{1, 0, 0}, {0, 1, 128}, {-1, 0, 256}, {0, -1, 384}, {0, 0, 0}, {1, 1, 64}, {1, -1, 448}};
    for (const Dir& d : dirs) EXPECT_EQ(Pan_DirectionToIndex(d.front, d.right), d.index) << d.front << "," << d.right;

    ALCdevice_struct stereo;
    stereo.format = AL_FORMAT_STEREO16;
    ALC_SetupSpeakers(&stereo);
    struct Entry {
        int p;
        float left, right;
    };
    const float h = std::sqrt(0.5f);
    const Entry entries[] = {{0, h, h}, {128, 0, 1}, {256, h, h}, {384, 1, 0}};
    for (const Entry& e : entries) {
        EXPECT_NEAR(stereo.panning[e.p][FrontLeft], e.left, 1e-4f) << e.p;
        EXPECT_NEAR(stereo.panning[e.p][FrontRight], e.right, 1e-4f) << e.p;
    }
    EXPECT_EQ(stereo.outputChannels, 2);
    EXPECT_EQ(stereo.outputOrder[0], FrontLeft);
    EXPECT_EQ(stereo.outputOrder[1], FrontRight);

    ALCdevice_struct mono;
    mono.format = AL_FORMAT_MONO_FLOAT32;
    ALC_SetupSpeakers(&mono);
    EXPECT_EQ(mono.outputChannels, 1);
    ALCdevice_struct surround;
    surround.format = AL_FORMAT_51CHN32;
    ALC_SetupSpeakers(&surround);
    EXPECT_EQ(surround.outputChannels, 6);
    EXPECT_EQ(surround.panning[0][FrontCenter], 1.0f);
    for (int p = 0; p < kPanningEntries; ++p) {
        ASSERT_EQ(mono.panning[p][FrontCenter], 1.0f) << p;
        ASSERT_EQ(surround.panning[p][LFE], 0.0f) << p;
        float power = 0;
        for (float g : surround.panning[p]) power += g * g;
        ASSERT_NEAR(power, 1.0f, 1e-4f) << p;  // each entry splits one unit between two speakers
    }
    const int32_t order71[] = {FrontLeft, FrontRight, FrontCenter, LFE, BackLeft, BackRight, SideLeft, SideRight};
    ALCdevice_struct seven;
    seven.format = AL_FORMAT_71CHN32;
    ALC_SetupSpeakers(&seven);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(seven.outputOrder[i], order71[i]);
}

TEST(Speakers, GrantedChannelCountsMapToFormats)
{
    const int32_t want[] = {0, AL_FORMAT_MONO_FLOAT32, AL_FORMAT_STEREO_FLOAT32, 0, AL_FORMAT_QUAD32, 0,
                            AL_FORMAT_51CHN32, AL_FORMAT_61CHN32, AL_FORMAT_71CHN32, 0};
    for (int c = 0; c < 10; ++c) EXPECT_EQ(ALC_FloatFormatForChannels(c), want[c]) << c;
}

struct TapState {
    std::atomic<int> blocks{0};
    std::atomic<float> peak{0.0f};
};

void Tap(const void* samples, int frames, int channels, int bytes, void* user)
{
    auto* st = static_cast<TapState*>(user);
    if (bytes == 4) {
        const float* f = static_cast<const float*>(samples);
        for (int i = 0; i < frames * channels; ++i)
            if (std::fabs(f[i]) > st->peak.load()) st->peak.store(std::fabs(f[i]));
    }
    st->blocks.fetch_add(1);
}

bool WaitFor(const std::function<bool()>& done, int millis)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The audio system on the system output, under SDL's dummy driver: a sine
// plays to its end, the tap sees it, and the end is reported.
TEST(AudioSystem, SystemOutputPlaysASoundToItsEnd)
{
    TapState tap;
    ALC_SetOutputTap(&Tap, &tap);
    Audio_SetEnabledFlag(true);
    Audio_Init();
    const AudioDeviceStats stats = Audio_GetDeviceStats();
    ASSERT_TRUE(stats.open);
    EXPECT_EQ(stats.frequency, 48000);
    EXPECT_EQ(stats.channels, 2);
    EXPECT_EQ(Audio_ChannelCount(), 128);
    EXPECT_EQ(ALC_GetDistanceModel(), AL_INVERSE_DISTANCE);
    EXPECT_EQ(Audio_GetFalloffModel(), 0);  // the layer's model only

    std::vector<WatchedPlay> ignored;
    EndOfPlaybackManager::TakeEnded(ignored);
    const std::vector<int16_t> x = Sine16(4800, 48000, 0.5f);  // 0.1 s
    const uint32_t b = MakeBuffer(AL_FORMAT_MONO16, x.data(), x.size() * 2, 48000);
    uint32_t s = 0;
    alGenSources(1, &s);
    alSourcei(s, AL_BUFFER, int32_t(b));
    alSourcei(s, AL_DIRECT_OUTPUT, 1);
    Audio_Tick();
    EndOfPlaybackManager::WatchName(s, 9, 0);
    alSourcePlay(s);
    std::vector<WatchedPlay> finished;
    EXPECT_TRUE(WaitFor(
        [&] {
            EndOfPlaybackManager::TakeEnded(finished);
            return !finished.empty();
        },
        3000));
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].voiceId, 9);
    EXPECT_NEAR(tap.peak.load(), 0.5f, 0.01f);
    EXPECT_GE(Audio_GetDeviceStats().blocks, 10u);
    ALC_SetOutputTap(nullptr, nullptr);
    alSourcei(s, AL_BUFFER, 0);
    alDeleteSources(1, &s);
    Audio_Shutdown();
    EXPECT_FALSE(Audio_GetDeviceStats().open);

    // A second start in the same process opens again.
    Audio_Init();
    EXPECT_TRUE(Audio_GetDeviceStats().open);
    Audio_Shutdown();
    Audio_SetEnabledFlag(false);
}

TEST(AudioSystem, RefusedOutputFallsBackToTheNullDevice)
{
    Platform_AudioRefuseOpens(true);
    TapState tap;
    ALC_SetOutputTap(&Tap, &tap);
    static std::string printed;
    printed.clear();
    const auto savedHook = Console_Settings().overlayLogHook;
    Console_Settings().overlayLogHook = [](const char* text) { printed += text; };
    Audio_SetEnabledFlag(true);
    Audio_Init();
    Console_Settings().overlayLogHook = savedHook;
    Platform_AudioRefuseOpens(false);
    // Said once, on the way to the null device.
    const std::string fallback = "Could not initialize audio output device.  Falling back to use dummy output.\n";
    const size_t at = printed.find(fallback);
    EXPECT_NE(at, std::string::npos) << printed;
    EXPECT_EQ(printed.find(fallback, at + 1), std::string::npos) << printed;
    ALCdevice_struct* device = ALCcontext_GetDevice(alcGetCurrentContext());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->format, AL_FORMAT_STEREO16);
    EXPECT_EQ(device->updateSize, 1600u);
    EXPECT_EQ(Audio_GetOutputSampleRate(), 48000);
    EXPECT_EQ(Audio_GetOutputChannels(), 2);
    EXPECT_TRUE(WaitFor([&] { return tap.blocks.load() >= 1; }, 60000));
    ALC_SetOutputTap(nullptr, nullptr);
    Audio_Shutdown();
    Audio_SetEnabledFlag(false);
}

std::atomic<int64_t> g_virtualNow{0};
std::atomic<int64_t> g_clockReads{0};
int64_t VirtualNow()
{
    ++g_clockReads;
    return g_virtualNow.load();
}

// The null device, on a clock the test moves: it renders a block once a
// block's time has passed, renders the blocks it owes back to back after
// being held up (the audio lock), exactly as many as are owed, and then paces
// itself again.
TEST(AudioSystem, NullDeviceCatchesUpAfterAStall)
{
    g_virtualNow = 5000000;
    g_clockReads = 0;
    ALC_SetNullDeviceClock(&VirtualNow);
    ALC_SetOutputDeviceFactory(&ALC_CreateNullDevice);
    Audio_SetEnabledFlag(true);
    Audio_Init();
    ALC_SetOutputDeviceFactory(nullptr);
    ALCdevice_struct* device = ALCcontext_GetDevice(alcGetCurrentContext());
    ASSERT_NE(device, nullptr);
    // A block is due once its time has passed in whole microseconds; the
    // device then steps its start by the block's time rounded down.
    const int64_t frames = int64_t(device->updateSize), rate = int64_t(device->frequency);
    const int64_t due = (frames * 1000000 + rate - 1) / rate;
    ASSERT_GE(due, 2);
    // The device's thread has read its start.
    ASSERT_TRUE(WaitFor([&] { return g_clockReads.load() >= 1; }, 60000));
    EXPECT_EQ(device->BlocksMixed(), 0u);
    g_virtualNow += due;
    ASSERT_TRUE(WaitFor([&] { return device->BlocksMixed() >= 1; }, 60000));
    Audio_Lock();
    const uint64_t before = device->BlocksMixed();
    EXPECT_EQ(before, 1u);
    g_virtualNow += 9 * due;  // nine blocks owed, not ten
    const uint64_t during = device->BlocksMixed();
    Audio_Unlock();
    EXPECT_EQ(during, before);  // the mixer waits for the lock
    ASSERT_TRUE(WaitFor([&] { return device->BlocksMixed() >= before + 9; }, 60000));
    // The clock stands: nothing more is owed.
    EXPECT_EQ(device->BlocksMixed(), before + 9);
    g_virtualNow += due;
    ASSERT_TRUE(WaitFor([&] { return device->BlocksMixed() >= before + 10; }, 60000));
    EXPECT_EQ(device->BlocksMixed(), before + 10);
    Audio_Shutdown();
    ALC_SetNullDeviceClock(nullptr);
    Audio_SetEnabledFlag(false);
}

// -noaudio wins over a game whose options turn audio on.
TEST(AudioSystem, NoAudioOpensNothing)
{
    Audio_SetEnabledFlag(true);
    Audio_SetNoAudio(true);
    Audio_Init();
    EXPECT_EQ(Audio_IsEnabled(), 0);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_EQ(Audio_GetOutputChannels(), 2);
    Audio_Shutdown();
    Audio_SetNoAudio(false);
}

}  // namespace
