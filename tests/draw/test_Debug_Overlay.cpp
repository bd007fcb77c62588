// Debug text in the debug font (pen arithmetic and widths), and the
// overlay's screen pass at the end of a device frame, read back: its
// pages land in target pixels from the top left, only while switched on,
// and the frame's view, viewport and states come back.
#include <cstring>

#include "../graphics/Graphics_Fixture.h"
#include "draw/Debug_OverlayPass.h"
#include "draw/Debug_Text.h"
#include "host/Debug_Overlay.h"
#include "sprite/TextureGroup.h"

namespace {

class DebugOverlayTest : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        DebugOverlay_Install();
        TextureGroup_Clear();
    }
    void TearDown() override
    {
        DebugOverlay_SetFlags(0);
        DebugOverlay_SetAudioDisplay(nullptr);
        Graphics_SetOverlayHook(nullptr);
        Debug_SetTextDrawer(DebugTextDrawer{});
        DebugText_Shutdown();
        GraphicsTest::TearDown();
    }
    // Pixels in the box whose alpha is above 0 (anything drawn), and those
    // also bright (the text on top).
    void Count(D3DTexture* target, int x0, int y0, int x1, int y1, int* drawn, int* bright)
    {
        *drawn = *bright = 0;
        std::vector<uint8_t> block = Graphics_GetTextureData(target, x0, y0, x1 - x0, y1 - y0);
        for (size_t i = 0; i + 3 < block.size(); i += 4) {
            if (block[i + 3] > 0) ++*drawn;
            if (block[i] > 200 && block[i + 1] > 200 && block[i + 2] > 200) ++*bright;
        }
    }
};

TEST_F(DebugOverlayTest, TextAdvancesByTheFixedGlyphBoxes)
{
    EXPECT_EQ(Debug_LineHeight(), 15.0f);
    EXPECT_EQ(Debug_TextWidth("Name:", 100), 53);
    const struct {
        const char* text;
        float x;
        int32_t max;
        int32_t width;
    } cases[] = {
        {"Hi", 10, 100, 16},     // H 11 + i 5
        {"", 10.7f, 100, 0},
        {" ", 10, 100, 7},
        {"\t", 0, 100, 0},       // already on a multiple of 64
        {"\t", 1, 100, 63},
        {"\t", 64, 100, 0},
        {"\t", 65, 100, 63},
        {"Hello", 0, 2, 22},     // "He" only
        {"H", 10.9f, 100, 11},   // from the truncated pen
    };
    ASSERT_TRUE(Graphics_StartFrame());
    for (const auto& c : cases) EXPECT_EQ(Debug_DrawText(c.x, 20, 1, 1, 0xFFFFFFFF, c.text, c.max), c.width) << c.text;
    EXPECT_EQ(Debug_DrawText(0, 0, 2, 1, 0xFFFFFFFF, "Hi", 100), 32) << "x scale";
    EXPECT_EQ(Debug_DrawTextf(10, 100, 0xFF000000, 0xFFFFFFFF, "%s", "Hi"), 18);
    EXPECT_EQ(Debug_DrawTextf(10, 100, 0xFF000000, 0xFFFFFFFF, nullptr), 0);
    Graphics_EndDeviceFrame();
}

void RedBox() { Debug_DrawRect(20, 20, 10, 5, 0xFF0000FF); }

TEST_F(DebugOverlayTest, TheScreenPassDrawsItsPagesInTargetPixelsOnlyWhileSwitchedOn)
{
    DebugOverlay_SetAudioDisplay(RedBox);
    TextureGroup group;
    group.name = "Default";
    TextureGroup_Add(group);
    struct Case {
        uint32_t flags;
        bool box, page;
    } cases[] = {{0, false, false}, {kOverlayOn | kOverlayAudioSyncGroups, true, false},
                 {kOverlayOn | kOverlayTextureGroups, false, true}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Graphics_StartFrame());
        D3DTexture* target = MakeTarget(256, 160);
        // A view and port elsewhere, as the last room view may leave them.
        Graphics_SetViewPort(0, 0, 64, 32);
        Graphics_SetupView(300, 300, 64, 32, 0);
        const Matrix44 view = GR_Matrix(kMatrixView);
        RenderStateManager::SetRenderState(kRS_ZTestEnable, 1);
        DebugOverlay_SetFlags(c.flags);
        Graphics_EndDeviceFrame();
        const Pixel inside = Read(target, 22, 22), outside = Read(target, 31, 22);
        if (c.box) {
            ExpectNear(inside, {255, 0, 0, 255});
            ExpectNear(outside, {0, 0, 0, 0}, 0);
        } else {
            ExpectNear(inside, {0, 0, 0, 0}, 0);
        }
        int drawn = 0, bright = 0;
        // "Texture Group Info" from (10, 100), glyph tops on its first row.
        Count(target, 10, 100, 140, 113, &drawn, &bright);
        EXPECT_EQ(bright > 20, c.page) << c.flags;
        Count(target, 0, 40, 256, 98, &drawn, &bright);
        EXPECT_EQ(drawn, 0) << "nothing above the page";
        // The group's row, three line heights lower.
        Count(target, 10, 145, 60, 158, &drawn, &bright);
        EXPECT_EQ(bright > 10, c.page) << c.flags;
        int x, y, w, h;
        Graphics_GetViewPort(&x, &y, &w, &h);
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 32);
        EXPECT_EQ(std::memcmp(&GR_Matrix(kMatrixView), &view, sizeof view), 0);
        EXPECT_EQ(RenderStateManager::GetRenderState(kRS_ZTestEnable), 1u);
    }
}

}  // namespace
