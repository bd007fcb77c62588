// The draw state and rectangles as scripts see them.
#include "Graphics_Fixture.h"
#include "draw/GR_Draw.h"

namespace {

TEST_F(GraphicsTest, DrawAlphaIsAByteAndTheColourKeepsIt)
{
    const struct {
        float alpha;
        uint32_t byte;
    } cases[] = {{0.5f, 127}, {-1.0f, 0}, {2.0f, 255}, {1.0f, 255}, {0.0f, 0}};
    for (const auto& c : cases) {
        GR_Draw_SetAlphaDirect(c.alpha);
        EXPECT_EQ(GR_Draw_GetAlpha(), c.byte) << c.alpha;
        EXPECT_EQ(GR_Draw_GetColour() >> 24, c.byte) << c.alpha;
    }
    GR_Draw_SetAlphaDirect(1.0f);
    GR_Draw_SetColourDirect(int32_t(0x7F123456));
    EXPECT_EQ(GR_Draw_GetColour(), 0xFF123456u);
}

TEST_F(GraphicsTest, ARectangleCoversItsCornersInclusively)
{
    D3DTexture* target = MakeTarget(16, 16);
    RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
    GR_Draw_SetAlphaDirect(1.0f);
    GR_Draw_SetColourDirect(0x0000FF);
    GR_Draw_Rectangle(2, 3, 6, 5, false);
    Graphics_Flush();
    for (int y = 3; y <= 5; ++y) {
        for (int x = 2; x <= 6; ++x) ExpectNear(Read(target, x, y), {255, 0, 0, 255});
    }
    for (auto [x, y] : {std::pair{7, 4}, std::pair{4, 6}, std::pair{1, 4}, std::pair{4, 2}}) {
        ExpectNear(Read(target, x, y), {0, 0, 0, 0}, 0);
    }
    // Only the second corner gets the pixel offset, before the corners are
    // put in order: given backwards the rectangle is a pixel smaller.
    GR_Draw_SetColourDirect(0x00FF00);
    GR_Draw_Rectangle(14, 12, 10, 9, false);
    Graphics_Flush();
    ExpectNear(Read(target, 11, 10), {0, 255, 0, 255});
    ExpectNear(Read(target, 13, 11), {0, 255, 0, 255});
    ExpectNear(Read(target, 10, 10), {0, 0, 0, 0}, 0);
    ExpectNear(Read(target, 14, 10), {0, 0, 0, 0}, 0);
    ExpectNear(Read(target, 12, 12), {0, 0, 0, 0}, 0);
}

}  // namespace
