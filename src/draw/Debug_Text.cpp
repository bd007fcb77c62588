// The debug font and the debug text helpers: text as textured quads in a
// small built-in bitmap font whose glyph boxes (a 256 x 128 page, codes 32
// to 136) are fixed, a filled rectangle, and the width of a text. The page
// is the embedded image table's glyph sheet, made into a texture on first
// need. Main thread only.
#include "draw/Debug_Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw/Debug_FontSheet.h"
#include "graphics/Graphics_Batch.h"
#include "host/Debug_Overlay.h"
#include "particle/EmbeddedImages.h"
#include "sprite/Texture_Device.h"

namespace {

constexpr float kTextDepth = 0.7f;

struct TexturedVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

// The font page: a device texture of its own, in no slot of the texture
// table, so that it outlives a game's textures and takes none of their ids.
D3DTexture* g_pageTexture = nullptr;

}  // namespace

D3DTexture* DebugText_FontTexture()
{
    if (!g_pageTexture) {
        int32_t size = 0;
        const uint8_t* entry = EmbeddedImages_Entry(kEmbeddedImageDebugFont, &size);
        const TextureDevice& device = Texture_Device();
        // {"RAW ", width, height, kind, texels}
        if (entry && size >= 16 && std::memcmp(entry, "RAW ", 4) == 0 && device.createFromImage) {
            int32_t width = 0, height = 0;
            std::memcpy(&width, entry + 4, 4);
            std::memcpy(&height, entry + 8, 4);
            g_pageTexture = device.createFromImage(entry, size, width, height, false, false);
        }
    }
    return g_pageTexture;
}

void DebugText_Shutdown()
{
    if (g_pageTexture && Texture_Device().destroy) Texture_Device().destroy(g_pageTexture);
    g_pageTexture = nullptr;
}

float DebugText_LineHeight() { return float(DebugFont_Glyph('@')->h + 2); }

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
        const DebugFontBox* g = DebugFont_Glyph(c);
        if (!g || c == ' ') {
            // Codes without a glyph advance like a space.
            px += float(DebugFont_Glyph(' ')->w) * xscale;
            spare += 6;
            continue;
        }
        const float x0 = px, x1 = px + float(g->w) * xscale, y0 = top, y1 = top + float(g->h) * yscale;
        const float u0 = float(g->u) / kDebugFontSheetWidth, u1 = float(g->u + g->w) / kDebugFontSheetWidth;
        const float vt = float(g->v) / kDebugFontSheetHeight, vb = float(g->v + g->h) / kDebugFontSheetHeight;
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
    // From the caller's x, not the truncated pen: a fractional x gives up
    // to one pixel less (truncated toward zero, so an empty text gives 0).
    return int32_t(px - x);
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
        const DebugFontBox* g = DebugFont_Glyph(uint8_t(text[i]));
        width += g ? g->w : DebugFont_Glyph(' ')->w;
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
