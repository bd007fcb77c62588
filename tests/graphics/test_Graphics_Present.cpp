// Presentation, frame pacing with an injected clock, and device loss.
#include <string>

#include "Graphics_Fixture.h"

namespace {

// Drives the renderer's frame pacing and device-loss recovery without real time passing. Make
// resets the shared static counters and returns a clock whose callbacks read and advance them. A
// test installs that clock, then Frame sets the inputs, adds the work to now and runs one start
// and end. Sleeps and blank waits inside the frame move the same now, so elapsed time and wait
// counts can be checked afterwards. Make overwrites vblankWait, so a test sets its own value after
// calling it. The last two tests use the plain fixture with a message hook instead.
struct FakeClock {
    static inline int64_t now = 0;
    static inline int64_t vblankWait = 0;
    static inline std::vector<int64_t> sleeps;
    static inline int vblanks = 0;
    static GraphicsPacingClock Make(bool withOutput)
    {
        now = 1000000;
        vblankWait = 1000;
        sleeps.clear();
        vblanks = 0;
        GraphicsPacingClock c;
        c.now = [] { return now; };
        c.sleep = [](int64_t micros) {
            sleeps.push_back(micros);
            now += micros;
        };
        // Returns its argument and leaves now alone, so only work, sleeps and blank waits move the
        // clock.
        c.runPending = [](int64_t micros) { return micros; };
        // Zero gives no rate to compare with: in the rate table below, a compositor at 144 and a
        // display at 0 expect 144.
        c.displayFrequency = [] { return 0.0f; };
        // Without an output waitVBlank keeps its default, and pacing falls back as soon as the
        // clock is set.
        if (withOutput) {
            c.waitVBlank = [] {
                ++vblanks;
                now += vblankWait;
                return true;
            };
        }
        return c;
    }
};

class PacingTest : public GraphicsTest {
protected:
    void TearDown() override
    {
        Graphics_ResetPacing();
        GraphicsTest::TearDown();
    }
    // Work is in microseconds and passes before the frame starts. At a game speed of 60 the budget
    // is 1000000 / 60 = 16666. A failed ASSERT in here returns from this helper only, so the
    // calling test goes on.
    void Frame(int64_t work, bool vsync = true)
    {
        GraphicsPacingInputs in;
        in.gameSpeed = 60;
        in.vsyncInterval = vsync ? 1 : 0;
        Graphics_SetPacingInputs(in);
        FakeClock::now += work;
        ASSERT_TRUE(Graphics_StartFrame());
        ASSERT_TRUE(Graphics_EndFrame(true));
    }
};

TEST_F(PacingTest, FramesSleepToJustBeforeTheDeadlineThenWaitForTheBlank)
{
    Graphics_SetPacingClock(FakeClock::Make(true));
    Graphics_SetVSync(true);
    Frame(0);
    FakeClock::sleeps.clear();
    const int64_t start = FakeClock::now;
    Frame(4000);
    // With 4000 of work the one sleep should be about 16666 - 1500 - 4000 = 11166, and the blank
    // wait adds 1000, so the frame ends about 16166 after start.
    ASSERT_EQ(FakeClock::sleeps.size(), 1u);
    // Budget 16666: sleep until 1.5 ms before it, then one vblank wait.
    EXPECT_NEAR(double(FakeClock::now - start), 16666 - 1500 + 1000, 200);
    EXPECT_EQ(Graphics_LastSyncInterval(), 1);
    EXPECT_GT(FakeClock::vblanks, 0);
    EXPECT_FALSE(Graphics_IsSleepTimingFallback());
}

TEST_F(PacingTest, ALateFramePresentsWithoutWaiting)
{
    Graphics_SetPacingClock(FakeClock::Make(true));
    Graphics_SetVSync(true);
    Frame(0);
    const int vblanks = FakeClock::vblanks;
    FakeClock::sleeps.clear();
    // 40000 is well past the 16666 budget, so neither a sleep nor a blank wait is due. The sync
    // interval still follows the vsync input, 1 here and 0 in the last frame.
    Frame(40000);
    EXPECT_TRUE(FakeClock::sleeps.empty());
    EXPECT_EQ(FakeClock::vblanks, vblanks);
    EXPECT_EQ(Graphics_LastSyncInterval(), 1);
    Frame(40000, false);
    EXPECT_EQ(Graphics_LastSyncInterval(), 0);
}

TEST_F(PacingTest, TenOverlongWaitsFallBackToSleeping)
{
    Graphics_SetPacingClock(FakeClock::Make(true));
    Graphics_SetVSync(true);
    FakeClock::vblankWait = 18500;  // over 1.1 refresh periods
    // A long wait makes the next frame late (no wait), so every other frame
    // waits; the tenth long wait turns the fallback on.
    for (int i = 0; i < 60 && !Graphics_IsSleepTimingFallback(); ++i) Frame(0);
    // The threshold is about 1.1 * 16666 = 18333, just under the 18500 set above. With every other
    // frame waiting, some 20 frames are enough; the cap of 60 only ends a run in which the
    // fallback never comes.
    EXPECT_TRUE(Graphics_IsSleepTimingFallback());
    EXPECT_EQ(FakeClock::vblanks, 10);
    const int vblanks = FakeClock::vblanks;
    Frame(0);
    EXPECT_EQ(FakeClock::vblanks, vblanks);
    // A display reset tries vblank timing again.
    Graphics_ClearSleepTimingFallback();
    EXPECT_FALSE(Graphics_IsSleepTimingFallback());
}

TEST_F(PacingTest, WithoutAnOutputPacingFallsBackAtOnce)
{
    Graphics_SetPacingClock(FakeClock::Make(false));
    EXPECT_TRUE(Graphics_IsSleepTimingFallback());
    GraphicsPacingInputs in;
    in.vsyncInterval = 1;
    Graphics_SetPacingInputs(in);
    // Cleared so that only the sleep made inside Graphics_WaitVSync is counted.
    FakeClock::sleeps.clear();
    EXPECT_FALSE(Graphics_WaitVSync());
    // The frame's own sleep happened once, the fallback is set.
    EXPECT_EQ(FakeClock::sleeps.size(), 1u);
    EXPECT_TRUE(Graphics_IsSleepTimingFallback());
}

TEST_F(PacingTest, ADisplayWhoseRateDiffersIsPacedAtItsOwnRate)
{
    GraphicsPacingClock c = FakeClock::Make(true);
    c.displayFrequency = [] { return 50.0f; };
    Graphics_SetPacingClock(c);
    Frame(0);
    EXPECT_FLOAT_EQ(Graphics_GetRefreshRate(), 50.0f);
    c.displayFrequency = [] { return 50.2f; };  // within 1 %: kept
    // 50.2 is 0.4 % away from 50, so the rate already in use survives both the new clock and the
    // next frame.
    Graphics_SetPacingClock(c);
    Frame(0);
    EXPECT_FLOAT_EQ(Graphics_GetRefreshRate(), 50.0f);
}

TEST_F(PacingTest, TheRateIsTheLowerOfTheCompositorsAndTheDisplays)
{
    struct Row {
        float composition, frequency, expected;
    };
    // A compositor that gives no rate leaves it at 60.
    const Row rows[] = {{60, 50, 50}, {60, 75, 60}, {144, 0, 144}, {144, 144.5f, 144}, {0, 75, 60}, {120, 60, 60}};
    for (const Row& r : rows) {
        // The callbacks capture nothing, so they read the row through statics, which have to be
        // assigned anew on each pass.
        static float composition, frequency;
        composition = r.composition;
        frequency = r.frequency;
        GraphicsPacingClock c = FakeClock::Make(true);
        c.compositionRate = [] { return composition; };
        c.displayFrequency = [] { return frequency; };
        // Drops the rate kept from the previous row, which could otherwise pass for this row's
        // result.
        Graphics_ResetPacing();
        Graphics_SetPacingClock(c);
        Frame(0);
        EXPECT_FLOAT_EQ(Graphics_GetRefreshRate(), r.expected) << r.composition << " " << r.frequency;
    }
}

TEST_F(PacingTest, MovingToAnotherDisplayTriesVBlankTimingAgain)
{
    static int monitor;
    monitor = 0;
    GraphicsPacingClock c = FakeClock::Make(true);
    c.monitor = [] { return monitor; };
    Graphics_SetPacingClock(c);
    Graphics_SetVSync(true);
    FakeClock::vblankWait = 18500;
    for (int i = 0; i < 60 && !Graphics_IsSleepTimingFallback(); ++i) Frame(0);
    ASSERT_TRUE(Graphics_IsSleepTimingFallback());
    // One more frame on the same monitor shows that the fallback stays until the monitor changes.
    Frame(0);
    EXPECT_TRUE(Graphics_IsSleepTimingFallback());
    monitor = 1;
    // Back to a short wait, or the long ones would count towards the fallback again.
    FakeClock::vblankWait = 1000;
    Frame(0);
    EXPECT_FALSE(Graphics_IsSleepTimingFallback());
    // Frames wait for the blank again (the first may still be late).
    const int vblanks = FakeClock::vblanks;
    for (int i = 0; i < 3; ++i) Frame(0);
    EXPECT_GE(FakeClock::vblanks, vblanks + 2);
    EXPECT_FALSE(Graphics_IsSleepTimingFallback());
}

TEST_F(PacingTest, APendingDisplayResetSkipsThePresent)
{
    Graphics_SetPacingClock(FakeClock::Make(true));
    const uint64_t presents = Device_Counters().presents;
    GraphicsPacingInputs in;
    in.resetPending = true;
    in.vsyncInterval = 1;
    Graphics_SetPacingInputs(in);
    ASSERT_TRUE(Graphics_StartFrame());
    ASSERT_TRUE(Graphics_EndFrame(true));
    // Both frame calls still succeed while the reset is pending; only the present is left out.
    EXPECT_EQ(Device_Counters().presents, presents);
    in.resetPending = false;
    Graphics_SetPacingInputs(in);
    ASSERT_TRUE(Graphics_StartFrame());
    ASSERT_TRUE(Graphics_EndFrame(true));
    EXPECT_EQ(Device_Counters().presents, presents + 1);
}

TEST_F(GraphicsTest, ALostDeviceIsRemadeInTheSameFrameAndDrawsAgain)
{
    static std::vector<std::string> messages;
    messages.clear();
    GraphicsWindowHooks hooks;
    hooks.showMessage = [](const char* text) { messages.emplace_back(text); };
    Graphics_SetWindowHooks(hooks);
    D3DTexture* page = D3DTexture_Create(2, 2, 0, 0, kTexFormatRGBA8);
    made.push_back(page);
    std::fill(page->pixels, page->pixels + 16, uint8_t(200));
    // Gives the page its device part before the loss, so that the null check after the present
    // means something.
    ASSERT_TRUE(D3DTexture_Prepare(page));

    ASSERT_TRUE(Graphics_StartFrame());
    Device_InjectRemovedOnNextPresent();
    ASSERT_TRUE(Graphics_EndFrame(true));
    EXPECT_TRUE(Graphics_DeviceReady());
    EXPECT_TRUE(messages.empty());
    // Device parts come back on demand, from the CPU pixels.
    EXPECT_EQ(page->device, nullptr);

    ASSERT_TRUE(Graphics_StartFrame());
    BindTarget(Graphics_GetScreenTarget());
    RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
    Quad(0, 0, 8, 8, 0xFF00FF00);
    auto* v = static_cast<TexturedVertex*>(Graphics_AllocVerts(kPrimTriangleStrip, page, 24, 4));
    ASSERT_NE(v, nullptr);
    v[0] = {0, 0, 0xFFFFFFFF, 8, 0, 0};
    v[1] = {1, 0, 0xFFFFFFFF, 16, 0, 0};
    v[2] = {0, 1, 0xFFFFFFFF, 8, 8, 0};
    v[3] = {1, 1, 0xFFFFFFFF, 16, 8, 0};
    ExpectNear(Read(Graphics_GetScreenTarget(), 2, 2), {0, 255, 0, 255});
    // The strip covers x 8 to 16 beside the green quad. White vertices and blending off leave the
    // texel as it is, so 200 comes back in all four channels, alpha included.
    ExpectNear(Read(Graphics_GetScreenTarget(), 10, 2), {200, 200, 200, 200});
    Graphics_EndDeviceFrame();
    Graphics_SetWindowHooks(GraphicsWindowHooks{});
}

TEST_F(GraphicsTest, ARemovedDeviceIsReportedOnceOnTheConsoleOnly)
{
    static std::vector<std::string> messages;
    messages.clear();
    GraphicsWindowHooks hooks;
    hooks.showMessage = [](const char* text) { messages.emplace_back(text); };
    Graphics_SetWindowHooks(hooks);
    // An ordinary error comes first, while messages are still shown; its path is cut to the last
    // part, "/File.cpp". After the removal even a different error code adds no message, so the
    // count stays at 1.
    Graphics_CheckHResult(0x80070057, "GR_D3D_Device->CreateBuffer", "/a/b/File.cpp", 12);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "Win32 function failed: HRESULT: 0x80070057\n\nCall: GR_D3D_Device->CreateBuffer at line 12 in file /File.cpp");
    Graphics_CheckHResult(kDeviceRemoved, "x", "f", 1);
    Graphics_CheckHResult(0x8007000E, "y", "f", 2);
    EXPECT_EQ(messages.size(), 1u);
    Graphics_SetWindowHooks(GraphicsWindowHooks{});
}

}  // namespace
