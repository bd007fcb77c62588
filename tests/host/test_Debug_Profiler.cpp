// The frame profiler: records of one frame, nesting, the record limit and
// the frame rate and counter the end of a frame leaves.
#include <gtest/gtest.h>

#include "host/Debug_Profiler.h"

namespace {

class DebugProfilerTest : public ::testing::Test {
protected:
    DebugProfiler& p = DebugProfiler_State();
    void SetUp() override { p.frameOpen = false; }
};

TEST_F(DebugProfilerTest, SectionsNestInsideTotalAndTheEndCountsTheFrame)
{
    const int32_t frames = p.frameCounter;
    DebugProfiler_BeginFrame();
    EXPECT_EQ(p.sectionCount, 1);
    EXPECT_STREQ(p.sections[0].name, "Total");
    EXPECT_EQ(p.sections[0].colour, 0xFF000080u);
    DebugProfiler_Push(0xFF0000FFu, "A");
    DebugProfiler_Push(0xFF00FF00u, "B");
    DebugProfiler_Pop();
    DebugProfiler_Pop();
    DebugProfiler_EndFrame();
    ASSERT_EQ(p.sectionCount, 3);
    const DebugProfilerSection &total = p.sections[0], &a = p.sections[1], &b = p.sections[2];
    EXPECT_STREQ(a.name, "A");
    EXPECT_STREQ(b.name, "B");
    EXPECT_LE(total.start, a.start);
    EXPECT_LE(a.start, b.start);
    EXPECT_LE(b.start, b.end);
    EXPECT_LE(b.end, a.end);
    EXPECT_LE(a.end, total.end);
    EXPECT_EQ(p.frameCounter, frames + 1);
    EXPECT_FALSE(p.frameOpen);
    // A pop with nothing open changes nothing.
    DebugProfiler_Pop();
    EXPECT_EQ(p.openCount, 0);
}

TEST_F(DebugProfilerTest, APushOutsideAFrameIsLostWhenTheRendererBeginsIt)
{
    DebugProfiler_Push(0xFF804040u, "TimingWait");
    EXPECT_TRUE(p.frameOpen);
    EXPECT_EQ(p.sectionCount, 2);
    DebugProfiler_Pop();
    DebugProfiler_BeginFrame();
    EXPECT_EQ(p.sectionCount, 1);
    EXPECT_EQ(p.openCount, 1);
    // Two ends in a row: the second ends an empty frame of its own.
    const int32_t frames = p.frameCounter;
    DebugProfiler_EndFrame();
    DebugProfiler_EndFrame();
    EXPECT_EQ(p.frameCounter, frames + 2);
    EXPECT_EQ(p.sectionCount, 1);
}

TEST_F(DebugProfilerTest, PushesPastTheRecordsAndTheirPopsLeaveTotalOpen)
{
    DebugProfiler_BeginFrame();
    constexpr int kDepth = 1100;
    for (int i = 0; i < kDepth; ++i) DebugProfiler_Push(0xFFFFFFFFu, "nested");
    EXPECT_EQ(p.sectionCount, kDebugProfilerSections);
    EXPECT_EQ(p.openCount, kDebugProfilerSections);
    // The pops of the 77 dropped pushes close nothing; the 1023 recorded
    // sections close innermost first, and "Total" is still open after.
    for (int i = 0; i < kDepth; ++i) DebugProfiler_Pop();
    EXPECT_EQ(p.openCount, 1);
    EXPECT_EQ(p.openSections[0], &p.sections[0]);
    for (int i = 2; i < kDebugProfilerSections; ++i) ASSERT_LE(p.sections[i].end, p.sections[i - 1].end) << i;
    DebugProfiler_EndFrame();
    EXPECT_GE(p.sections[0].end, p.sections[1].end);
    EXPECT_EQ(p.openCount, 0);
}

// The overlay pass runs inside the frame end after the frame is counted and
// before the new rate is stored: the frame-statistics window shows the
// previous frame's rate, fps_real afterwards the rate of the frame ended.
float g_seenRate = 0;
int32_t g_seenFrames = 0;
void SeeRate()
{
    g_seenRate = DebugProfiler_State().frameRate;
    g_seenFrames = DebugProfiler_State().frameCounter;
}

TEST_F(DebugProfilerTest, TheOverlayPassSeesThePreviousFramesRate)
{
    DebugProfiler_SetOverlayHooks(nullptr, SeeRate);
    p.frameRate = 123.0f;
    const int32_t frames = p.frameCounter;
    DebugProfiler_BeginFrame();
    DebugProfiler_EndFrame();
    DebugProfiler_SetOverlayHooks(nullptr, nullptr);
    EXPECT_EQ(g_seenRate, 123.0f);
    EXPECT_EQ(g_seenFrames, frames + 1);
    const float rate = 1000000.0f / float(p.sections[0].end - p.sections[0].start);
    EXPECT_EQ(p.frameRate, rate);
}

TEST_F(DebugProfilerTest, TheBeginSetsTheRendererCountersToZero)
{
    p.tswaps = 12;
    p.vbatches = 30;
    DebugProfiler_BeginFrame();
    EXPECT_EQ(p.tswaps, 0u);
    EXPECT_EQ(p.vbatches, 0u);
    DebugProfiler_EndFrame();
}

}  // namespace
