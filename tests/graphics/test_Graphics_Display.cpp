// The display's edges: the first-show loop of the present, monitor and
// cursor queries, anisotropic samplers, a GPU reset that loses the
// context, and copying a surface region as a quad.
#include "Graphics_Fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int g_pumps = 0;
bool g_active = false;

class DisplayTest : public GraphicsTest {
protected:
    void TearDown() override
    {
        Graphics_SetWindowHooks(GraphicsWindowHooks{});
        Graphics_ResetPacing();
        GraphicsTest::TearDown();
    }
    void PresentWithFirstShow(bool* flag)
    {
        GraphicsPacingInputs in;
        in.firstShow = flag;
        Graphics_SetPacingInputs(in);
        ASSERT_TRUE(Graphics_StartFrame());
        ASSERT_TRUE(Graphics_EndFrame(true));
    }
};

TEST_F(DisplayTest, TheFirstPresentShowsTheWindowAndPumpsItsMessages)
{
    GraphicsWindowHooks hooks;
    hooks.processMessages = [] { ++g_pumps; };
    Graphics_SetWindowHooks(hooks);
    struct Case {
        uint32_t flags;
        int pumps;
    } cases[] = {{0, 10}, {kDisplayShowOnce, 1}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Graphics_InitDisplay(kWindowWidth, kWindowHeight, c.flags));
        g_pumps = 0;
        bool firstShow = true;
        PresentWithFirstShow(&firstShow);
        EXPECT_EQ(g_pumps, c.pumps) << c.flags;
        EXPECT_FALSE(firstShow);
        // Later presents leave the messages to the frame loop.
        PresentWithFirstShow(&firstShow);
        EXPECT_EQ(g_pumps, c.pumps) << c.flags;
    }
}

TEST_F(DisplayTest, TheMonitorIsTheDisplayTheWindowIsOn)
{
    PlatformRect r;
    ASSERT_TRUE(Platform_DisplayBounds(0, &r));
    int w = 0, h = 0;
    Display_GetMonitorSize(&w, &h);
    EXPECT_EQ(w, r.right - r.left);
    EXPECT_EQ(h, r.bottom - r.top);
    // Without a window: the primary screen.
    Platform_WindowDestroy();
    int sw = 0, sh = 0;
    ASSERT_TRUE(Platform_ScreenSize(&sw, &sh));
    Display_GetMonitorSize(&w, &h);
    EXPECT_EQ(w, sw);
    EXPECT_EQ(h, sh);
}

TEST_F(DisplayTest, TheCursorMovesOnlyWhileTheWindowIsActive)
{
    GraphicsWindowHooks hooks;
    hooks.windowActive = [] { return g_active; };
    Graphics_SetWindowHooks(hooks);
    g_active = true;
    Display_SetMouse(20, 30);
    if (Display_GetMouseX() != 20 || Display_GetMouseY() != 30) {
        GTEST_SKIP() << "the video driver moves no desktop cursor";
    }
    g_active = false;
    Display_SetMouse(40, 50);
    EXPECT_EQ(Display_GetMouseX(), 20);
    EXPECT_EQ(Display_GetMouseY(), 30);
}

TEST_F(DisplayTest, AnisotropicSamplersCarryTheirLevelWhereOffered)
{
    struct Case {
        bool anisotropic;
        int level;
        float want;
    };
    const float most = Device_MaxAnisotropy();
    const Case cases[] = {
        {false, 8, 1.0f},
        {true, 4, most > 1.0f ? std::min(4.0f, most) : 1.0f},
        {true, 64, most > 1.0f ? most : 1.0f},
        {true, 0, 1.0f},
    };
    for (const Case& c : cases) {
        DeviceSamplerDesc d;
        d.anisotropic = c.anisotropic;
        d.maxAnisotropy = c.level;
        DeviceSamplerState* s = nullptr;
        ASSERT_EQ(Device_CreateSamplerState(d, &s), kDeviceOk);
        EXPECT_FLOAT_EQ(Device_SamplerAnisotropy(s), c.want) << c.level;
        Device_ReleaseSamplerState(s);
    }
}

TEST_F(DisplayTest, AContextLostToAResetIsReplacedInTheSameFrameAndDrawsAgain)
{
    // A real reset cannot be caused here (llvmpipe under EGL makes no
    // context that loses itself); the injected one takes the same path.
    D3DTexture* target = MakeTarget(16, 16);
    ASSERT_TRUE(Graphics_StartFrame());
    Device_InjectContextResetOnNextPresent();
    ASSERT_TRUE(Graphics_EndFrame(true));
    EXPECT_TRUE(Graphics_DeviceReady());
    ASSERT_TRUE(Graphics_StartFrame());
    BindTarget(target);
    RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
    Quad(0, 0, 8, 8, 0xFF0000FF);
    ExpectNear(Read(target, 2, 2), {255, 0, 0, 255});
    Graphics_EndDeviceFrame();
}

// Making the device names its kind on the console (the software rasteriser
// here stands where the fallback device would), and a display reset names
// the resize of the back buffer.
TEST_F(DisplayTest, MakingTheDeviceAndResettingTheDisplayTellTheConsole)
{
    const std::string adapter = Device_AdapterDescription();
    const bool software = adapter.find("llvmpipe") != std::string::npos ||
                          adapter.find("softpipe") != std::string::npos;
    ASSERT_TRUE(Graphics_StartFrame());
    Device_InjectContextResetOnNextPresent();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Graphics_EndFrame(true));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(software ? "DirectX11: Using warp device\n" : "DirectX11: Using hardware device\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Resizing swap chain...\n"), std::string::npos) << out;

    testing::internal::CaptureStdout();
    EXPECT_TRUE(Graphics_OnDisplayReset());
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Resizing swap chain...\n"), std::string::npos) << out;
}

TEST_F(DisplayTest, ASurfaceRegionIsCopiedAsAQuadThroughTheTargetsFullView)
{
    D3DTexture* source = D3DTexture_Create(8, 8, 0, 0, kTexFormatRGBA8);
    made.push_back(source);
    // Left half red, right half green.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            uint8_t* p = source->pixels + (y * 8 + x) * 4;
            p[0] = x < 4 ? 255 : 0, p[1] = x < 4 ? 0 : 255, p[2] = 0, p[3] = 255;
        }
    }
    D3DTexture* target = MakeTarget(32, 32);
    ASSERT_TRUE(Graphics_StartFrame());
    Graphics_SetRenderTarget(0, target);
    // A smaller viewport and a view elsewhere: the copy ignores both and
    // puts them back.
    Graphics_SetViewPort(0, 0, 16, 16);
    Graphics_SetupView(100, 100, 16, 16, 0);
    const Matrix44 view = GR_Matrix(kMatrixView);
    RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
    Graphics_CopySurfaceRect(20, 10, source, 4, 0, 4, 8);
    ExpectNear(Read(target, 21, 12), {0, 255, 0, 255});
    ExpectNear(Read(target, 23, 17), {0, 255, 0, 255});
    ExpectNear(Read(target, 19, 12), {0, 0, 0, 0});
    ExpectNear(Read(target, 24, 12), {0, 0, 0, 0});
    ExpectNear(Read(target, 21, 18), {0, 0, 0, 0});
    int x, y, w, h;
    Graphics_GetViewPort(&x, &y, &w, &h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
    EXPECT_EQ(std::memcmp(&GR_Matrix(kMatrixView), &view, sizeof view), 0);
    Graphics_EndDeviceFrame();
}

}  // namespace
