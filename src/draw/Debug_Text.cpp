// The debug font and the debug text helpers: text as textured quads in a
// small built-in bitmap font whose glyph boxes (a 256 x 128 page, codes 32
// to 136) are fixed, a filled rectangle, and the width of a text. The page
// is made on first need from the legacy built-in font's glyph shapes, each
// copied into its box. Main thread only.
#include "draw/Debug_Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "draw/Font_BuiltinData.h"
#include "graphics/Graphics_Batch.h"
#include "host/Debug_Overlay.h"
#include "sprite/GR_Texture.h"

namespace {

constexpr int32_t kPageWidth = 256;
constexpr int32_t kPageHeight = 128;
constexpr int32_t kFirst = 32;
constexpr int32_t kLast = 136;
constexpr float kTextDepth = 0.7f;

struct Box {
    uint8_t u, v, w, h;
};
// By code - 32: left column, top row, width (also the advance), height.
const Box kGlyphs[kLast - kFirst + 1] = {
    {255, 2, 7, 13},  // 32
    {7, 2, 7, 13},  // 33
    {16, 2, 7, 13},  // 34
    {24, 2, 12, 13},  // 35
    {37, 2, 10, 13},  // 36
    {48, 2, 15, 13},  // 37
    {64, 2, 11, 13},  // 38
    {76, 2, 9, 13},  // 39
    {86, 2, 7, 13},  // 40
    {94, 2, 7, 13},  // 41
    {102, 2, 10, 13},  // 42
    {113, 2, 10, 13},  // 43
    {124, 2, 7, 13},  // 44
    {132, 2, 5, 13},  // 45
    {138, 2, 6, 13},  // 46
    {145, 2, 9, 13},  // 47
    {0, 17, 11, 13},  // 48
    {12, 17, 10, 13},  // 49
    {23, 17, 10, 13},  // 50
    {34, 17, 9, 13},  // 51
    {45, 17, 11, 13},  // 52
    {57, 17, 10, 13},  // 53
    {68, 17, 10, 13},  // 54
    {79, 17, 10, 13},  // 55
    {90, 17, 11, 13},  // 56
    {102, 17, 10, 13},  // 57
    {113, 17, 6, 13},  // 58
    {120, 17, 6, 13},  // 59
    {127, 17, 9, 13},  // 60
    {137, 17, 10, 13},  // 61
    {148, 17, 10, 13},  // 62
    {159, 17, 9, 13},  // 63
    {0, 32, 13, 13},  // 64
    {14, 32, 11, 13},  // 65
    {26, 32, 11, 13},  // 66
    {38, 32, 10, 13},  // 67
    {49, 32, 11, 13},  // 68
    {61, 32, 10, 13},  // 69
    {72, 32, 10, 13},  // 70
    {83, 32, 10, 13},  // 71
    {94, 32, 11, 13},  // 72
    {106, 32, 5, 13},  // 73
    {112, 32, 9, 13},  // 74
    {122, 32, 10, 13},  // 75
    {133, 32, 10, 13},  // 76
    {144, 32, 12, 13},  // 77
    {157, 32, 12, 13},  // 78
    {170, 32, 11, 13},  // 79
    {1, 48, 11, 15},  // 80
    {13, 48, 11, 15},  // 81
    {25, 48, 10, 15},  // 82
    {36, 48, 10, 15},  // 83
    {47, 48, 10, 15},  // 84
    {58, 48, 11, 15},  // 85
    {70, 48, 10, 15},  // 86
    {81, 48, 15, 15},  // 87
    {97, 48, 11, 15},  // 88
    {109, 48, 10, 15},  // 89
    {120, 48, 10, 15},  // 90
    {131, 48, 6, 15},  // 91
    {138, 48, 11, 15},  // 92
    {150, 48, 6, 15},  // 93
    {157, 48, 9, 15},  // 94
    {167, 48, 10, 15},  // 95
    {1, 65, 9, 14},  // 96
    {11, 65, 9, 14},  // 97
    {21, 65, 11, 14},  // 98
    {33, 65, 9, 14},  // 99
    {43, 65, 10, 14},  // 100
    {54, 65, 11, 14},  // 101
    {66, 65, 8, 14},  // 102
    {75, 65, 10, 14},  // 103
    {86, 65, 11, 14},  // 104
    {98, 65, 5, 14},  // 105
    {104, 65, 7, 14},  // 106
    {112, 65, 9, 14},  // 107
    {123, 65, 5, 14},  // 108
    {129, 65, 15, 14},  // 109
    {145, 65, 10, 14},  // 110
    {156, 65, 10, 14},  // 111
    {1, 81, 10, 15},  // 112
    {12, 81, 10, 15},  // 113
    {23, 81, 8, 15},  // 114
    {33, 81, 8, 15},  // 115
    {42, 81, 8, 15},  // 116
    {52, 81, 8, 15},  // 117
    {62, 81, 11, 15},  // 118
    {74, 81, 13, 15},  // 119
    {88, 81, 10, 15},  // 120
    {99, 81, 10, 15},  // 121
    {110, 81, 9, 15},  // 122
    {120, 81, 8, 15},  // 123
    {129, 81, 4, 15},  // 124
    {134, 81, 8, 15},  // 125
    {143, 81, 8, 15},  // 126
    {152, 81, 14, 15},  // 127
    {13, 104, 11, 13},  // 128
    {26, 104, 13, 13},  // 129
    {39, 104, 12, 13},  // 130
    {51, 104, 11, 13},  // 131
    {66, 104, 18, 13},  // 132
    {86, 104, 12, 13},  // 133
    {100, 104, 16, 13},  // 134
    {118, 104, 14, 13},  // 135
    {134, 103, 13, 13},  // 136
};

struct TexturedVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

int32_t g_page = -1;
D3DTexture* g_pageTexture = nullptr;

// The page's coverage: each legacy glyph cell copied into its box, top
// aligned and centred across, cut to the box.
std::vector<uint8_t> BuildCoverage()
{
    std::vector<uint8_t> coverage(size_t(kPageWidth) * kPageHeight, 0);
    for (int32_t i = 0; i < kLegacyFontGlyphCount; ++i) {
        const int16_t* g = kLegacyFontGlyphs[i];
        const int32_t code = g[0];
        if (code <= kFirst || code > kLast) continue;
        const Box& box = kGlyphs[code - kFirst];
        const int32_t w = std::min<int32_t>(g[3], box.w), h = std::min<int32_t>(g[4], box.h);
        const int32_t left = box.u + (box.w - w) / 2;
        // A cell taller than its box gives up its empty top rows first, so
        // that descenders and underscores stay.
        int32_t skip = 0;
        const auto rowEmpty = [&](int32_t r) {
            for (int32_t c = 0; c < g[3]; ++c)
                if (kLegacyFontPage[size_t(g[2] + r) * kPageWidth + size_t(g[1] + c)] != 0) return false;
            return true;
        };
        while (skip < g[4] - box.h && rowEmpty(skip)) ++skip;
        for (int32_t r = 0; r < h; ++r) {
            for (int32_t c = 0; c < w; ++c) {
                const int32_t sx = g[1] + c, sy = g[2] + skip + r, dx = left + c, dy = box.v + r;
                if (sx >= kPageWidth || sy >= kPageHeight || dx >= kPageWidth || dy >= kPageHeight) continue;
                coverage[size_t(dy) * kPageWidth + size_t(dx)] = kLegacyFontPage[size_t(sy) * kPageWidth + size_t(sx)];
            }
        }
    }
    return coverage;
}

const Box* GlyphOf(uint8_t c) { return c >= kFirst && c <= kLast ? &kGlyphs[c - kFirst] : nullptr; }

}  // namespace

