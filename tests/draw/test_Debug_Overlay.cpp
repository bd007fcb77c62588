// Debug text in the debug font (pen arithmetic and widths), and the
// overlay's screen pass at the end of a device frame, read back: its
// pages land in target pixels from the top left, only while switched on,
// and the frame's view, viewport and states come back while the world
// matrix is left at the identity.
#include <cstring>
#include <vector>

#include "../graphics/Graphics_Fixture.h"
#include "draw/Debug_OverlayPass.h"
#include "draw/Debug_Text.h"
#include "graphics/Graphics_Batch.h"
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
        {"H", 10.9f, 100, 10},   // the pen starts at 10; 21 - 10.9 truncated
        {"Hi", 10.7f, 100, 15},  // 26 - 10.7
    };
    ASSERT_TRUE(Graphics_StartFrame());
    for (const auto& c : cases) EXPECT_EQ(Debug_DrawText(c.x, 20, 1, 1, 0xFFFFFFFF, c.text, c.max), c.width) << c.text;
    EXPECT_EQ(Debug_DrawText(0, 0, 2, 1, 0xFFFFFFFF, "Hi", 100), 32) << "x scale";
    EXPECT_EQ(Debug_DrawTextf(10, 100, 0xFF000000, 0xFFFFFFFF, "%s", "Hi"), 18);
    EXPECT_EQ(Debug_DrawTextf(10, 100, 0xFF000000, 0xFFFFFFFF, nullptr), 0);
    Graphics_EndDeviceFrame();
}

struct Batches {
    std::vector<TexturedVertex> vertices;
    std::vector<int> kinds;
};

void Collect(const BatchCapture& c, void* user)
{
    auto* b = static_cast<Batches*>(user);
    const auto* v = reinterpret_cast<const TexturedVertex*>(c.bytes);
    b->vertices.insert(b->vertices.end(), v, v + c.count);
    b->kinds.push_back(c.kind);
}

// The vertices themselves: a glyph is two triangles over its box from the
// truncated pen (texture coordinates from the box alone), a space only
// moves the pen, the outline is four diagonal copies under the text, and a
// rectangle is a four-vertex strip.
TEST_F(DebugOverlayTest, GlyphQuadsOutlinesAndRectanglesInTheBatch)
{
    ASSERT_TRUE(Graphics_StartFrame());
    Graphics_Flush();
    Batches b;
    Graphics_SetBatchObserver(Collect, &b);
    EXPECT_EQ(Debug_DrawText(10.6f, 20.9f, 1, 1, 0xFF0000FFu, "H i", 100), 22);  // 33 - 10.6
    Graphics_Flush();
    ASSERT_EQ(b.vertices.size(), 12u);
    const struct {
        float x0, x1, y0, y1, u0, u1, v0, v1;
    } quads[] = {{10, 21, 20, 33, 94 / 256.0f, 105 / 256.0f, 32 / 128.0f, 45 / 128.0f},
                 {28, 33, 20, 34, 98 / 256.0f, 103 / 256.0f, 65 / 128.0f, 79 / 128.0f}};
    for (int q = 0; q < 2; ++q) {
        const auto& e = quads[q];
        const float corners[6][4] = {{e.x0, e.y0, e.u0, e.v0}, {e.x1, e.y0, e.u1, e.v0}, {e.x1, e.y1, e.u1, e.v1},
                                     {e.x1, e.y1, e.u1, e.v1}, {e.x0, e.y1, e.u0, e.v1}, {e.x0, e.y0, e.u0, e.v0}};
        for (int k = 0; k < 6; ++k) {
            const TexturedVertex& v = b.vertices[size_t(6 * q + k)];
            EXPECT_EQ(v.x, corners[k][0]) << q << k;
            EXPECT_EQ(v.y, corners[k][1]) << q << k;
            EXPECT_FLOAT_EQ(v.u, corners[k][2]) << q << k;
            EXPECT_FLOAT_EQ(v.v, corners[k][3]) << q << k;
            EXPECT_EQ(v.z, 0.7f);
            EXPECT_EQ(v.colour, 0xFF0000FFu);
        }
    }
    // Twice as tall, the top still at the truncated y.
    b.vertices.clear();
    Debug_DrawText(0, 5.5f, 1, 2, 0xFFFFFFFFu, "H", 100);
    Graphics_Flush();
    ASSERT_EQ(b.vertices.size(), 6u);
    EXPECT_EQ(b.vertices[0].y, 5.0f);
    EXPECT_EQ(b.vertices[2].y, 5.0f + 26.0f);
    // The outline: four copies one pixel off diagonally, then the text.
    b.vertices.clear();
    EXPECT_EQ(Debug_DrawTextf(10, 100, 0xFF000000u, 0xFFFFFFFFu, "%c", 'H'), 13);
    Graphics_Flush();
    ASSERT_EQ(b.vertices.size(), 30u);
    const float origins[5][2] = {{9, 99}, {11, 99}, {9, 101}, {11, 101}, {10, 100}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(b.vertices[size_t(6 * k)].x, origins[k][0]) << k;
        EXPECT_EQ(b.vertices[size_t(6 * k)].y, origins[k][1]) << k;
        EXPECT_EQ(b.vertices[size_t(6 * k)].colour, k < 4 ? 0xFF000000u : 0xFFFFFFFFu) << k;
    }
    // The rectangle's strip.
    b.vertices.clear();
    b.kinds.clear();
    Debug_DrawRect(10, 20, 100, 15, 0x80FFFFFFu);
    Graphics_Flush();
    ASSERT_EQ(b.vertices.size(), 4u);
    EXPECT_EQ(b.kinds.back(), kPrimTriangleStrip);
    const float strip[4][2] = {{10, 35}, {10, 20}, {110, 35}, {110, 20}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(b.vertices[size_t(k)].x, strip[k][0]) << k;
        EXPECT_EQ(b.vertices[size_t(k)].y, strip[k][1]) << k;
        EXPECT_EQ(b.vertices[size_t(k)].z, 0.0f);
    }
    Graphics_SetBatchObserver(nullptr, nullptr);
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
        // A world transform the game set and left.
        Matrix44 moved;
        Matrix_Identity(&moved);
        moved(3, 0) = 40.0f;
        GR_Matrix_Set(kMatrixWorld, moved.m);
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
        // Every frame ends with the world at the identity, pages or none.
        Matrix44 identity;
        Matrix_Identity(&identity);
        EXPECT_EQ(std::memcmp(&GR_Matrix(kMatrixWorld), &identity, sizeof identity), 0) << c.flags;
    }
}

}  // namespace
