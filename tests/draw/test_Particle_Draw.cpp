// Particle drawing as the batch receives it: one quad of six vertices a
// shape particle on truncated centres, colours multiplied by the drawing
// colour, the range cut short, draw order, blending switched only on
// change and put back; and the embedded image table the shapes come from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Batch_Capture.h"
#include "data/Game_File.h"
#include "draw/Debug_Text.h"
#include "draw/GR_Draw.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Fixture.h"
#include "host/Memory_Manager.h"
#include "particle/EmbeddedImages.h"
#include "particle/Particle_System.h"
#include "particle/Particle_Type.h"
#include "sprite/GR_Texture.h"
#include "sprite/Image_Decode.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Texture_PageEntry.h"

namespace {

class ParticleDraw : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        GR_Draw_Init();
        Graphics_SetDepth(0);
        m_layerMode = g_GameFile.version2;
        g_GameFile.version2 = true;
        Particle_ResetAll();
        EmbeddedImages_Register(EmbeddedImageTable);
        Particle_InitShapes();
        system = ParticleSystem_CreateEmpty(-1, true);
    }
    void TearDown() override
    {
        Particle_Shutdown();
        g_GameFile.version2 = m_layerMode;
        GraphicsTest::TearDown();
    }
    // A still particle of a fresh type at (x, y).
    int32_t Add(float x, float y, int32_t shape = 1)
    {
        const int32_t t = ParticleType_Create();
        ParticleType_SetLife(t, 100, 100);
        ParticleType_SetShape(t, shape);
        ParticleSystem_CreateParticles(system, x, y, t, 1);
        return t;
    }
    std::vector<TexturedVertex> Drawn(uint32_t colour = 0xFFFFFF, float alpha = 1)
    {
        BatchCaptureScope capture;
        ParticleSystem_Draw(system, colour, alpha);
        std::vector<TexturedVertex> out;
        for (const CapturedBatch& b : capture.Take())
            for (int64_t i = 0; i < b.count; ++i) out.push_back(b.At<TexturedVertex>(i));
        return out;
    }

    int32_t system = -1;
    bool m_layerMode = false;
};

TEST_F(ParticleDraw, AShapeParticleIsOneQuadOnItsTruncatedCentre)
{
    Add(10.7f, 20.2f);
    const std::vector<TexturedVertex> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    const float xs[6] = {-22, 42, 42, 42, -22, -22}, ys[6] = {-12, -12, 52, 52, 52, -12};
    const float us[6] = {0, 1, 1, 1, 0, 0}, vs[6] = {0, 0, 1, 1, 1, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[size_t(i)].x, xs[i]) << i;
        EXPECT_EQ(v[size_t(i)].y, ys[i]) << i;
        EXPECT_EQ(v[size_t(i)].u, us[i]) << i;
        EXPECT_EQ(v[size_t(i)].v, vs[i]) << i;
        EXPECT_EQ(v[size_t(i)].colour, 0xFFFFFFFFu) << i;
    }
}

TEST_F(ParticleDraw, ColoursAnglesOrderAndCutRanges)
{
    const int32_t first = Add(0, 0);
    ParticleType_SetColour1(first, 0x804020);
    ParticleSystem_Get(system)->emitters[0]->particles[0].colour = 0x804020;
    // Channel by channel, truncated: 0x20 * 0x80 / 255 = 16, 0x40 * 0xFF /
    // 255 = 64, 0x80 * 0x40 / 255 = 32; alpha 0.5.
    std::vector<TexturedVertex> v = Drawn(0x40FF80, 0.5f);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].colour, GR_Draw_GetColours(0x204010, 0.5f)[0]);

    // Orientation relative to the direction: 45 degrees.
    ParticleType_SetOrientation(first, 0, 0, 0, 0, true);
    ParticleSystem_Get(system)->emitters[0]->particles[0].direction = 45;
    v = Drawn();
    EXPECT_NEAR(v[0].x, -32 * 0.70710677f - 32 * 0.70710677f, 1e-3);
    EXPECT_NEAR(v[0].y, 32 * 0.70710677f - 32 * 0.70710677f, 1e-3);

    // Old to new: the first made is drawn first; new to old the reverse.
    Add(100, 0);
    v = Drawn();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_LT(v[0].x, v[6].x);
    ParticleSystem_SetDrawOrder(system, false);
    v = Drawn();
    EXPECT_GT(v[0].x, v[6].x);
    ParticleSystem_SetDrawOrder(system, true);

    // A shape outside 0..13 ends the range: the particle after it is not
    // drawn; a destroyed type is only skipped.
    const int32_t bad = Add(200, 0, 14);
    Add(300, 0);
    EXPECT_EQ(Drawn().size(), 12u);
    ParticleType_Destroy(bad);
    EXPECT_EQ(Drawn().size(), 18u);
    // So does a life of 0.
    ParticleSystem_Get(system)->emitters[0]->particles[1].life = 0;
    EXPECT_EQ(Drawn().size(), 6u);
}

