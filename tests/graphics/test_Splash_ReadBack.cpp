// The start-up splash drawn through the renderer and read back: fitted to
// the window under its own projection, whatever view the target had.
#include "Graphics_Fixture.h"

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "extension/Extension_Settings.h"
#include "sprite/Image_WritePNG.h"
#include "sprite/Splash.h"

namespace {

std::string g_folder;

TEST_F(GraphicsTest, TheSplashFillsTheWindowBetweenItsMarginsOnScreen)
{
    char folder[] = "/tmp/runner_splash_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    g_folder = std::string(folder) + "/";
    Extension_Settings().saveFolder = [] { return g_folder.c_str(); };
    Extension_Settings().bundleFolder = [] { return g_folder.c_str(); };
    // 32 x 16 of red: in the 96 x 64 window it fills the width, with 8
    // rows of margin above and below.
    std::vector<uint8_t> red(32 * 16 * 4);
    for (size_t i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 255;
    ASSERT_TRUE(write_png_file("splash.png", red.data(), 32, 16));

    ASSERT_TRUE(Graphics_StartFrame());
    // A view somewhere else entirely: the splash sets up its own.
    Graphics_SetupView(500, 500, 10, 10, 0);
    const Matrix44 view = GR_Matrix(kMatrixView);
    Graphics_Clear(0xFF000000u, 1.0f, 1);
    ASSERT_TRUE(Splash_Draw(0, kWindowWidth, kWindowHeight));
    D3DTexture* screen = Graphics_GetScreenTarget();
    ExpectNear(Read(screen, 48, 4), {0, 0, 0, 255});
    ExpectNear(Read(screen, 1, 9), {255, 0, 0, 255});
    ExpectNear(Read(screen, 94, 54), {255, 0, 0, 255});
    ExpectNear(Read(screen, 48, 59), {0, 0, 0, 255});
    EXPECT_EQ(std::memcmp(&GR_Matrix(kMatrixView), &view, sizeof view), 0);
    // And upright on the presented frame.
    Graphics_BlitScreen();
    ExpectNear(ReadBack(48, 4), {0, 0, 0, 255});
    ExpectNear(ReadBack(48, 12), {255, 0, 0, 255});
    ExpectNear(ReadBack(48, 59), {0, 0, 0, 255});
    ASSERT_TRUE(Graphics_EndFrame(true));

    Splash_Draw(-1, 0, 0);
    Extension_Settings().saveFolder = nullptr;
    Extension_Settings().bundleFolder = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}

}  // namespace
