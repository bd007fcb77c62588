// The debug font and the debug text helpers that the overlay's pages draw
// with (host/Debug_Overlay.h reaches them once installed). Vertices go
// into the frame's batch in the 24-byte textured layout; the caller sets
// the projection and render states.
#pragma once
#include <cstdint>

struct D3DTexture;

// Installs the helpers behind Debug_DrawTextf and its siblings.
void DebugText_Install();
// The font page (256 x 128, white, the glyphs in alpha), made on first
// need, in no slot of the texture table; null without a texture device.
D3DTexture* DebugText_FontTexture();
void DebugText_Shutdown();
// The row spacing: the height of the '@' glyph plus 2.
float DebugText_LineHeight();

// Quads for at most max characters of the text at (x, y) truncated, six
// vertices a glyph (z 0.7); a tab moves to the next multiple of 64, a
// space or a code without a glyph advances by the space's width. Returns
// the pen's end less x, truncated toward zero.
int32_t Debug_DrawText(float x, float y, float xscale, float yscale, uint32_t colour, const char* text, int32_t max);
// A filled, untextured rectangle as a four-vertex strip (z 0).
void Debug_DrawRectangle(float x, float y, float width, float height, uint32_t colour);
// The sum of the glyph widths of at most max characters.
int32_t Debug_TextWidthOf(const char* text, int32_t max);
