// Tiles drawn offscreen and read back: a tilemap's plain, mirrored,
// flipped and rotated cells, an animated tile's frames, and words whose
// index or frame lies outside the tileset (nothing drawn); the cells a
// view culls, captured from the batch.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Batch_Capture.h"
#include "draw/Draw_Tilemap.h"
#include "draw/GR_Draw.h"
#include "graphics/Graphics_Fixture.h"
#include "room/Layer.h"
#include "room/Layer_Internal.h"
#include "room/Tilemap.h"
#include "sprite/Background_Table.h"
#include "sprite/GR_Quads.h"
#include "sprite/Texture_PageEntry.h"

namespace {

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000, kWhite = 0xFFFFFFFF,
                   kYellow = 0xFF00FFFF;

struct TileVertexAt {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

Pixel Of(uint32_t c) { return {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)}; }

class TileDraw : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        InitLayerPools();
        // Image tiles of 4 x 4: 0 empty, 1 four quadrants (red, green / blue,
        // white), 2 yellow. Tile 1 animates: frame 0 shows 1, frame 1 shows 2.
        std::vector<uint32_t> pixels(12 * 4, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                pixels[size_t(y * 12 + 4 + x)] = y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kWhite);
                pixels[size_t(y * 12 + 8 + x)] = kYellow;
            }
        const uint32_t table[6] = {0, 0, 1, 2, 2, 2};
        std::memcpy(m_table, table, sizeof table);
        m_tileset.texture = GR_Texture_CreateFromRGBA(12, 4, reinterpret_cast<const uint8_t*>(pixels.data()));
        m_tileset.tileWidth = m_tileset.tileHeight = 4;
        m_tileset.columns = 3;
        m_tileset.tileCount = 3;
        m_tileset.frameCount = 2;
        m_tileset.frames = m_table;
        m_id = Background_Add(m_tileset, "ts_quadrants");
        m_target = MakeTarget(32, 8);
        Graphics_SetDepth(0);
        // draw_tile draws in the draw colour: white shows the tiles as they are.
        GR_Draw_SetColourDirect(0xFFFFFF);
        GR_Draw_SetAlphaDirect(1);
    }
    void TearDown() override
    {
        Background_Clear();
        GraphicsTest::TearDown();
    }
    CLayerTilemapElement* Map(const std::vector<uint32_t>& words)
    {
        auto* e = static_cast<CLayerTilemapElement*>(CLayerManager::NewElement(LAYER_ELEMENT_TILEMAP));
        e->tileset = m_id;
        e->width = e->height = 0;
        Tilemap_Resize(e, int64_t(words.size()), 1);
        for (size_t i = 0; i < words.size(); ++i) Tilemap_Set(e, int32_t(i), 0, words[i]);
        return e;
    }
    void Free(CLayerTilemapElement* e)
    {
        Layer_ReleaseOwned(e);
        Layer_ReturnElement(e);
    }
    // The four quadrant colours of the 4 x 4 cell at x.
    void ExpectCell(int x, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br)
    {
        ExpectNear(Read(m_target, x + 1, 1), Of(tl), 2);
        ExpectNear(Read(m_target, x + 3, 1), Of(tr), 2);
        ExpectNear(Read(m_target, x + 1, 3), Of(bl), 2);
        ExpectNear(Read(m_target, x + 3, 3), Of(br), 2);
    }

    CBackground m_tileset;
    uint8_t m_table[24];
    int32_t m_id = -1;
    D3DTexture* m_target = nullptr;
};

TEST_F(TileDraw, MirroredFlippedAndRotatedCells)
{
    CLayerTilemapElement* e =
        Map({1, 1 | kTileMirror, 1 | kTileFlip, 1 | kTileRotate, 1 | kTileMirror | kTileFlip, 7, 0});
    Draw_Tilemap(e, 0, 0);
    Graphics_Flush();
    ExpectCell(0, kRed, kGreen, kBlue, kWhite);
    ExpectCell(4, kGreen, kRed, kWhite, kBlue);
    ExpectCell(8, kBlue, kWhite, kRed, kGreen);
    // A quarter turn clockwise on screen: the left column goes to the top.
    ExpectCell(12, kBlue, kRed, kWhite, kGreen);
    ExpectCell(16, kWhite, kBlue, kGreen, kRed);
    // Index 7 is past the tile count; 0 is empty.
    ExpectCell(20, 0, 0, 0, 0);
    ExpectCell(24, 0, 0, 0, 0);
    Free(e);
}

