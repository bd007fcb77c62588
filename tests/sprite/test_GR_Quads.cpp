// The textured-quad primitives, by the vertices they write into a batch of
// the tests' own: corner order, positions, UVs, colours, the two rotation
// thresholds, trimmed entries, part clipping and the tiled forms.
#include <cmath>
#include <cstring>

#include "sprite/GR_Quads.h"
#include "sprite/GR_Texture.h"
#include "sprite/Texture_Device.h"
#include "sprite/Texture_Fixture.h"
#include "sprite/Texture_PageEntry.h"

namespace {

struct Batch {
    struct Call {
        int kind;
        int count;
    };
    std::vector<Call> calls;
    std::vector<QuadVertex> vertices;
    std::vector<QuadVertex> storage = std::vector<QuadVertex>(70000);
    size_t used = 0;
};
Batch* g_batch = nullptr;

void* AllocVerts(int kind, D3DTexture*, int count)
{
    g_batch->calls.push_back({kind, count});
    QuadVertex* at = &g_batch->storage[g_batch->used];
    g_batch->used += size_t(count);
    return at;
}

class QuadTest : public TextureTest {
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        g_batch = &m_batch;
        QuadTarget target;
        target.allocVerts = AllocVerts;
        target.depth = [] { return 7.0f; };
        target.drawArea = [](float* l, float* t, float* r, float* b) { *l = 0, *t = 0, *r = 100, *b = 50; };
        Texture_SetQuadTarget(target);
        // A 64 x 32 page in a 128 x 64 device texture.
        const uint8_t pixels[4] = {};
        m_page = GR_Texture_CreateFromRGBA(1, 1, pixels);
        TextureRecord* r = GR_Texture_Find(m_page);
        r->width = 64, r->height = 32, r->texWidth = 128, r->texHeight = 64;
        r->invTexWidth = 1.0f / 128, r->invTexHeight = 1.0f / 64;
        // A trimmed frame: 10 x 6 pixels at (20, 8) of the page, standing at
        // (3, 4) of a 16 x 12 frame.
        TexturePageEntry e;
        e.sourceX = 20, e.sourceY = 8, e.sourceWidth = 10, e.sourceHeight = 6;
        e.targetX = 3, e.targetY = 4, e.targetWidth = 10, e.targetHeight = 6;
        e.originalWidth = 16, e.originalHeight = 12;
        e.texturePage = m_page;
        m_entry = TPE_Get(TPE_Add(e));
    }
    void TearDown() override
    {
        Texture_SetQuadTarget(QuadTarget{});
        g_batch = nullptr;
        TextureTest::TearDown();
    }
    const QuadVertex& V(size_t i) const { return m_batch.storage[i]; }

    Batch m_batch;
    int32_t m_page = -1;
    TexturePageEntry* m_entry = nullptr;
};

TEST_F(QuadTest, TextureDrawCornerOrderUVsAndColour)
{
    ASSERT_TRUE(GR_Texture_Draw(m_page, 8, 4, 100, 50, 2, 1, 0, 0x102030, 0.5f));
    ASSERT_EQ(m_batch.calls.size(), 1u);
    EXPECT_EQ(m_batch.calls[0].kind, 4);
    EXPECT_EQ(m_batch.calls[0].count, 6);
    // TL, TR, BR, BR, BL, TL.
    const float xs[6] = {84, 212, 212, 212, 84, 84}, ys[6] = {46, 46, 78, 78, 78, 46};
    const float us[6] = {0, 0.5f, 0.5f, 0.5f, 0, 0}, vs[6] = {0, 0, 0.5f, 0.5f, 0.5f, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(V(i).x, xs[i]) << i;
        EXPECT_FLOAT_EQ(V(i).y, ys[i]) << i;
        EXPECT_FLOAT_EQ(V(i).u, us[i]) << i;
        EXPECT_FLOAT_EQ(V(i).v, vs[i]) << i;
        EXPECT_EQ(V(i).z, 7.0f);
        EXPECT_EQ(V(i).colour, 0x7F102030u);  // 127.5 truncated
    }
    EXPECT_FALSE(GR_Texture_Draw(9999, 0, 0, 0, 0, 1, 1, 0, 0, 1));
}

