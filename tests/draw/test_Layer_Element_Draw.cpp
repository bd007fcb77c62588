// Background and sprite elements drawn offscreen and read back: a colour
// background at half alpha over the whole target, a sprite background
// single, tiled each way and stretched over the room, and a sprite element
// with its layer's offset and scale.
#include <gtest/gtest.h>

#include <vector>

#include "draw/Draw_LayerElements.h"
#include "graphics/Graphics_Fixture.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "sprite/Sprite_Table.h"

namespace {

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kNone = 0;

Pixel Of(uint32_t c) { return {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)}; }

class LayerElementDraw : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // Two frames of 4 x 4: red, then green; origin (2, 2), which the
        // background drawing must not use.
        std::vector<uint32_t> pixels(8 * 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) pixels[size_t(y * 8 + x)] = x < 4 ? kRed : kGreen;
        m_sprite = Sprite_AddEmpty();
        Sprite_Data(m_sprite)->LoadFromPixels(reinterpret_cast<const uint8_t*>(pixels.data()), 8, 4, 2, 0, false,
                                              false, 2, 2, true);
        m_target = MakeTarget(32, 16);
        Graphics_SetDepth(0);
        room.width = 32;
        room.height = 16;
    }
    void TearDown() override
    {
        Sprite_Shutdown();
        GraphicsTest::TearDown();
    }
    void Clear()
    {
        Graphics_Flush();
        Graphics_Clear(0, 1.0f, 3);
    }
    void Expect(int x, int y, uint32_t c) { ExpectNear(Read(m_target, x, y), Of(c), 2); }

    CRoom room;
    CLayer layer;
    int32_t m_sprite = -1;
    D3DTexture* m_target = nullptr;
};

TEST_F(LayerElementDraw, AColourBackgroundCoversTheWholeTargetAtItsAlpha)
{
    LayerBackground b;
    b.blend = 0x0000FF;  // red
    b.alpha = 0.5f;
    CLayerBackgroundElement e;
    e.background = &b;
    Graphics_Clear(0xFFFF0000u, 1.0f, 3);  // blue
    // A view elsewhere in the room changes nothing: the quad is in clip space.
    Graphics_SetViewArea(100, 100, 32, 16, 0);
    Draw_BackgroundElement(&room, &layer, &e);
    Graphics_Flush();
    for (auto [x, y] : {std::pair{0, 0}, std::pair{31, 15}, std::pair{16, 8}})
        ExpectNear(Read(m_target, x, y), Pixel{128, 0, 127, 191}, 2);  // alpha blends too
    e.background = nullptr;
}

TEST_F(LayerElementDraw, SpriteBackgroundsSingleTiledAndStretched)
{
    LayerBackground b;
    b.spriteIndex = m_sprite;
    b.blend = 0xFFFFFF;
    b.imageIndex = 1;  // green
    CLayerBackgroundElement e;
    e.background = &b;
    layer.xoffset = 2;
    layer.yoffset = 1;
    struct Case {
        bool h, v, stretch;
        std::vector<std::tuple<int, int, uint32_t>> pixels;
    } cases[] = {
        // One image at the layer's offset, not at minus the origin.
        {false, false, false, {{2, 1, kGreen}, {5, 4, kGreen}, {1, 1, kNone}, {6, 1, kNone}, {2, 5, kNone}}},
        {true, false, false, {{0, 1, kGreen}, {30, 4, kGreen}, {0, 0, kNone}, {10, 6, kNone}}},
        {false, true, false, {{2, 0, kGreen}, {5, 15, kGreen}, {1, 8, kNone}, {6, 8, kNone}}},
        {true, true, false, {{0, 0, kGreen}, {31, 15, kGreen}, {17, 9, kGreen}}},
        // Stretched over the room from the offset.
        {false, false, true, {{2, 1, kGreen}, {31, 15, kGreen}, {1, 1, kNone}}},
    };
    for (const Case& c : cases) {
        Clear();
        b.tileH = c.h, b.tileV = c.v, b.stretch = c.stretch;
        Draw_BackgroundElement(&room, &layer, &e);
        Graphics_Flush();
        for (auto [x, y, colour] : c.pixels) {
            SCOPED_TRACE(testing::Message() << c.h << c.v << c.stretch << " at " << x << "," << y);
            Expect(x, y, colour);
        }
    }
    EXPECT_EQ(Sprite_Data(m_sprite)->xorigin, 2);
    // Invisible: nothing.
    Clear();
    b.visible = false;
    Draw_BackgroundElement(&room, &layer, &e);
    Graphics_Flush();
    Expect(10, 5, kNone);
    e.background = nullptr;
}

TEST_F(LayerElementDraw, SpriteElementsUseTheirOriginTheLayerOffsetAndScale)
{
    CLayerSpriteElement e;
    e.spriteIndex = m_sprite;
    e.x = 10, e.y = 6;
    e.xscale = 2;
    layer.xoffset = 4;
    Clear();
    Draw_SpriteElement(&layer, &e);
    Graphics_Flush();
    // Origin (2, 2) scaled: from x 14 - 4 = 10 to 18, y 4 to 8.
    Expect(10, 4, kRed);
    Expect(17, 7, kRed);
    Expect(9, 5, kNone);
    Expect(18, 5, kNone);
    Expect(12, 8, kNone);
    e.spriteIndex = 12345;  // missing: nothing, no crash
    Draw_SpriteElement(&layer, &e);
}

}  // namespace
