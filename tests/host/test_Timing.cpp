// The sleep margin under a scheduler period, and the game-speed timer.
#include <gtest/gtest.h>

#include "host/Timing.h"

namespace {

TEST(Timing, SchedulerPeriodLowersTheSleepMarginUntilUnset)
{
    Timing_SetSleepMargin(10);
    SetSchedulerResolution(1);
    EXPECT_EQ(Timing_GetSchedulerResolution(), 1);
    EXPECT_EQ(Timing_GetSleepMargin(), 1);
    SetSchedulerResolution(0);
    EXPECT_EQ(Timing_GetSchedulerResolution(), -1);
    EXPECT_EQ(Timing_GetSleepMargin(), 10);
}

TEST(Timing, NonPositiveWaitsReturnAtOnce)
{
    Timing_Init();
    int64_t before = Timing_Time();
    Timing_Wait(-5, true);
    Timing_Wait(0, false);
    // Generous bound: only a real wait of a frame or more would exceed it.
    EXPECT_LT(Timing_Time() - before, 5000);
}

TEST(FrameTimer, FixedSpeedStepsWithoutTheClock)
{
    Timing_Init();
    FrameTimer::SetFPS(60);
    EXPECT_TRUE(FrameTimer::HasFixedSpeed());
    for (int i = 0; i < 3; ++i) FrameTimer::Tick();
    EXPECT_EQ(FrameTimer::LastDelta(), 16666);
    EXPECT_EQ(FrameTimer::Elapsed(), 3 * 16666);
    EXPECT_DOUBLE_EQ(FrameTimer::GetFPS(), 60.0);

    // Without a speed the rate is measured; before any tick it reads 30.
    FrameTimer::SetFPS(0);
    EXPECT_FALSE(FrameTimer::HasFixedSpeed());
    EXPECT_DOUBLE_EQ(FrameTimer::GetFPS(), 30.0);
}

}  // namespace
