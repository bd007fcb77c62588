// The sprite tests' fixture (Sprite_Fixture.h).
#include "sprite/Sprite_Fixture.h"

#include "sprite/Skeleton_Errors.h"

namespace {

// The hook lambdas capture nothing, so they reach the running test through this pointer, which
// SetUp sets and TearDown clears.
SpriteTest* g_test = nullptr;
CapturedBatch* g_batch = nullptr;
// Room for 131072 vertices that is not resized here, so a pointer handed out stays good while the
// draw code writes through it.
std::vector<QuadVertex> g_storage(1 << 17);
size_t g_used = 0;

void* AllocVerts(int kind, D3DTexture* texture, int count)
{
    // Checked before anything is recorded, so a refused request leaves no call behind.
    if (g_used + size_t(count) > g_storage.size()) return nullptr;
    g_batch->calls.push_back({kind, texture, count});
    QuadVertex* at = &g_storage[g_used];
    g_used += size_t(count);
    return at;
}

}  // namespace

void SpriteTest::SetUp()
{
    TextureTest::SetUp();
    g_test = this;
    g_batch = &m_batch;
    // Only the count goes back to 0; old vertices stay in the storage, and CapturedVertices stops
    // at the count.
    g_used = 0;
    QuadTarget target;
    target.allocVerts = AllocVerts;
    target.depth = [] { return 0.0f; };
    target.drawArea = [](float* l, float* t, float* r, float* b) { *l = 0, *t = 0, *r = 640, *b = 480; };
    target.drawAlpha = [] { return 1.0f; };
    Texture_SetQuadTarget(target);
    Sprite_Hooks().cullingOff = [] { return g_test->m_cullingOff; };
    g_GameFile.version2 = true;
    Skeleton_ClearErrors();
}

void SpriteTest::TearDown()
{
    // The vertices written, in order, for the test's own checks.
    Sprite_Shutdown();
    Sprite_Hooks().cullingOff = nullptr;
    Texture_SetQuadTarget(QuadTarget{});
    g_GameFile.version2 = false;
    g_batch = nullptr;
    g_test = nullptr;
    TextureTest::TearDown();
}

GameDataImage SpriteTest::Solid(const std::string& name, uint32_t width, uint32_t height, uint32_t rgba)
{
    GameDataImage image;
    image.name = name;
    image.width = width;
    image.height = height;
    image.rgba.resize(size_t(width) * height * 4);
    // The word is copied in memory order: on a little-endian machine 0xFF0000FF gives bytes FF 00
    // 00 FF, opaque red.
    for (size_t i = 0; i < size_t(width) * height; ++i) std::memcpy(&image.rgba[i * 4], &rgba, 4);
    return image;
}

bool SpriteTest::LoadSprites(const GameDataBuilder& game)
{
    g_GameFile.version2 = game.header.majorVersion >= 2;
    return LoadSpriteBytes(game.Build());
}

bool SpriteTest::LoadSpriteBytes(std::vector<uint8_t> bytes)
{
    // The textures are read first, and this also fills m_image, which the walk below reads.
    if (!LoadTextureBytes(std::move(bytes))) return false;
    for (size_t at = 8; at + 8 <= m_image.size();) {
        uint32_t tag, size;
        std::memcpy(&tag, &m_image[at], 4);
        std::memcpy(&size, &m_image[at + 4], 4);
        // Only the first SPRT chunk is read; a file with none still counts as loaded.
        if (tag == GameFile_Tag("SPRT")) return SPRT_Load(&m_image[at + 8], size, m_image.data());
        at += 8 + size;
    }
    return true;
}

// The vertices the captured calls wrote, in order.
std::vector<QuadVertex> CapturedVertices()
{
    return std::vector<QuadVertex>(g_storage.begin(), g_storage.begin() + std::ptrdiff_t(g_used));
}