TEST_F(ParticleDraw, AdditiveBlendingSwitchesOnChangeAndIsPutBack)
{
    RenderStateManager::SetRenderState(kRS_SrcBlend, 5);
    RenderStateManager::SetRenderState(kRS_DestBlend, 6);
    Add(0, 0);
    const int32_t glow = Add(10, 0);
    ParticleType_SetBlend(glow, true);
    Add(20, 0);
    ParticleType_SetBlend(glow, false);
    BatchCaptureScope capture;
    ParticleSystem_Draw(system, 0xFFFFFF, 1);
    capture.Take();
    // One blend mode and one shape texture: one batch.
    ParticleSystem_Draw(system, 0xFFFFFF, 1);
    EXPECT_EQ(capture.Take().size(), 1u);
    // Normal, additive, normal again: three.
    ParticleType_SetBlend(glow, true);
    ParticleSystem_Draw(system, 0xFFFFFF, 1);
    EXPECT_EQ(capture.Take().size(), 3u);
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_SrcBlend), 5u);
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_DestBlend), 6u);
}

// A sprite particle's sub-image, told by the page its quad is drawn from:
// the particle's frame when not animated, frame + age when animated, all
// sub-images once over the life when stretched too, wrapped by the sprite.
// A sprite without sub-images ends the range; a deleted sprite gives the
// shape back.
TEST_F(ParticleDraw, SpriteParticlesPickTheirSubImage)
{
    const int32_t sprite = Sprite_AddBox(4, 4, 2, 2, 4, 0);
    CSprite* data = Sprite_Data(sprite);
    std::vector<int32_t> pages;
    const uint32_t white[16] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    for (int i = 0; i < 4; ++i) {
        pages.push_back(GR_Texture_CreateFromRGBA(4, 4, reinterpret_cast<const uint8_t*>(white)));
        TexturePageEntry e;
        e.sourceWidth = e.sourceHeight = e.targetWidth = e.targetHeight = 4;
        e.originalWidth = e.originalHeight = 4;
        e.texturePage = pages.back();
        data->frames.push_back(TPE_Get(TPE_Add(e)));
    }
    const int32_t t = Add(20, 20);
    CParticle& p = ParticleSystem_Get(system)->emitters[0]->particles[0];
    const auto drawnFrame = [&]() {
        BatchCaptureScope capture;
        ParticleSystem_Draw(system, 0xFFFFFF, 1);
        const std::vector<CapturedBatch> batches = capture.Take();
        if (batches.size() != 1) return -2;
        for (int i = 0; i < 4; ++i)
            if (batches[0].texture == GR_Texture_GetGPUTexture(pages[size_t(i)])) return i;
        return -1;
    };
    const struct {
        bool animate, stretch;
        int32_t frame, age, life, want;
    } cases[] = {
        {true, true, 0, 0, 20, 0},  {true, true, 0, 4, 20, 0},   {true, true, 0, 5, 20, 1},
        {true, true, 0, 14, 20, 2}, {true, true, 0, 19, 20, 3},  {true, true, 1, 19, 20, 0},
        {true, false, 0, 1, 20, 1}, {true, false, 0, 5, 20, 1},  {true, false, 2, 3, 20, 1},
        {false, true, 2, 7, 20, 2}, {false, false, 9999, 3, 20, 3},
    };
    for (const auto& c : cases) {
        ParticleType_SetSprite(t, sprite, c.animate, c.stretch, false);
        p.frame = c.frame, p.age = c.age, p.life = c.life;
        EXPECT_EQ(drawnFrame(), c.want) << c.animate << c.stretch << " frame " << c.frame << " age " << c.age;
    }

    // No sub-images: the range ends here, and the particle after it is not
    // drawn.
    Add(40, 20);
    EXPECT_EQ(Drawn().size(), 12u);
    data->frameCount = 0;
    EXPECT_EQ(Drawn().size(), 0u);
    data->frameCount = 4;
    // The sprite gone: the type's shape again.
    Sprite_Delete(sprite);
    const std::vector<TexturedVertex> v = Drawn();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[0].x, 20 - 32);
    for (const int32_t page : pages) GR_Texture_Free(page);
}

