// The splash's fit into the window, and its draw from splash.png beside
// the game.
#include <filesystem>

#include "sprite/GR_Quads.h"
#include "sprite/Image_Files.h"
#include "sprite/Splash.h"
#include "sprite/Texture_Device.h"
#include "sprite/Texture_Fixture.h"

namespace {

// Splash placement is tested first as plain arithmetic, then through a real draw in which Record
// lends a static buffer as vertex memory, so the corners can be read back afterwards.
TEST(Splash, MarginsKeepTheAspect)
{
    // Expected values are edges, not sizes. A 400 x 400 image in a 1000 x 500 window scales by
    // 1.25 to 500 wide, leaving 250 on each side: left 250, right 750.
    const struct {
        float ww, wh, iw, ih;
        SplashRect expected;
    } cases[] = {
        {1280, 720, 640, 360, {0, 0, 1280, 720}},         // same aspect: no margins
        {1000, 500, 400, 400, {250, 0, 750, 500}},        // wider window: side margins
        {500, 1000, 400, 200, {0, 375, 500, 625}},        // taller window: top and bottom
        {800, 600, 640, 360, {0, 75, 800, 525}},
    };
    for (const auto& c : cases) {
        const SplashRect r = Splash_Fit(c.ww, c.wh, c.iw, c.ih);
        EXPECT_FLOAT_EQ(r.left, c.expected.left);
        EXPECT_FLOAT_EQ(r.top, c.expected.top);
        EXPECT_FLOAT_EQ(r.right, c.expected.right);
        EXPECT_FLOAT_EQ(r.bottom, c.expected.bottom);
    }
}

std::vector<QuadVertex> g_drawn;
// Record returns this buffer whatever count is asked for, so a draw here may write six vertices at
// most.
QuadVertex g_space[6];
void* Record(int, D3DTexture*, int count)
{
    g_drawn.resize(size_t(count));
    return g_space;
}

TEST_F(TextureTest, SplashDrawsTheGamesPictureFitted)
{
    WriteFileBytes(m_folder + "splash.png", MakePNG_RGBA(4, 2, Bytes(32, 200)));
    QuadTarget target;
    target.allocVerts = Record;
    Texture_SetQuadTarget(target);
    ASSERT_TRUE(Splash_Draw(0, 100, 100));
    // The 4 x 2 picture scales by 25 to 100 x 50, so y runs from 25 to 75.
    EXPECT_FLOAT_EQ(g_space[0].x, 0);
    EXPECT_FLOAT_EQ(g_space[0].y, 25);
    EXPECT_FLOAT_EQ(g_space[2].x, 100);
    EXPECT_FLOAT_EQ(g_space[2].y, 75);
    EXPECT_EQ(g_space[0].colour, 0xFFFFFFFFu);
    Splash_Draw(-1, 0, 0);
    Texture_SetQuadTarget(QuadTarget{});
    std::filesystem::remove(m_folder + "splash.png");
    EXPECT_FALSE(Splash_Draw(0, 100, 100));
}

}  // namespace
