// Small video clips encoded with FFmpeg's own encoders: four coloured
// quadrants (red, green, blue and white, top left to bottom right), with a
// white bar that walks across them when asked, and a square-wave tone on a
// 16-bit PCM track when asked. The demo plays one; the tests and the fuzz
// seeds make theirs at run time, so no clip is ever downloaded or kept.
#pragma once
#include <cstdint>
#include <string>

struct VideoClipShape {
    const char* format = "matroska";  // libavformat muxer name
    const char* encoder = "mpeg4";    // libavcodec encoder name
    int width = 64;                   // even
    int height = 48;                  // even
    int frames = 8;
    int rate = 25;                    // frames per second
    bool audio = false;               // with the tone (44100 Hz stereo)
    bool movingBar = false;
};

// The studio-range YUV of pixel (x, y) of a frame.
struct VideoClipYuv {
    uint8_t y, u, v;
};
VideoClipYuv GameData_VideoClipPixel(const VideoClipShape& shape, int frame, int x, int y);
// The RGB the quadrant at (x, y) shows (bar aside).
void GameData_VideoClipQuadrantRgb(const VideoClipShape& shape, int x, int y, uint8_t rgb[3]);
// The tone's amplitude in 16-bit units.
constexpr int16_t kVideoClipToneLevel = 3000;

// Writes the clip; false (with the reason) when this FFmpeg lacks the
// encoder or a write fails.
bool GameData_WriteVideoClip(const std::string& path, const VideoClipShape& shape, std::string* error);