TEST_F(QuadTest, RotationThresholds)
{
    // 0.0005 is below the texture draw's threshold and above the general
    // draw's.
    ASSERT_TRUE(GR_Texture_Draw(m_page, 0, 0, 0, 0, 1, 1, 0.0005f, 0xFFFFFF, 1));
    EXPECT_EQ(V(1).y, 0.0f);
    ASSERT_TRUE(GR_TPE_DrawGeneral(m_entry, 3, 4, 10, 6, 0, 0, 1, 1, 0.0005f, 0, 0, 0, 0, 1));
    EXPECT_NE(V(6 + 1).y, 0.0f);
    // A quarter turn counter-clockwise: the right edge goes up the screen.
    ASSERT_TRUE(GR_Texture_Draw(m_page, 0, 0, 0, 0, 1, 1, float(M_PI / 2), 0xFFFFFF, 1));
    EXPECT_NEAR(V(12 + 1).x, 0, 1e-4);
    EXPECT_NEAR(V(12 + 1).y, -64, 1e-4);
}

TEST_F(QuadTest, EmptyRecordsBecomeEightByEight)
{
    TextureRecord* r = GR_Texture_Find(m_page);
    r->width = r->height = 0;
    ASSERT_TRUE(GR_Texture_Draw(m_page, 0, 0, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_EQ(r->width, 8);
    EXPECT_EQ(r->texHeight, 8);
    EXPECT_EQ(r->invTexWidth, 0.125f);
    EXPECT_FLOAT_EQ(V(2).x, 8);
}

TEST_F(QuadTest, TrimmedEntryLandsInItsFrameFlippedAndTurned)
{
    // Flipped: the trimmed rectangle mirrors about the origin.
    ASSERT_TRUE(GR_TPE_Draw(m_entry, 8, 6, 50, 40, -1, 1, 0, 0xFFFFFF, 1));
    EXPECT_FLOAT_EQ(V(0).x, 50 - (3 - 8));   // left = (targetX - xorigin) * -1
    EXPECT_FLOAT_EQ(V(1).x, 50 + 5 - 10);
    EXPECT_FLOAT_EQ(V(0).y, 40 - 2);
    EXPECT_FLOAT_EQ(V(0).u, 20.0f / 128);
    EXPECT_FLOAT_EQ(V(2).v, 14.0f / 64);
    // Turned half a circle about the origin.
    ASSERT_TRUE(GR_TPE_Draw(m_entry, 8, 6, 50, 40, 1, 1, float(M_PI), 0xFFFFFF, 1));
    EXPECT_NEAR(V(6).x, 50 + 5, 1e-4);
    EXPECT_NEAR(V(6).y, 40 + 2, 1e-4);
}

TEST_F(QuadTest, PartsAreClippedToTheTrimmedRectangle)
{
    // Wholly left of the stored rectangle: nothing drawn, still true.
    EXPECT_TRUE(GR_TPE_DrawPart(m_entry, 0, 0, 3, 12, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_TRUE(m_batch.calls.empty());
    // A part from (1, 5) of 6 x 20: starts 2 right, spans 4 x 5 of the
    // stored pixels from (0, 1).
    ASSERT_TRUE(GR_TPE_DrawPart(m_entry, 1, 5, 6, 20, 100, 100, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_FLOAT_EQ(V(0).x, 102);
    EXPECT_FLOAT_EQ(V(0).y, 100);
    EXPECT_FLOAT_EQ(V(2).x, 106);
    EXPECT_FLOAT_EQ(V(2).y, 105);
    EXPECT_FLOAT_EQ(V(0).u, 20.0f / 128);
    EXPECT_FLOAT_EQ(V(0).v, 9.0f / 64);
    EXPECT_FLOAT_EQ(V(2).u, 24.0f / 128);
    EXPECT_FLOAT_EQ(V(2).v, 14.0f / 64);
}

TEST_F(QuadTest, GeneralColoursAndRoundedAlpha)
{
    ASSERT_TRUE(GR_TPE_DrawGeneral(m_entry, 0, 0, 16, 12, 0, 0, 1, 1, 0, 0x11, 0x22, 0x33, 0x44, 0.5f));
    EXPECT_EQ(V(0).colour, 0x80000011u);  // rounded
    EXPECT_EQ(V(1).colour, 0x80000022u);
    EXPECT_EQ(V(2).colour, 0x80000033u);
    EXPECT_EQ(V(4).colour, 0x80000044u);
    ASSERT_TRUE(GR_Texture_DrawGeneral(m_page, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0x11, 0x22, 0x33, 0x44, 0.5f));
    EXPECT_EQ(V(6).colour, 0x7F000011u);  // truncated
}

TEST_F(QuadTest, TiledForms)
{
    // Tiles narrower than a pixel: nothing.
    EXPECT_FALSE(GR_Texture_DrawTiled(m_page, 0, 0, 0, 0, 0.01f, 1, true, true, 0, 0, 100, 100, 0, 1));
    EXPECT_TRUE(m_batch.calls.empty());
    // Tiles past the int64 range: nothing.
    EXPECT_FALSE(GR_Texture_DrawTiled(m_page, 0, 0, 0, 0, 1e30f, 1, true, true, 0, 0, 100, 100, 0, 1));
    EXPECT_TRUE(m_batch.calls.empty());
    // 64 x 32 tiles from x = 10 over a 100 x 50 region: columns at -54, 10,
    // 74; rows at -22, 10, 42; each a 4-vertex fan.
    ASSERT_TRUE(GR_Texture_DrawTiled(m_page, 0, 0, 10, 10, 1, 1, true, true, 0, 0, 100, 50, 0xFFFFFF, 1));
    ASSERT_EQ(m_batch.calls.size(), 9u);
    EXPECT_EQ(m_batch.calls[0].kind, 6);
    EXPECT_EQ(m_batch.calls[0].count, 4);
    EXPECT_FLOAT_EQ(V(0).x, -54);
    EXPECT_FLOAT_EQ(V(0).y, -22);

    // Entry tiles over the drawing area (0, 0, 100, 50): 16 x 12 steps,
    // columns trunc((100 + 15) / 16 + 2) = 9, rows trunc((50 + 11) / 12 + 2) = 7.
    m_batch = Batch{};
    ASSERT_TRUE(GR_TPE_DrawTiled(m_entry, 0, 0, 5, 5, 1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
    ASSERT_EQ(m_batch.calls.size(), 1u);
    EXPECT_EQ(m_batch.calls[0].count, 9 * 7 * 6);
    // First tile at (5 mod 16 - 16 + targetX, ...): bottom-left first.
    EXPECT_FLOAT_EQ(V(1).x, 5 - 16 + 3);
    EXPECT_FLOAT_EQ(V(1).y, 5 - 12 + 4);
    EXPECT_FLOAT_EQ(V(0).y, 5 - 12 + 4 + 6);
    EXPECT_FALSE(GR_TPE_DrawTiled(m_entry, 0, 0, 0, 0, 0.00001f, 1, true, true, 0, 0, 0, 0, 0, 1));
}

TEST_F(QuadTest, LargeTiledDrawsComeInBatchSizedChunks)
{
    m_entry->originalWidth = 1, m_entry->originalHeight = 1;
    Texture_SetQuadTarget([] {
        QuadTarget t = Texture_QuadTarget();
        t.drawArea = [](float* l, float* t2, float* r, float* b) { *l = 0, *t2 = 0, *r = 100, *b = 60; };
        return t;
    }());
    ASSERT_TRUE(GR_TPE_DrawTiled(m_entry, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
    int64_t total = 0;
    for (const auto& call : m_batch.calls) {
        EXPECT_LE(call.count, 16384);
        EXPECT_EQ(call.count % 6, 0);
        total += call.count;
    }
    EXPECT_EQ(total, int64_t(102) * 62 * 6);
    EXPECT_GT(m_batch.calls.size(), 1u);
}

}  // namespace
