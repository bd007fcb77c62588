// Vector sprites on captured vertices: anti-aliasing fringes (geometry,
// colours, the level, clip layers without them), bitmap fills carried in
// payloads before version 8 (every image kind) and the settings' clamps.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/Graphics_RenderState.h"
#include "sprite/GR_Texture.h"
#include "sprite/Image_Files.h"
#include "sprite/Sprite_Fixture.h"
#include "sprite/Sprite_Vector.h"
#include "sprite/Texture_PageEntry.h"

namespace {

GameDataVectorShape Square(float side, bool fringe)
{
    GameDataVectorShape s;
    s.vertices = {0, 0, side, 0, side, side, 0, side};
    s.triangles = {0, 1, 2, 0, 2, 3};
    s.fringe = fringe;
    s.colour = 0xFF0000FFu;
    return s;
}

class VectorTest : public SpriteTest {
protected:
    void TearDown() override
    {
        VectorSprite_SetAntiAlias(false);
        VectorSprite_SetAntiAliasLevel(1);
        SpriteTest::TearDown();
    }
    CSprite* Load(const std::vector<GameDataVectorShape>& shapes, int32_t version = 8)
    {
        const std::vector<uint8_t> payload = GameData_VectorPayload(shapes, 16, 16, version);
        auto* s = new CSprite();
        EXPECT_TRUE(Sprite_LoadVectorData(s, payload.data(), payload.size(), 0, 0, true));
        Sprite_Add(s);
        return s;
    }
};

TEST_F(VectorTest, FringesFadeTheOutlineWhenAntiAliased)
{
    CSprite* s = Load({Square(16, true)});
    s->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(CapturedVertices().size(), 6u) << "no fringes while anti-aliasing is off";

    VectorSprite_SetAntiAlias(true);
    m_batch.calls.clear();
    const size_t before = CapturedVertices().size();
    s->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    std::vector<QuadVertex> v = CapturedVertices();
    ASSERT_EQ(v.size() - before, 6u + 4 * 6);
    const QuadVertex* fill = &v[before];
    const QuadVertex* q = fill + 6;
    // Inner points keep the fill's colour (255 x 255 / 256); outer points
    // take the draw colour with alpha 0 through the same transform.
    EXPECT_EQ(fill[0].colour, 0xFE0000FEu);
    EXPECT_EQ(q[0].colour, 0xFE0000FEu);
    EXPECT_EQ(q[2].colour, 0x000000FEu);
    // The first edge, (0, 0) to (16, 0): inner a, inner b, outer b, inner
    // a, outer b, outer a; outer points lie outside the square.
    EXPECT_FLOAT_EQ(q[0].x, 0);
    EXPECT_FLOAT_EQ(q[0].y, 0);
    EXPECT_FLOAT_EQ(q[1].x, 16);
    EXPECT_FLOAT_EQ(q[1].y, 0);
    EXPECT_GT(q[2].x, 16);
    EXPECT_LT(q[2].y, 0);
    EXPECT_EQ(q[4].x, q[2].x);
    EXPECT_EQ(q[4].y, q[2].y);
    EXPECT_LT(q[5].x, 0);
    EXPECT_LT(q[5].y, 0);
    EXPECT_NEAR(q[5].x, q[5].y, 1e-6);
    const float full = -q[5].x;

    // Half the level, half the fringe.
    VectorSprite_SetAntiAliasLevel(0.5f);
    const size_t half = CapturedVertices().size();
    s->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    v = CapturedVertices();
    EXPECT_NEAR(-v[half + 6 + 5].x, full / 2, 1e-6);
}

TEST_F(VectorTest, ClipLayersAndLevelsOutsideTheRange)
{
    // A clip layer draws twice (mark, unmark) and never with fringes; the
    // object it masks draws its fringes.
    GameDataVectorShape clip = Square(8, true);
    clip.clipDepth = 2;
    CSprite* s = Load({clip, Square(16, true)});
    VectorSprite_SetAntiAlias(true);
    s->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(CapturedVertices().size(), 6u + (6u + 24u) + 6u);

    const struct {
        float in, out;
    } levels[] = {{2, 1}, {-1, 0}, {0.25f, 0.25f}, {std::nanf(""), 0}};
    for (const auto& l : levels) {
        VectorSprite_SetAntiAliasLevel(l.in);
        EXPECT_EQ(VectorSprite_AntiAliasLevel(), l.out) << l.in;
    }
}

// Clip ranges that do not nest: the object of depth 3 closes the layer of
// depth 1 (clip depth 2) though a later layer (clip depth 10) stays open;
// the one still open is unmarked after the last object.
TEST_F(VectorTest, AnObjectClosesEveryClipLayerItLiesAbove)
{
    GameDataVectorShape a = Square(4, false), b = Square(8, false);
    a.clipDepth = 2;
    b.clipDepth = 10;
    CSprite* s = Load({a, b, Square(16, false)});
    s->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<QuadVertex> v = CapturedVertices();
    ASSERT_EQ(v.size(), 5u * 6u);
    std::vector<float> sides;
    for (size_t g = 0; g < 5; ++g) {
        float side = 0;
        for (size_t k = 0; k < 6; ++k) side = std::max(side, v[6 * g + k].x);
        sides.push_back(side);
    }
    EXPECT_EQ(sides, (std::vector<float>{4, 8, 4, 16, 8}));
}

TEST_F(VectorTest, BitmapFillKindsDecode)
{
    // Colour-mapped, 5 wide: rows advance 8 bytes; entries are blue first;
    // index 2 is past the palette.
    const Bytes palette = {0x30, 0x20, 0x10, 0xFF, 0x00, 0x00, 0xFF, 0x80};
    Bytes mapped(8 + 5, 0);
    mapped[1] = 1, mapped[4] = 2, mapped[8] = 1;
    // 32-bit pixels, blue first; the block holds one pixel of two.
    const Bytes argb = {0x01, 0x02, 0x03, 0x04};
    // A JPEG, whole and split into its tables and its image.
    Bytes grey(8 * 8, 200);
    const Bytes jpeg = MakeJPEG(8, 8, 1, grey);
    size_t sof = 2;
    while (sof + 4 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0))
        sof += 2 + (size_t(jpeg[sof + 2]) << 8 | jpeg[sof + 3]);
    Bytes tables(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(sof));
    tables.push_back(0xFF), tables.push_back(0xD9);
    Bytes image = {0xFF, 0xD8};
    image.insert(image.end(), jpeg.begin() + std::ptrdiff_t(sof), jpeg.end());
    // An alpha plane of 8 x 8 bytes 0, 1, 2 ...
    Bytes plane(64);
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = uint8_t(i);
    Bytes packed(compressBound(uLong(plane.size())));
    uLongf packedSize = uLongf(packed.size());
    ASSERT_EQ(compress(packed.data(), &packedSize, plane.data(), uLong(plane.size())), Z_OK);
    packed.resize(packedSize);
    const Bytes png = MakePNG_RGBA(1, 1, {9, 8, 7, 6});