TEST_F(TileDraw, AnimatedTileFramesAndOutOfRangeFrames)
{
    CLayerTilemapElement* e = Map({1});
    e->frame = 1.6f;  // truncated
    Draw_Tilemap(e, 0, 0);
    // Frame 2 is past the frames per tile: nothing.
    Draw_Tile(Background_Data(m_id), 1, 2, 8, 0);
    Draw_Tile(Background_Data(m_id), 1, 0, 12, 0);
    // The element mask clears the index: nothing.
    e->mask = ~kTileIndexMask;
    Draw_Tilemap(e, 16, 0);
    Graphics_Flush();
    ExpectCell(0, kYellow, kYellow, kYellow, kYellow);
    ExpectCell(8, 0, 0, 0, 0);
    ExpectCell(12, kRed, kGreen, kBlue, kWhite);
    ExpectCell(16, 0, 0, 0, 0);

    // No columns: nothing, and no division by zero.
    Background_Data(m_id)->columns = 0;
    Draw_Tile(Background_Data(m_id), 1, 0, 20, 0);
    Graphics_Flush();
    ExpectCell(20, 0, 0, 0, 0);
    Free(e);
}

TEST_F(TileDraw, OnlyCellsInTheViewAreEmittedTheCutOnesInADrawOfTheirOwn)
{
    // 100 x 100 cells of 4 x 4 (every third one empty) through an 80 x 60
    // view: at most 21 x 16 cells, the empty ones taking no vertices. The
    // first draw holds only cells wholly inside the view.
    auto* e = static_cast<CLayerTilemapElement*>(CLayerManager::NewElement(LAYER_ELEMENT_TILEMAP));
    e->tileset = m_id;
    ASSERT_TRUE(Tilemap_Resize(e, 100, 100));
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x) Tilemap_Set(e, x, y, (x + y) % 3 == 0 ? 0 : 1);
    struct Vertex {
        float u, v;
        uint32_t colour;
        float x, y, z;
    };
    struct Case {
        float vx, vy;
        int32_t x0, x1, y0, y1;  // the cells in range
    } cases[] = {{0, 0, 0, 21, 0, 16}, {10.5f, 6.5f, 2, 23, 1, 17}, {380, 380, 94, 100, 94, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "view at " << c.vx << "," << c.vy);
        BatchCaptureScope capture;
        Graphics_SetViewArea(c.vx, c.vy, 80, 60, 0);
        Draw_Tilemap(e, 0, 0);
        const std::vector<CapturedBatch> batches = capture.Take();
        ASSERT_EQ(batches.size(), 2u);
        int64_t wanted = 0;
        for (int32_t y = c.y0; y < c.y1; ++y)
            for (int32_t x = c.x0; x < c.x1; ++x) wanted += (x + y) % 3 == 0 ? 0 : 6;
        EXPECT_EQ(batches[0].count + batches[1].count, wanted);
        for (int64_t i = 0; i < batches[0].count; ++i) {
            const Vertex v = batches[0].At<Vertex>(i);
            ASSERT_TRUE(v.x >= c.vx && v.x <= c.vx + 80 && v.y >= c.vy && v.y <= c.vy + 60) << v.x << "," << v.y;
        }
    }
    Free(e);
}

