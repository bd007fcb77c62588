// The debug font's glyph sheet: a 256 x 128 page whose glyph boxes (codes
// 32 to 136) are fixed, each holding the legacy built-in font's cell for
// that code as alpha coverage.
#pragma once
#include <cstdint>
#include <vector>

constexpr int32_t kDebugFontSheetWidth = 256;
constexpr int32_t kDebugFontSheetHeight = 128;

// A glyph's box on the sheet: left column, top row, width (also the
// advance), height.
struct DebugFontBox {
    uint8_t u, v, w, h;
};

// The box of a code, or null for a code without one.
const DebugFontBox* DebugFont_Glyph(uint8_t c);
// The sheet's coverage, row by row from the top.
std::vector<uint8_t> DebugFont_Coverage();