    struct Case {
        int32_t kind, width, height;
        Bytes data, alpha, palette, tables;
        bool ok;
        int32_t pixel;    // index of the pixel checked
        uint32_t rgba;    // its bytes as a word, red low
    };
    const Case cases[] = {
        {5, 5, 2, mapped, {}, palette, {}, true, 0, 0xFF302010u},
        {5, 5, 2, mapped, {}, palette, {}, true, 1, 0x800000FFu},
        {8, 5, 2, mapped, {}, palette, {}, true, 5, 0x800000FFu},
        {5, 5, 2, mapped, {}, palette, {}, true, 4, 0},
        {5, 5, 2, Bytes(12), {}, palette, {}, false, 0, 0},
        {6, 2, 1, argb, {}, {}, {}, true, 0, 0x04010203u},
        {9, 2, 1, argb, {}, {}, {}, true, 1, 0},
        {3, 0, 0, png, {}, {}, {}, true, 0, 0x06070809u},
        {4, 0, 0, MakeGIF(1, 1, 0, 0, 1, 1, {0}, {50, 60, 70}), {}, {}, {}, true, 0, 0xFF463C32u},
        {1, 0, 0, jpeg, {}, {}, {}, true, 0, 0},
        {0, 0, 0, image, {}, {}, tables, true, 0, 0},
        {0, 0, 0, jpeg, {}, {}, {}, true, 0, 0},
        {2, 0, 0, jpeg, packed, {}, {}, true, 9, 0},
        {2, 0, 0, jpeg, Bytes{1, 2, 3}, {}, {}, false, 0, 0},
        {10, 1, 1, argb, {}, {}, {}, false, 0, 0},
        {1, 0, 0, Bytes{0xFF, 0xD8, 0xFF}, {}, {}, {}, false, 0, 0},
    };
    for (const Case& c : cases) {
        VectorFillBlocks b;
        b.data = c.data.data(), b.dataSize = c.data.size();
        b.alpha = c.alpha.data(), b.alphaSize = c.alpha.size();
        b.palette = c.palette.data(), b.paletteSize = c.palette.size();
        b.tables = c.tables.data(), b.tablesSize = c.tables.size();
        std::vector<uint8_t> rgba;
        int32_t w = 0, h = 0;
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " case " << (&c - cases));
        ASSERT_EQ(VectorSprite_DecodeFillPixels(c.kind, c.width, c.height, b, &rgba, &w, &h), c.ok);
        if (!c.ok) continue;
        ASSERT_EQ(rgba.size(), size_t(w) * size_t(h) * 4);
        uint32_t got;
        std::memcpy(&got, &rgba[size_t(c.pixel) * 4], 4);
        if (c.kind <= 2) {
            // JPEG: the grey survives within the codec's error; kind 2's
            // alpha is the plane's byte.
            EXPECT_EQ(w, 8);
            EXPECT_NEAR(int(got & 0xFF), 200, 4);
            EXPECT_EQ(got >> 24, c.kind == 2 ? uint32_t(c.pixel) : 255u);
        } else {
            EXPECT_EQ(got, c.rgba);
        }
    }
}

