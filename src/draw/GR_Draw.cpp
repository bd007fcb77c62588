// Draw state and primitive shapes. Untextured shapes draw textured
// vertices with the 1 x 1 white texture, so that they batch with sprites.
#include "draw/GR_Draw.h"

#include <cmath>
#include <utility>

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Transform.h"
#include "sprite/GR_Texture.h"

namespace {

struct DrawState {
    uint32_t colour = 0xFF000000u;
    uint32_t alpha = 255;
};
DrawState g_draw;

struct TexturedVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

// The pixel offset: shapes are shifted by one whole pixel.
constexpr float kPixelOffset = 1.0f;

}  // namespace

void GR_Draw_Init() {}

uint32_t GR_Draw_GetColour() { return g_draw.colour; }
uint32_t GR_Draw_GetAlpha() { return g_draw.alpha; }

void GR_Draw_SetColourDirect(int32_t colour)
{
    g_draw.colour = (g_draw.alpha << 24) | (uint32_t(colour) & 0xFFFFFF);
}

void GR_Draw_SetAlphaDirect(float alpha)
{
    if (!(alpha > 0.0f)) alpha = 0.0f;
    if (alpha > 1.0f) alpha = 1.0f;
    g_draw.alpha = uint32_t(alpha * 255.0f);
    g_draw.colour = (g_draw.alpha << 24) | (g_draw.colour & 0xFFFFFF);
}

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline)
{
    const uint32_t c = g_draw.colour;
    GR_Draw_RectangleColour(x1, y1, x2, y2, c, c, c, c, outline);
}

void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, bool outline)
{
    x2 += kPixelOffset;
    y2 += kPixelOffset;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x2 == std::floor(x2)) x2 += 0.01f;
    if (y2 == std::floor(y2)) y2 += 0.01f;
    D3DTexture* white = GR_Texture_GetGPUTexture(GR_Texture_WhiteId());
    const float z = Graphics_GetDepth();
    const TexturedVertex corners[4] = {
        {0, 0, c1, x1, y1, z}, {0, 0, c2, x2, y1, z}, {0, 0, c3, x2, y2, z}, {0, 0, c4, x1, y2, z}};
    auto* v = static_cast<TexturedVertex*>(
        Graphics_AllocVerts(outline ? kPrimLineStrip : kPrimTriangleFan, white, 24, 5));
    if (!v) return;
    for (int i = 0; i < 4; ++i) v[i] = corners[i];
    v[4] = corners[0];
    if (!outline) return;
    // Every corner pixel is lit, which a line strip alone may leave out.
    auto* p = static_cast<TexturedVertex*>(Graphics_AllocVerts(kPrimPointList, white, 24, 4));
    if (!p) return;
    for (int i = 0; i < 4; ++i) p[i] = corners[i];
}

void GR_Draw_Clear(uint32_t colour) { Graphics_Clear(colour, 1.0f, 3); }

void GR_Draw_ClearAlpha(uint32_t colour, float alpha)
{
    if (!(alpha > 0.0f)) alpha = 0.0f;
    if (alpha > 1.0f) alpha = 1.0f;
    Graphics_Clear((uint32_t(alpha * 255.0f) << 24) | (colour & 0xFFFFFF), 1.0f, 3);
}
