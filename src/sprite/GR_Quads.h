// Textured-quad primitives: one rectangle (a whole texture, a texture-page
// entry, or a part of either) as vertices of the frame's batch. Each returns
// false when the texture or entry is missing (nothing drawn) and true
// otherwise, also when nothing had to be drawn. Angles are radians,
// positive counter-clockwise on screen. None changes any render state.
#pragma once
#include <cstdint>

struct D3DTexture;
struct TexturePageEntry;

struct QuadVertex {
    float u, v;
    uint32_t colour;  // alpha in the top byte, red in the low byte
    float x, y, z;
};
static_assert(sizeof(QuadVertex) == 24);

bool GR_Texture_Draw(int32_t id, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                     float angle, uint32_t colour, float alpha);
bool GR_TPE_Draw(TexturePageEntry* entry, float xorigin, float yorigin, float x, float y, float xscale,
                 float yscale, float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, uint32_t colour, float alpha);
bool GR_TPE_DrawPart(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
                     float xscale, float yscale, float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha);
bool GR_TPE_DrawGeneral(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                        float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                        uint32_t c4, float alpha);
bool GR_TPE_DrawCorners(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3,
                        float x4, float y4, uint32_t colour, float alpha);
bool GR_Texture_DrawSimple(int32_t id, float x, float y);
bool GR_TPE_DrawSimple(TexturePageEntry* entry, float x, float y);
bool GR_Texture_DrawTiled(int32_t id, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                          bool htiled, bool vtiled, float regionLeft, float regionTop, float regionWidth,
                          float regionHeight, uint32_t colour, float alpha);
bool GR_TPE_DrawTiled(TexturePageEntry* entry, float xorigin, float yorigin, float x, float y, float xscale,
                      float yscale, bool htiled, bool vtiled, float regionLeft, float regionTop, float regionWidth,
                      float regionHeight, uint32_t colour, float alpha);
// Corners top-left, top-right, bottom-right, bottom-left (x, y pairs); the
// UV rectangle left, top, right, bottom; four corner colours.
bool GR_WriteQuad(D3DTexture* texture, const float corners[8], const float uv[4], const uint32_t colours[4]);
