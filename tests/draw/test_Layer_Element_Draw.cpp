// Background and sprite elements drawn offscreen and read back: a colour
// background at half alpha over the whole target, a sprite background
// single, tiled each way and stretched over the room, and a sprite element
// with its layer's offset and scale, and legacy tiles and tile elements
// culled against the view and drawn as parts of their sprite.
#include <gtest/gtest.h>

#include <vector>

#include "Batch_Capture.h"
#include "draw/Draw_LayerElements.h"
#include "draw/Draw_Tilemap.h"
#include "graphics/Graphics_Fixture.h"
#include "graphics/Graphics_Frame.h"
#include "room/Layer.h"
#include "room/Layer_Internal.h"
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

TEST_F(LayerElementDraw, LegacyTilesAndTileElementsDrawTheirPartInTheView)
{
    // Legacy tiles: the visible one in the view draws its part of frame 0
    // (red) at its place plus the layer's offset, scaled; an invisible one, one
    // outside the view and one of a missing sprite draw nothing.
    InitLayerPools();
    CLayerOldTilemapElement list;
    LegacyTileBlock* block = Layer_AppendTileBlock(&list);
    LegacyTile shown;
    shown.index = m_sprite;
    shown.x = 6, shown.y = 4;
    shown.left = 2, shown.width = 2, shown.height = 2;
    shown.xscale = 2;
    LegacyTile hidden = shown, outside = shown, missing = shown;
    hidden.visible = false, hidden.x = 20;
    outside.x = 200;
    missing.index = 999, missing.x = 26;
    for (const LegacyTile& t : {shown, hidden, outside, missing}) block->tiles[block->used++] = t;
    layer.xoffset = 1;
    Graphics_SetViewArea(0, 0, 32, 16, 0);
    Clear();
    Draw_LegacyTiles(&layer, &list);
    Graphics_Flush();
    Expect(7, 4, kRed);
    Expect(10, 5, kRed);
    Expect(6, 4, kNone);
    Expect(11, 4, kNone);
    Expect(21, 4, kNone);
    Expect(27, 4, kNone);

    // A tile element at half alpha: as a part of the sprite, its alpha byte
    // truncated (127), like every part draw.
    CLayerTileElement tile;
    tile.spriteIndex = m_sprite;
    tile.x = 2, tile.y = 2;
    tile.left = 2, tile.width = 2, tile.height = 2;
    tile.alpha = 0.5f;
    tile.visible = true;
    struct Vertex {
        float u, v;
        uint32_t colour;
        float x, y, z;
    };
    BatchCaptureScope capture;
    Draw_TileElement(&tile, 0, 0);
    const std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].count, 6);
    for (int64_t i = 0; i < batches[0].count; ++i) EXPECT_EQ(batches[0].At<Vertex>(i).colour >> 24, 127u) << i;
    // Outside the view: nothing.
    tile.x = 300;
    Draw_TileElement(&tile, 0, 0);
    EXPECT_TRUE(capture.Take().empty());
    list.kind = LAYER_ELEMENT_OLD_TILEMAP;
    Layer_ReleaseOwned(&list);
}

}  // namespace