D3DTexture* DebugText_FontTexture()
{
    // The texture table may have been emptied under the page (a new game).
    if (g_page >= 0 && (!g_pageTexture || GR_Texture_GetGPUTexture(g_page) != g_pageTexture)) g_page = -1;
    if (g_page < 0) {
        const std::vector<uint8_t> coverage = BuildCoverage();
        g_page = GR_Texture_CreateGlyphPage(kPageWidth, kPageHeight, coverage.data());
        g_pageTexture = g_page >= 0 ? GR_Texture_GetGPUTexture(g_page) : nullptr;
    }
    return g_pageTexture;
}

void DebugText_Shutdown()
{
    if (g_page >= 0 && GR_Texture_GetGPUTexture(g_page) == g_pageTexture) GR_Texture_Free(g_page);
    g_page = -1;
    g_pageTexture = nullptr;
}

float DebugText_LineHeight() { return float(kGlyphs['@' - kFirst].h + 2); }

int32_t Debug_DrawText(float x, float y, float xscale, float yscale, uint32_t colour, const char* text, int32_t max)
{
    if (!text) return 0;
    const int32_t n = int32_t(std::min<size_t>(std::strlen(text), size_t(std::max(max, 0))));
    if (n == 0) return 0;
    auto* v = static_cast<TexturedVertex*>(
        Graphics_AllocVerts(kPrimTriangleList, DebugText_FontTexture(), 24, 6 * n));
    const float top = std::trunc(y);
    float px = std::trunc(x);
    int32_t spare = 0;
    for (int32_t i = 0; i < n; ++i) {
        const auto c = uint8_t(text[i]);
        if (c == '\t') {
            px = std::trunc((px + 63) / 64) * 64;
            spare += 6;
            continue;
        }
        const Box* g = GlyphOf(c);
        if (!g || c == ' ') {
            // Codes without a glyph advance like a space.
            px += float(kGlyphs[0].w) * xscale;
            spare += 6;
            continue;
        }
        const float x0 = px, x1 = px + float(g->w) * xscale, y0 = top, y1 = top + float(g->h) * yscale;
        const float u0 = float(g->u) / kPageWidth, u1 = float(g->u + g->w) / kPageWidth;
        const float vt = float(g->v) / kPageHeight, vb = float(g->v + g->h) / kPageHeight;
        if (v) {
            *v++ = {u0, vt, colour, x0, y0, kTextDepth};
            *v++ = {u1, vt, colour, x1, y0, kTextDepth};
            *v++ = {u1, vb, colour, x1, y1, kTextDepth};
            *v++ = {u1, vb, colour, x1, y1, kTextDepth};
            *v++ = {u0, vb, colour, x0, y1, kTextDepth};
            *v++ = {u0, vt, colour, x0, y0, kTextDepth};
        }
        px = x1;
    }
    if (v && spare > 0) Graphics_UnallocVerts(spare);
    return int32_t(px - std::trunc(x));
}

void Debug_DrawRectangle(float x, float y, float width, float height, uint32_t colour)
{
    auto* v = static_cast<TexturedVertex*>(Graphics_AllocVerts(kPrimTriangleStrip, nullptr, 24, 4));
    if (!v) return;
    v[0] = {0, 0, colour, x, y + height, 0};
    v[1] = {0, 0, colour, x, y, 0};
    v[2] = {0, 0, colour, x + width, y + height, 0};
    v[3] = {0, 0, colour, x + width, y, 0};
}

int32_t Debug_TextWidthOf(const char* text, int32_t max)
{
    int32_t width = 0;
    for (int32_t i = 0; i < max && text[i]; ++i) {
        const Box* g = GlyphOf(uint8_t(text[i]));
        width += g ? g->w : kGlyphs[0].w;
    }
    return width;
}

void DebugText_Install()
{
    DebugTextDrawer drawer;
    drawer.drawText = Debug_DrawText;
    drawer.drawRect = Debug_DrawRectangle;
    drawer.textWidth = Debug_TextWidthOf;
    drawer.lineHeight = DebugText_LineHeight();
    Debug_SetTextDrawer(drawer);
}