// Pixels on a target: a disk is coloured inside its mask and clear at the
// quad's corners; additive particles add up where normal ones would not;
// an embedded image of the game whose name holds "pt_shape_star" stands in
// for the built-in star, centred on (32, 32) of the image.
TEST_F(ParticleDraw, ShapesReachTheTargetAsTheirImagesSay)
{
    RenderStateManager::SetRenderState(kRS_BlendEnable, 1);
    RenderStateManager::SetRenderState(kRS_SrcBlend, 5);
    RenderStateManager::SetRenderState(kRS_DestBlend, 6);
    RenderStateManager::SetRenderState(kRS_SrcBlendAlpha, 5);
    RenderStateManager::SetRenderState(kRS_DestBlendAlpha, 6);
    D3DTexture* target = MakeTarget(128, 64);
    const int32_t disk = Add(32, 32, 1);
    ParticleType_SetColour1(disk, 0x0000FF);
    ParticleSystem_Get(system)->emitters[0]->particles[0].colour = 0x0000FF;
    const int32_t glow = Add(96, 32, 2);
    ParticleType_SetColour1(glow, 0x000080);
    ParticleSystem_Get(system)->emitters[0]->particles[1].colour = 0x000080;
    ParticleSystem_Draw(system, 0xFFFFFF, 1);
    Graphics_Flush();
    ExpectNear(Read(target, 32, 32), {255, 0, 0, 255});
    ExpectNear(Read(target, 52, 32), {255, 0, 0, 255});
    ExpectNear(Read(target, 2, 2), {0, 0, 0, 0}, 0);
    ExpectNear(Read(target, 96, 32), {128, 0, 0, 255});

    // Twice, additive: the glow adds up to full red; the disk stays as it
    // was.
    ParticleType_SetBlend(glow, true);
    ParticleSystem_Draw(system, 0xFFFFFF, 1);
    Graphics_Flush();
    ExpectNear(Read(target, 96, 32), {255, 0, 0, 255});
    ExpectNear(Read(target, 32, 32), {255, 0, 0, 255});
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_DestBlend), 6u);

    // The game's star: a solid green page, drawn over the whole quad where
    // the built-in star leaves the corners clear.
    ParticleSystem_ClearParticles(system);
    std::vector<uint32_t> green(64 * 64, 0xFF00FF00u);
    const int32_t page = GR_Texture_CreateFromRGBA(64, 64, reinterpret_cast<const uint8_t*>(green.data()));
    ASSERT_GE(page, 0);
    TexturePageEntry entry;
    entry.sourceWidth = entry.sourceHeight = entry.targetWidth = entry.targetHeight = 64;
    entry.originalWidth = entry.originalHeight = 64;
    entry.texturePage = page;
    EMBI_Clear();
    EMBI_Add("game_pt_shape_star_big", TPE_Add(entry));
    Add(32, 32, 4);
    target = MakeTarget(128, 64);
    ParticleSystem_Draw(system, 0xFFFFFF, 1);
    Graphics_Flush();
    ExpectNear(Read(target, 2, 2), {0, 0, 0, 0}, 0);
    Particle_RegisterShapeNames();
    ParticleSystem_Draw(system, 0xFFFFFF, 1);
    Graphics_Flush();
    ExpectNear(Read(target, 2, 2), {0, 255, 0, 255});
    ExpectNear(Read(target, 61, 61), {0, 255, 0, 255});
    ExpectNear(Read(target, 66, 32), {0, 0, 0, 0}, 0);
    EMBI_Clear();
    Particle_RegisterShapeNames();
    GR_Texture_Free(page);
}

