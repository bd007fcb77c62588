// The start-up splash: "splash.png" beside the game, drawn fitted into the
// window with its aspect ratio kept.
#pragma once
#include <cstdint>

struct SplashRect {
    float left, top, right, bottom;
};

// Where an image of imageWidth x imageHeight lands in the window: with
// window aspect r and image aspect a, side margins of (1 - a/r)/2 of the
// width when r > a, top and bottom margins of (1 - r/a)/2 of the height
// when r < a.
SplashRect Splash_Fit(float windowWidth, float windowHeight, float imageWidth, float imageHeight);
// Frame 0 loads the picture and makes its texture; every later frame waits
// 500 ms first; each draws it fitted into the window at full opacity,
// under an orthographic projection of the window size over the whole
// current target (the matrices come back as they were). Frame -1 frees the
// picture and its texture. False when there is nothing to draw.
bool Splash_Draw(int32_t frame, int32_t windowWidth, int32_t windowHeight);