TEST_F(VectorTest, PayloadsBeforeVersion8CarryTheirBitmaps)
{
    // A 2 x 1 image of 32-bit pixels, drawn by a bitmap fill of the square
    // through a texture of its own; a fill naming no earlier bitmap shape
    // draws nothing.
    GameDataVectorShape bitmap;
    bitmap.kind = 2, bitmap.id = 7, bitmap.imageKind = 6, bitmap.width = 2, bitmap.height = 1;
    bitmap.data = {0, 0, 255, 255, 0, 255, 0, 255};
    GameDataVectorShape filled = Square(16, false);
    filled.fillKind = 3, filled.bitmapId = 7, filled.fillMode = 1;
    filled.matrix[0] = 2.0f / 320, filled.matrix[4] = 1.0f / 320;
    const int created = s_created;
    const uint32_t address = RenderStateManager::GetSamplerState(0, kSS_AddressU);
    CSprite* s = Load({bitmap, filled}, 7);
    EXPECT_EQ(s_created, created + 1);
    s->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    std::vector<QuadVertex> v = CapturedVertices();
    ASSERT_EQ(v.size(), 6u);
    ASSERT_EQ(m_batch.calls.size(), 1u);
    const FakeTexture* t = Fake(m_batch.calls[0].texture);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 2);
    // Red in the low byte: the first pixel was stored blue first.
    ASSERT_GE(t->pixels.size(), 8u);
    EXPECT_EQ(t->pixels[0], 255);
    EXPECT_EQ(t->pixels[2], 0);
    // Corners of the square map onto the image's corners.
    EXPECT_FLOAT_EQ(v[1].u, 1);
    EXPECT_FLOAT_EQ(v[2].v, 1);
    // The sampler states are restored after the draw.
    EXPECT_EQ(RenderStateManager::GetSamplerState(0, kSS_AddressU), address);

    filled.bitmapId = 8;
    CSprite* none = Load({bitmap, filled}, 7);
    m_batch.calls.clear();
    none->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_TRUE(m_batch.calls.empty());
}

