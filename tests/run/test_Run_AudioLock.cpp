// The frame tick and the mixing thread: a long game step must not hold the
// audio lock, or the mixer would stall for the whole step.
#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <thread>

#include "run/Run_Frame.h"
#include "run/Run_Globals.h"
#include "sound/Audio_Main.h"
#include "sound/VXOpenAL.h"

namespace {

struct StepProbe {
    ALCdevice_struct* device = nullptr;
    uint64_t before = 0, after = 0;
    std::atomic<bool> lockTaken{false};
    std::thread other;
};

StepProbe g_probe;

void SlowStep(StepContext*)
{
    g_probe.before = g_probe.device->BlocksMixed();
    g_probe.other = std::thread([] {
        Audio_Lock();
        g_probe.lockTaken = true;
        Audio_Unlock();
    });
    // The step lasts until the other thread has taken the lock and the
    // mixer has mixed four more blocks, however slowly the machine runs
    // them; a step holding the lock would keep both waiting, until the
    // minute that only a fault lets pass.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(g_probe.lockTaken && g_probe.device->BlocksMixed() >= g_probe.before + 4) &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_probe.after = g_probe.device->BlocksMixed();
}

TEST(FrameTick, LongStepLeavesTheAudioLockToTheMixer)
{
    ALC_SetOutputDeviceFactory(&ALC_CreateNullDevice);
    Audio_SetEnabledFlag(true);
    Audio_Init();
    ALC_SetOutputDeviceFactory(nullptr);
    g_probe.device = ALCcontext_GetDevice(alcGetCurrentContext());
    ASSERT_NE(g_probe.device, nullptr);
    Run_SetFrameCallback(&SlowStep);
    Run_Flags().running = true;
    Run_FrameTick();
    Run_SetFrameCallback(nullptr);
    const bool takenDuringStep = g_probe.lockTaken;
    g_probe.other.join();
    EXPECT_TRUE(takenDuringStep);
    EXPECT_GE(g_probe.after, g_probe.before + 4);
    Audio_Shutdown();
    Audio_SetEnabledFlag(false);
}

}  // namespace
