// The start-up splash (Splash.h).
#include "sprite/Splash.h"

#include <vector>

#include "extension/File_Access.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Transform.h"
#include "host/Timing.h"
#include "sprite/GR_Quads.h"
#include "sprite/GR_Texture.h"

namespace {
// Keeps one texture handle between calls: Splash_Draw makes it on frame 0, draws it on that and
// later frames, and drops it on a negative frame, when the handle goes back to -1. Splash_Fit is
// pure arithmetic that gives the picture's rectangle, which Splash_Draw turns into a position and
// a scale.
int32_t g_texture = -1;
}  // namespace

SplashRect Splash_Fit(float windowWidth, float windowHeight, float imageWidth, float imageHeight)
{
    SplashRect rect{0, 0, windowWidth, windowHeight};
    // A zero or negative size gives back the whole window, which also keeps the divisions below
    // from dividing by zero.
    if (windowWidth <= 0 || windowHeight <= 0 || imageWidth <= 0 || imageHeight <= 0) return rect;
    const float r = windowWidth / windowHeight, a = imageWidth / imageHeight;
    // An 800x400 window and a 200x200 image give r = 2 and a = 1, so the margin is (1 - 0.5) / 2 *
    // 800 = 200 and the picture spans 200 to 600 across.
    if (r > a) {
        const float margin = (1 - a / r) / 2 * windowWidth;
        rect.left = margin, rect.right = windowWidth - margin;
    } else if (r < a) {
        const float margin = (1 - r / a) / 2 * windowHeight;
        rect.top = margin, rect.bottom = windowHeight - margin;
    }
    return rect;
}

bool Splash_Draw(int32_t frame, int32_t windowWidth, int32_t windowHeight)
{
    if (frame < 0) {
        if (g_texture >= 0) GR_Texture_Free(g_texture);
        g_texture = -1;
        return false;
    }
    if (frame == 0 && g_texture < 0) {
        std::vector<uint8_t> bytes;
        if (!FileAccess_ReadWhole(FileAccess_ReadSide("splash.png"), &bytes)) return false;
        // The texture keeps its own copy of the bytes.
        g_texture = GR_Texture_CreateFromImageFile(bytes.data(), int64_t(bytes.size()));
    } else if (frame > 0) {
        Timing_Wait(500000, true);
    }
    const TextureRecord* record = GR_Texture_Find(g_texture);
    if (!record || record->width <= 0 || record->height <= 0) return false;
    const SplashRect rect = Splash_Fit(float(windowWidth), float(windowHeight), record->width, record->height);
    // Window coordinates, whatever view the target had: the screen blit
    // then maps the target onto the window.
    const Matrix44 saved[3] = {GR_Matrix(kMatrixView), GR_Matrix(kMatrixProjection), GR_Matrix(kMatrixWorld)};
    Matrix44 identity;
    Matrix_Identity(&identity);
    GR_Matrix_Set(kMatrixWorld, identity.m);
    if (windowWidth > 0 && windowHeight > 0) Graphics_SetupView(0, 0, float(windowWidth), float(windowHeight), 0);
    const bool drawn = GR_Texture_Draw(g_texture, 0, 0, rect.left, rect.top, (rect.right - rect.left) / record->width,
                                       (rect.bottom - rect.top) / record->height, 0, 0xFFFFFF, 1.0f);
    // Flushing before the matrices are restored makes queued drawing go out under the window
    // projection.
    Graphics_Flush();
    GR_Matrix_SetAll(saved[2].m, saved[0].m, saved[1].m);
    return drawn;
}
