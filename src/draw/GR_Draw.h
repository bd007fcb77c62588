// The draw state (colour and alpha) and the primitive shapes, which write
// their vertices into the renderer's batch. Main thread only.
#pragma once
#include <cstdint>

// Circle precision 24 and its unit-circle tables; once at pre-initialisation.
void GR_Draw_Init();

// The draw colour word: alpha in bits 24..31, then blue, green, red.
uint32_t GR_Draw_GetColour();
// The alpha byte 0..255.
uint32_t GR_Draw_GetAlpha();
// Keeps the alpha; the colour's own top byte is ignored.
void GR_Draw_SetColourDirect(int32_t colour);
// Clamped to 0..1 and stored as a byte (truncated).
void GR_Draw_SetAlphaDirect(float alpha);

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, bool outline);
// Clears the bound targets to the colour (full colour word) and depth 1.
void GR_Draw_Clear(uint32_t colour);
void GR_Draw_ClearAlpha(uint32_t colour, float alpha);
