// What the renderer puts in its targets, read back: orientation, blending,
// alpha test, depth, culling, on render targets and on the back buffer.
#include <algorithm>
#include <cmath>

#include "Graphics_Fixture.h"

namespace {

constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFFFF0000;

TEST_F(GraphicsTest, QuadAtTheTopLeftReadsBackInTheFirstRows)
{
    D3DTexture* target = MakeTarget(64, 64);
    Quad(0, 0, 8, 8, kRed);
    for (int y : {0, 7}) {
        for (int x : {0, 7}) ExpectNear(Read(target, x, y), {255, 0, 0, 255}, 0);
    }
    ExpectNear(Read(target, 8, 0), {0, 0, 0, 0}, 0);
    ExpectNear(Read(target, 0, 8), {0, 0, 0, 0}, 0);
    ExpectNear(Read(target, 63, 63), {0, 0, 0, 0}, 0);
}

TEST_F(GraphicsTest, ThePresentedFrameIsUpright)
{
    BindTarget(Graphics_GetScreenTarget());
    Quad(0, 0, kWindowWidth, 8, kRed);
    Quad(0, kWindowHeight - 8, kWindowWidth, kWindowHeight, kGreen);
    Graphics_DrawScreenToBackBuffer();
    ExpectNear(ReadBack(0, 0), {255, 0, 0, 255});
    ExpectNear(ReadBack(kWindowWidth - 1, 7), {255, 0, 0, 255});
    ExpectNear(ReadBack(0, kWindowHeight - 1), {0, 255, 0, 255});
    ExpectNear(ReadBack(10, 30), {0, 0, 0, 255});
}

// One factor of the blend equation for a channel (alpha uses the alpha
// mapping of the factor, as the device state does).
float Factor(int f, const float s[4], const float d[4], int c)
{
    if (c == 3) {
        switch (f) {
        case 3: f = 5; break;
        case 4: f = 6; break;
        case 9: f = 7; break;
        case 10: f = 8; break;
        default: break;
        }
    }
    switch (f) {
    case 2: return 1;
    case 3: return s[c];
    case 4: return 1 - s[c];
    case 5: return s[3];
    case 6: return 1 - s[3];
    case 7: return d[3];
    case 8: return 1 - d[3];
    case 9: return d[c];
    case 10: return 1 - d[c];
    case 11: return c == 3 ? 1 : std::min(s[3], 1 - d[3]);
    case 14: return 0;  // the constant blend colour is (0, 0, 0, 0)
    case 15: return 1;
    default: return 0;
    }
}

TEST_F(GraphicsTest, BlendFactorsFollowTheTable)
{
    const uint8_t src[4] = {255, 128, 0, 128};
    const uint8_t dst[4] = {51, 102, 153, 204};
    const float s[4] = {src[0] / 255.f, src[1] / 255.f, src[2] / 255.f, src[3] / 255.f};
    const float d[4] = {dst[0] / 255.f, dst[1] / 255.f, dst[2] / 255.f, dst[3] / 255.f};
    const uint32_t srcWord = uint32_t(src[0]) | uint32_t(src[1]) << 8 | uint32_t(src[2]) << 16 | uint32_t(src[3]) << 24;
    const uint32_t dstWord = uint32_t(dst[0]) | uint32_t(dst[1]) << 8 | uint32_t(dst[2]) << 16 | uint32_t(dst[3]) << 24;
    const int factors[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15};
    D3DTexture* target = MakeTarget(16, 16);
    int x = 0;
    struct Case {
        int src, dest, x;
    };
    std::vector<Case> cases;
    for (int sf : factors) cases.push_back({sf, 6, 0});
    for (int df : factors) cases.push_back({5, df, 0});
    // Each case in its own pixel: destination first with blending off,
    // then the source blended over it.
    for (Case& c : cases) {
        c.x = x++;
        int px = c.x % 16, py = c.x / 16;
        RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
        Quad(float(px), float(py), float(px + 1), float(py + 1), dstWord);
        RenderStateManager::SetRenderState(kRS_BlendEnable, 1);
        RenderStateManager::SetRenderState(kRS_SrcBlend, uint32_t(c.src));
        RenderStateManager::SetRenderState(kRS_DestBlend, uint32_t(c.dest));
        RenderStateManager::SetRenderState(kRS_SrcBlendAlpha, uint32_t(c.src));
        RenderStateManager::SetRenderState(kRS_DestBlendAlpha, uint32_t(c.dest));
        Quad(float(px), float(py), float(px + 1), float(py + 1), srcWord);
    }
    for (const Case& c : cases) {
        Pixel want{};
        for (int ch = 0; ch < 4; ++ch) {
            float v = s[ch] * Factor(c.src, s, d, ch) + d[ch] * Factor(c.dest, s, d, ch);
            want[size_t(ch)] = uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
        }
        SCOPED_TRACE(::testing::Message() << "src " << c.src << " dest " << c.dest);
        ExpectNear(Read(target, c.x % 16, c.x / 16), want, 2);
    }
}

TEST_F(GraphicsTest, AlphaPassesThroughUnblendedAndTheAlphaTestKeepsOnlyWhatIsAbove)
{
    D3DTexture* target = MakeTarget(8, 8);
    RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
    Quad(0, 0, 1, 1, 0x80FFFFFF);
    EXPECT_EQ(Read(target, 0, 0)[3], 128);

    RenderStateManager::SetRenderState(kRS_AlphaTestEnable, 1);
    RenderStateManager::SetRenderState(kRS_AlphaRef, 128);
    Quad(1, 0, 2, 1, 0x81FFFFFF);
    Quad(2, 0, 3, 1, 0x80FFFFFF);
    EXPECT_EQ(Read(target, 1, 0)[3], 129);
    EXPECT_EQ(Read(target, 2, 0)[3], 0);
}

TEST_F(GraphicsTest, DepthTestAndDepthWrite)
{
    D3DTexture* target = MakeTarget(8, 8);
    RenderStateManager::SetRenderState(kRS_ZTestEnable, 1);
    // Nearer first: the farther quad behind it is hidden.
    Quad(0, 0, 4, 4, kRed, -100);
    Quad(0, 0, 4, 4, kGreen, 100);
    ExpectNear(Read(target, 1, 1), {255, 0, 0, 255});
    // Without depth writes the nearer quad leaves no depth behind.
    RenderStateManager::SetRenderState(kRS_ZWriteEnable, 0);
    Quad(4, 4, 8, 8, kRed, -100);
    RenderStateManager::SetRenderState(kRS_ZWriteEnable, 1);
    Quad(4, 4, 8, 8, kGreen, 100);
    ExpectNear(Read(target, 5, 5), {0, 255, 0, 255});
    // With the test off the last quad wins.
    RenderStateManager::SetRenderState(kRS_ZTestEnable, 0);
    Quad(0, 0, 4, 4, kBlue, 100);
    ExpectNear(Read(target, 1, 1), {0, 0, 255, 255});
}

// Both orthographic view paths put the near plane one unit in front of the
// eye at -16000: the nearest clamped depth is clipped, the farthest drawn.
TEST_F(GraphicsTest, BothViewPathsClipTheNearestDepthAndDrawTheFarthest)
{
    D3DTexture* target = MakeTarget(8, 8);
    RenderStateManager::SetRenderState(kRS_ZTestEnable, 1);
    Quad(0, 0, 2, 2, kRed, -16000);
    Quad(2, 0, 4, 2, kGreen, 16000);
    Quad(4, 0, 6, 2, kRed, -15998);
    Graphics_SetupView(0, 0, 8, 8, 0);
    Quad(0, 4, 2, 6, kRed, -16000);
    Quad(2, 4, 4, 6, kGreen, 16000);
    Quad(4, 4, 6, 6, kRed, -15998);
    for (int y : {1, 5}) {
        ExpectNear(Read(target, 1, y), {0, 0, 0, 0}, 0);
        ExpectNear(Read(target, 3, y), {0, 255, 0, 255});
        ExpectNear(Read(target, 5, y), {255, 0, 0, 255});
    }
}

TEST_F(GraphicsTest, CullModeOneRemovesTrianglesClockwiseInThePicture)
{
    // Clockwise as seen (y grows downwards): right, then down-left.
    auto drawPair = [&] {
        Triangle(0, 0, 8, 0, 0, 8, kRed);      // clockwise
        Triangle(16, 0, 16, 8, 24, 0, kGreen); // counter-clockwise
    };
    D3DTexture* target = MakeTarget(32, 16);
    RenderStateManager::SetRenderState(kRS_CullMode, 1);
    drawPair();
    ExpectNear(Read(target, 1, 1), {0, 0, 0, 0}, 0);
    ExpectNear(Read(target, 17, 1), {0, 255, 0, 255});

    D3DTexture* second = MakeTarget(32, 16);
    RenderStateManager::SetRenderState(kRS_CullMode, 2);
    drawPair();
    ExpectNear(Read(second, 1, 1), {255, 0, 0, 255});
    ExpectNear(Read(second, 17, 1), {0, 0, 0, 0}, 0);

    // The back buffer: the same triangles, the same picture.
    Graphics_SetRenderTarget(0, nullptr);
    Graphics_SetViewPort(0, 0, kWindowWidth, kWindowHeight);
    Graphics_SetViewArea(0, 0, kWindowWidth, kWindowHeight, 0);
    const float black[4] = {0, 0, 0, 1};
    Device_ClearRenderTarget(nullptr, black);
    RenderStateManager::SetRenderState(kRS_CullMode, 1);
    drawPair();
    ExpectNear(ReadBack(1, 1), {0, 0, 0, 255});
    ExpectNear(ReadBack(17, 1), {0, 255, 0, 255});
}

TEST_F(GraphicsTest, FogWithEqualStartAndEndUsesARangeOfOne)
{
    D3DTexture* target = MakeTarget(8, 8);
    // World depth 0 sits 16000 in front of the eye: a fog start and end of
    // 16000 puts a quad at depth 0.5 half way into the fog.
    RenderStateManager::SetRenderState(kRS_FogEnable, 1);
    RenderStateManager::SetRenderState(kRS_FogColour, 0xFF0000);
    RenderStateManager::SetRenderState(kRS_FogStart, RenderState_FloatBits(16000.0f));
    RenderStateManager::SetRenderState(kRS_FogEnd, RenderState_FloatBits(16000.0f));
    Quad(0, 0, 4, 4, kRed, 0.5f);
    ExpectNear(Read(target, 1, 1), {128, 0, 128, 255}, 3);
}

}  // namespace