TEST(EmbeddedImages, TheTableHoldsItsSeventeenEntries)
{
    EmbeddedImages_Register(EmbeddedImageTable);
    ASSERT_EQ(EmbeddedImages_Count(), 17);
    int32_t size = 0, sum = 0;
    const uint8_t* previousEnd = EmbeddedImageTable + 140;
    for (int32_t n = 0; n < 17; ++n) {
        const uint8_t* entry = EmbeddedImages_Entry(n, &size);
        ASSERT_NE(entry, nullptr);
        const size_t offset = size_t(entry - EmbeddedImageTable);
        EXPECT_EQ(offset % 128, 0u) << n;
        EXPECT_GE(entry, previousEnd) << n;
        EXPECT_LT(entry, previousEnd + 128) << n;  // the next multiple of 128
        EXPECT_TRUE(EmbeddedImages_Contains(entry)) << n;
        previousEnd = entry + size;
        sum += size;
        if (n == kEmbeddedImagePointer) {
            EXPECT_EQ(std::memcmp(entry, "\x89PNG", 4), 0);
            EXPECT_EQ(size, 3018);
            // A 64 x 64 picture, white inside a black outline.
            int32_t w = 0, h = 0;
            uint8_t* pixels = Image_Decode(entry, uint64_t(size), &w, &h);
            ASSERT_NE(pixels, nullptr);
            EXPECT_EQ(w, 64);
            EXPECT_EQ(h, 64);
            int white = 0, black = 0;
            for (int32_t p = 0; p < w * h; ++p) {
                if (pixels[4 * p + 3] != 255) continue;
                white += pixels[4 * p] == 255;
                black += pixels[4 * p] == 0;
            }
            EXPECT_GT(white, 0);
            EXPECT_GT(black, 0);
            MemoryManager::Free(pixels);
            continue;
        }
        EXPECT_EQ(std::memcmp(entry, "RAW ", 4), 0) << n;
        int32_t head[3];
        std::memcpy(head, entry + 4, 12);
        const int32_t w = n == kEmbeddedImageDebugFont ? 256 : 64, h = n == kEmbeddedImageDebugFont ? 128 : 64;
        EXPECT_EQ(head[0], w) << n;
        EXPECT_EQ(head[1], h) << n;
        EXPECT_EQ(head[2], 0) << n;
        EXPECT_EQ(size, 16 + 4 * w * h) << n;
        // White, the picture in the alpha bytes; something drawn.
        int drawn = 0;
        for (int32_t p = 0; p < w * h; ++p) {
            EXPECT_EQ(entry[16 + 4 * p], 255);
            drawn += entry[16 + 4 * p + 3] != 0;
        }
        EXPECT_GT(drawn, 0) << n;
    }
    EXPECT_EQ(EmbeddedImages_Entry(17, &size), nullptr);
    // The address just before the table, made from the integer so that no
    // pointer arithmetic leaves the array.
    const auto before = reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(EmbeddedImageTable) - 1);
    EXPECT_FALSE(EmbeddedImages_Contains(before));
    EXPECT_TRUE(EmbeddedImages_Contains(EmbeddedImageTable));
    // The range spans the sum of the entry sizes, not the whole block.
    EXPECT_TRUE(EmbeddedImages_Contains(EmbeddedImageTable + sum - 1));
    EXPECT_FALSE(EmbeddedImages_Contains(EmbeddedImageTable + sum));
    EXPECT_LT(EmbeddedImageTable + sum, previousEnd);
    // The pixel shape: one opaque pixel and twelve fainter ones.
    const uint8_t* pixel = EmbeddedImages_Entry(kEmbeddedImageFirstShape, &size);
    int opaque = 0, faint = 0;
    for (int32_t p = 0; p < 64 * 64; ++p) {
        const uint8_t a = pixel[16 + 4 * p + 3];
        opaque += a == 255;
        faint += a > 0 && a < 255;
    }
    EXPECT_EQ(opaque, 1);
    EXPECT_EQ(faint, 12);
}

// Every texture the table's users make keeps its entry in place; releasing
// one leaves the table as it was, even a record that calls its data its
// own, while the shape set-up's white square is freed with its texture.
TEST_F(ParticleDraw, TexturesFromTheTableNeverFreeIt)
{
    int32_t size = 0;
    const uint8_t* font = EmbeddedImages_Entry(kEmbeddedImageDebugFont, &size);
    const size_t extent = size_t(font - EmbeddedImageTable) + size_t(size);
    const std::vector<uint8_t> before(EmbeddedImageTable, EmbeddedImageTable + extent);

    // The set-up's sixteen: the shapes from entries 1 to 14, the pointer
    // from entry 16, and a white square of its own.
    std::vector<const uint8_t*> kept;
    int owned = 0;
    for (int32_t id = 0; id < GR_Texture_Count(); ++id) {
        const D3DTexture* t = GR_Texture_Find(id) ? GR_Texture_GetGPUTexture(id) : nullptr;
        if (!t || !t->sourceImage) continue;
        if (EmbeddedImages_Contains(t->sourceImage)) {
            EXPECT_FALSE(t->sourceOwned) << id;
            kept.push_back(t->sourceImage);
            continue;
        }
        ASSERT_TRUE(t->sourceOwned) << id;
        ASSERT_EQ(t->sourceLength, 16 + 64 * 64 * 4) << id;
        EXPECT_EQ(std::memcmp(t->sourceImage, "RAW ", 4), 0);
        for (int64_t i = 16; i < t->sourceLength; ++i) ASSERT_EQ(t->sourceImage[i], 255) << i;
        ++owned;
    }
    EXPECT_EQ(owned, 1);
    ASSERT_EQ(kept.size(), 15u);
    for (int32_t n = 1; n <= 16; ++n) {
        if (n == kEmbeddedImageDebugFont) continue;
        EXPECT_EQ(std::count(kept.begin(), kept.end(), EmbeddedImages_Entry(n, &size)), 1) << n;
    }

    // The debug text's page is entry 15, used in place.
    const D3DTexture* page = DebugText_FontTexture();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->sourceImage, font);
    DebugText_Shutdown();

    // A record that would free table data asks first.
    D3DTexture_Delete(D3DTexture_CreateFromImage(font, size, 256, 128, kTexFormatRGBA8, true, false));
    Particle_FreeShapes();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), EmbeddedImageTable));
}

}  // namespace
