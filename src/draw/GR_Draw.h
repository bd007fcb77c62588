// The draw state (colour, alpha, circle precision, the colour sets of
// textured quads) and the shapes, which write their vertices straight into
// the renderer's batch. Main thread only.
#pragma once
#include <cstdint>

// Circle precision 24 and its unit-circle tables; once at pre-initialisation.
// Also hands the quad drawers the colour sets and the draw alpha.
void GR_Draw_Init();

// Raised to 4, capped at 64, else rounded down to a multiple of 4.
void GR_Draw_SetCirclePrecision(int32_t precision);
int32_t GR_Draw_GetCirclePrecision();

// The draw colour word: alpha in bits 24..31, then blue, green, red.
uint32_t GR_Draw_GetColour();
// The alpha byte 0..255.
uint32_t GR_Draw_GetAlpha();
// Keeps the alpha; the colour's own top byte is ignored.
void GR_Draw_SetColourDirect(int32_t colour);
// Clamped to 0..1 and stored as a byte (truncated).
void GR_Draw_SetAlphaDirect(float alpha);
// shader_enable_corner_id: quads mark their corners in the colours' low bits.
void GR_Draw_SetCornerIds(bool on);
bool GR_Draw_GetCornerIds();
// Four corner colours (top-left, top-right, bottom-right, bottom-left). The
// words live in the draw state and the next call rewrites them: callers
// copy them before drawing anything else.
const uint32_t* GR_Draw_GetColours(int32_t colour, float alpha);
uint32_t MakeColourRGB(int32_t red, int32_t green, int32_t blue);

void GR_Draw_Point(float x, float y);
void GR_Draw_PointColour(float x, float y, uint32_t colour);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2);
void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2);
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, bool outline);
void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline);
void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t c1, uint32_t c2,
                             bool outline);
// Takes finished colour words (alpha included).
void GR_Draw_RoundRectCore(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre,
                           uint32_t edge, bool outline);
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up);
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t low,
                       uint32_t middle, uint32_t high, int32_t direction, bool showBack, bool showBorder);
void GR_Draw_Circle(float x, float y, float r, bool outline);
void GR_Draw_CircleColour(float x, float y, float r, uint32_t c1, uint32_t c2, bool outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, bool outline);
// Takes finished colour words (alpha included).
void GR_Draw_EllipseCore(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                            uint32_t c3, bool outline);

// Free-form primitives. The texture is a texture handle: a texture id, a
// texture-page entry handle, or -1 for none; anything else raises "Illegal
// texture supplied." and the primitive is collected untextured. At most
// 1001 vertices are kept; later ones are dropped.
void GR_Draw_PrimitiveBegin(int32_t kind, int64_t texture);
void GR_Draw_Vertex(float x, float y);
void GR_Draw_VertexColour(float x, float y, uint32_t colour, float alpha);
void GR_Draw_VertexTexture(float x, float y, float u, float v);
void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
void GR_Draw_PrimitiveEnd();
// The vertex count collected since the last begin.
int32_t GR_Draw_PrimitiveCount();

// Clears the bound targets to the colour (full colour word) and depth 1.
void GR_Draw_Clear(uint32_t colour);
void GR_Draw_ClearAlpha(uint32_t colour, float alpha);
