// Baking a font file's glyphs onto a texture page with FreeType: for the
// data writer's "FONT" chunk and for the runner's built-in font. Glyph
// rectangles start at the line's top (the face's ascender above the
// baseline), so a rectangle is drawn with its top on the line's top.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct BakedGlyph {
    uint16_t ch = 0;
    int16_t x = 0, y = 0, w = 0, h = 0, shift = 0, offset = 0;
    std::vector<std::pair<int16_t, int16_t>> kerning;  // {other, amount}, sorted by other
};

struct BakedFont {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> coverage;  // width x height alpha bytes
    std::vector<BakedGlyph> glyphs;  // sorted by code point
    int32_t lineHeight = 0;  // the tallest rectangle
};

// Renders the characters (those the face lacks are left out) at `size`
// points at 96 dpi onto a page of the given size, each rectangle with a
// clear pixel on every side. Kerning pairs among the baked characters come
// from the face's kerning table. False with *error when the file can't be
// read or the glyphs don't fit. Monochrome: the face's hinting for
// one-bit pixels, every pixel fully covered or clear (crisp at small sizes).
bool FontBake(const std::string& path, float size, const std::vector<uint32_t>& characters, int32_t pageWidth,
              int32_t pageHeight, BakedFont* out, std::string* error, bool monochrome = false);
