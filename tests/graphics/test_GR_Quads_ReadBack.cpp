// Textured quads through the renderer, read back: a page made from pixels,
// a trimmed entry drawn plain, flipped and turned, and a part of it.
#include "Graphics_Fixture.h"
#include <numbers>

#include "sprite/GR_Quads.h"
#include "sprite/Texture_PageEntry.h"

namespace {

// A 4 x 4 page: red top-left quarter, green top-right, blue bottom-left,
// white bottom-right.
int32_t MakeQuarterPage()
{
    const uint32_t colours[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
    uint32_t pixels[16];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) pixels[y * 4 + x] = colours[(y / 2) * 2 + x / 2];
    return GR_Texture_CreateFromRGBA(4, 4, reinterpret_cast<const uint8_t*>(pixels));
}

TEST_F(GraphicsTest, TrimmedEntryDrawnFlippedAndTurned)
{
    D3DTexture* target = MakeTarget(32, 32);
    RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
    const int32_t page = MakeQuarterPage();
    ASSERT_GE(page, 0);
    // The whole page as a trimmed frame: stored at (2, 2) of an 8 x 8 frame,
    // drawn 2x.
    TexturePageEntry entry;
    entry.sourceWidth = entry.sourceHeight = entry.targetWidth = entry.targetHeight = 4;
    entry.targetX = entry.targetY = 2;
    entry.originalWidth = entry.originalHeight = 8;
    entry.texturePage = page;
    ASSERT_TRUE(GR_TPE_Draw(&entry, 0, 0, 0, 0, 2, 2, 0, 0xFFFFFF, 1));
    Graphics_Flush();
    ExpectNear(Read(target, 5, 5), {255, 0, 0, 255});
    ExpectNear(Read(target, 9, 5), {0, 255, 0, 255});
    ExpectNear(Read(target, 5, 9), {0, 0, 255, 255});
    ExpectNear(Read(target, 3, 3), {0, 0, 0, 0}, 0);  // the trimmed margin

    // Flipped about x = 24: green now on the left.
    ASSERT_TRUE(GR_TPE_Draw(&entry, 0, 0, 24, 16, -2, 2, 0, 0xFFFFFF, 1));
    Graphics_Flush();
    ExpectNear(Read(target, 15, 21), {0, 255, 0, 255});
    ExpectNear(Read(target, 19, 21), {255, 0, 0, 255});

    // Half a turn about (16, 16) of a frame anchored at its centre: white
    // lands top-left.
    Graphics_Flush();
    D3DTexture* second = MakeTarget(32, 32);
    ASSERT_TRUE(GR_TPE_Draw(&entry, 4, 4, 16, 16, 2, 2, std::numbers::pi_v<float>, 0xFFFFFF, 1));
    Graphics_Flush();
    ExpectNear(Read(second, 14, 14), {255, 255, 255, 255});
    ExpectNear(Read(second, 18, 18), {255, 0, 0, 255});
    GR_Texture_Free(page);
}

}  // namespace