TEST_F(VectorTest, FillsOnAPageEntryMapOntoItsRectangle)
{
    // A 16 x 4 page; the image is the entry at (4, 0) of 4 x 4: a bitmap
    // fill and a gradient whose coordinates run over the whole image reach
    // exactly the entry's part of the page.
    std::vector<uint8_t> page(16 * 4 * 4, 255);
    const int32_t pageId = GR_Texture_CreateFromRGBA(16, 4, page.data());
    TexturePageEntry e;
    e.sourceX = 4, e.sourceWidth = e.sourceHeight = 4;
    e.targetWidth = e.targetHeight = e.originalWidth = e.originalHeight = 4;
    e.texturePage = pageId;
    TexturePageEntry* entry = TPE_Get(TPE_Add(e));

    GameDataVectorShape bitmap;
    bitmap.kind = 2, bitmap.id = 3, bitmap.width = 4, bitmap.height = 4, bitmap.frameIndex = 1;
    GameDataVectorShape filled = Square(16, false);
    filled.fillKind = 3, filled.bitmapId = 3, filled.fillMode = 0;
    filled.matrix[0] = filled.matrix[4] = 4.0f / 320;
    GameDataVectorShape ramp = Square(16, false);
    ramp.fillKind = 2, ramp.frameIndex = 1;
    ramp.stops = {{0xFF000000u, 0}, {0xFFFFFFFFu, 255}};
    ramp.matrix[0] = ramp.matrix[4] = 32768.0f / 320;
    ramp.matrix[2] = ramp.matrix[5] = -16384.0f;

    const std::vector<uint8_t> payload = GameData_VectorPayload({bitmap, filled, ramp}, 16, 16, 8);
    auto* s = new CSprite();
    s->frames = {entry, entry};
    ASSERT_TRUE(Sprite_LoadVectorData(s, payload.data(), payload.size(), 0, 0, true));
    Sprite_Add(s);
    s->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<QuadVertex> v = CapturedVertices();
    ASSERT_EQ(v.size(), 12u);
    for (int shape = 0; shape < 2; ++shape) {
        const QuadVertex* q = &v[size_t(shape) * 6];
        // Triangle 0, 1, 2: (0, 0), (16, 0), (16, 16).
        EXPECT_FLOAT_EQ(q[0].u, 4.0f / 16) << shape;
        EXPECT_FLOAT_EQ(q[1].u, 8.0f / 16) << shape;
        EXPECT_FLOAT_EQ(q[0].v, 0) << shape;
        EXPECT_FLOAT_EQ(q[2].v, 1) << shape;
    }
}

}  // namespace

// The scaled box of a vector sprite is its own box (the frame table's
// bounds after a run-time load, the record's box otherwise) with the far
// edges a pixel out, as every sprite's.
TEST_F(VectorTest, TheScaledBoxIsTheSpritesBoxWithItsFarEdgesOut)
{
    CSprite* s = Load({Square(16, false)});
    s->xorigin = 2, s->yorigin = 1;
    SpriteRect r = s->GetScaledBoundingBox(2, -1, false);
    EXPECT_EQ(r.left, -4);
    EXPECT_EQ(r.right, 30);
    EXPECT_EQ(r.top, -16);
    EXPECT_EQ(r.bottom, 1);
    r = s->GetScaledBoundingBox(2, -1, true);
    EXPECT_EQ(r.right, 29);
    EXPECT_EQ(r.bottom, 0);
    // A box that is not the shape's bounds (a data-file record's) rules.
    s->bboxRight = 7;
    EXPECT_EQ(s->GetScaledBoundingBox(1, 1, false).right, 6);
}