TEST_F(TileDraw, DrawTileTakesTheDrawColourAndAlpha)
{
    // A tileset addressed in texture units and one behind a trimmed page
    // entry (drawn part by part) both give every vertex the draw colour with
    // the draw alpha's byte; a tilemap's cells stay white and opaque.
    GR_Draw_SetColourDirect(0x00FF00);
    GR_Draw_SetAlphaDirect(0.5f);
    CBackground* b = Background_Data(m_id);
    TexturePageEntry trimmed;
    trimmed.sourceWidth = trimmed.targetWidth = 12;
    trimmed.sourceHeight = trimmed.targetHeight = trimmed.originalHeight = 4;
    trimmed.targetX = 1;
    trimmed.originalWidth = 13;
    trimmed.texturePage = b->texture;
    struct Case {
        TexturePageEntry* entry;
        uint32_t word;
    } cases[] = {{nullptr, 1}, {nullptr, 1 | kTileRotate}, {&trimmed, 1}, {&trimmed, 1 | kTileMirror}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.entry ? "trimmed entry" : "texture") << ", word " << c.word);
        b->pageEntry = c.entry;
        BatchCaptureScope capture;
        Draw_Tile(b, c.word, 0, 4, 0);
        const std::vector<CapturedBatch> batches = capture.Take();
        ASSERT_EQ(batches.size(), 1u);
        ASSERT_EQ(batches[0].count, 6);
        for (int64_t i = 0; i < batches[0].count; ++i)
            EXPECT_EQ(batches[0].At<TileVertexAt>(i).colour, 0x7F00FF00u) << i;
    }
    b->pageEntry = nullptr;
    CLayerTilemapElement* e = Map({1});
    BatchCaptureScope capture;
    Draw_Tilemap(e, 0, 0);
    const std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 1u);
    for (int64_t i = 0; i < batches[0].count; ++i) EXPECT_EQ(batches[0].At<TileVertexAt>(i).colour, kWhite) << i;
    Free(e);
    GR_Draw_SetColourDirect(0xFFFFFF);
    GR_Draw_SetAlphaDirect(1);
}

TEST_F(TileDraw, AnEntryPackedAtHalfScaleFillsEachCell)
{
    // The tileset's 12 x 4 image packed at half scale on a 6 x 2 page, whole
    // (addressed in texture units) or trimmed from 14 x 4 (drawn part by
    // part): every tile still covers its 4 x 4 cell, turned as its word says.
    std::vector<uint32_t> page(6 * 2, 0);
    page[2] = kRed, page[3] = kGreen, page[8] = kBlue, page[9] = kWhite;
    page[4] = page[5] = page[10] = page[11] = kYellow;
    const int32_t texture = GR_Texture_CreateFromRGBA(6, 2, reinterpret_cast<const uint8_t*>(page.data()));
    for (int16_t originalWidth : {12, 14}) {
        SCOPED_TRACE(originalWidth == 12 ? "whole" : "trimmed");
        TexturePageEntry entry;
        entry.sourceWidth = 6, entry.sourceHeight = 2;
        entry.targetWidth = 12, entry.targetHeight = 4;
        entry.originalWidth = originalWidth, entry.originalHeight = 4;
        entry.texturePage = texture;
        CBackground* b = Background_Data(m_id);
        b->pageEntry = &entry;
        CLayerTilemapElement* e = Map({1, 1 | kTileMirror, 1 | kTileFlip | kTileRotate, 2, 0});
        GR_Draw_Clear(0);
        Draw_Tilemap(e, 0, 0);
        Graphics_Flush();
        b->pageEntry = nullptr;
        ExpectCell(0, kRed, kGreen, kBlue, kWhite);
        ExpectCell(4, kGreen, kRed, kWhite, kBlue);
        ExpectCell(8, kRed, kBlue, kGreen, kWhite);
        ExpectCell(12, kYellow, kYellow, kYellow, kYellow);
        ExpectCell(16, 0, 0, 0, 0);
        Free(e);
    }
}

TEST_F(TileDraw, DrawGeneralTakesDegrees)
{
    // 90 degrees reach the texture drawing as a quarter turn in radians.
    const CBackground* b = Background_Data(m_id);
    BatchCaptureScope capture;
    ASSERT_TRUE(b->DrawGeneral(4, 0, 4, 4, 10, 2, 1, 1, 90, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1));
    const std::vector<CapturedBatch> tileset = capture.Take();
    ASSERT_TRUE(GR_Texture_DrawGeneral(b->texture, 4, 0, 4, 4, 10, 2, 1, 1, 3.1415927f / 2, 0xFFFFFF, 0xFFFFFF,
                                       0xFFFFFF, 0xFFFFFF, 1));
    const std::vector<CapturedBatch> texture = capture.Take();
    ASSERT_EQ(tileset.size(), 1u);
    ASSERT_EQ(texture.size(), 1u);
    EXPECT_EQ(tileset[0].bytes, texture[0].bytes);
}

}  // namespace
