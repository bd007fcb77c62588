// The debug font's glyph sheet (see Debug_FontSheet.h). Built from the
// legacy built-in font's glyph cells; the embedded image table's generator
// compiles this file too, so that its sheet is this one.
#include "draw/Debug_FontSheet.h"

#include <algorithm>

#include "draw/Font_BuiltinData.h"

namespace {

// Also the row stride for both pages: the legacy page is read and the sheet written with the same
// kW, so the two must stay equally wide.
constexpr int32_t kW = kDebugFontSheetWidth;
constexpr int32_t kH = kDebugFontSheetHeight;

// The glyph table is indexed by code minus kFirst and sized from both bounds, so moving either one
// means adding or removing rows to match.
constexpr int32_t kFirst = 32;
constexpr int32_t kLast = 136;

// By code - 32: left column, top row, width (also the advance), height.
const DebugFontBox kGlyphs[kLast - kFirst + 1] = {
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

}  // namespace

// The page's coverage: each legacy glyph cell copied into its box, top
// aligned and centred across, cut to the box.
std::vector<uint8_t> DebugFont_Coverage()
{
    // Starts at zero, so the gaps between boxes and the margins around narrow glyphs stay fully
    // transparent.
    std::vector<uint8_t> coverage(size_t(kW) * kH, 0);
    for (int32_t i = 0; i < kLegacyFontGlyphCount; ++i) {
        const int16_t* g = kLegacyFontGlyphs[i];
        const int32_t code = g[0];
        // The space is skipped along with codes outside the table: its box stays empty, and text
        // drawing uses only its width.
        if (code <= kFirst || code > kLast) continue;
        const DebugFontBox& box = kGlyphs[code - kFirst];
        const int32_t w = std::min<int32_t>(g[3], box.w), h = std::min<int32_t>(g[4], box.h);
        // An 8 wide cell in an 11 wide box starts (11 - 8) / 2 = 1 column in, leaving the odd
        // column on the right. A cell wider than its box starts at the box's left edge.
        const int32_t left = box.u + (box.w - w) / 2;
        // A cell taller than its box gives up its empty top rows first, so
        // that descenders and underscores stay.
        int32_t skip = 0;
        // Tests the cell's full width, not the cut width w, so ink in a column that will be cut
        // off still stops the skipping.
        const auto rowEmpty = [&](int32_t r) {
            for (int32_t c = 0; c < g[3]; ++c)
                if (kLegacyFontPage[size_t(g[2] + r) * kW + size_t(g[1] + c)] != 0) return false;
            return true;
        };
        while (skip < g[4] - box.h && rowEmpty(skip)) ++skip;
        // The skip never exceeds the excess height, so skip + h stays within the cell. With a 16
        // row cell, a 13 row box and one empty top row, rows 1 to 13 are copied and the last two
        // are lost.
        for (int32_t r = 0; r < h; ++r) {
            for (int32_t c = 0; c < w; ++c) {
                const int32_t sx = g[1] + c, sy = g[2] + skip + r, dx = left + c, dy = box.v + r;
                // Without the column tests, a pixel past the right edge would wrap into the start
                // of the next row.
                if (sx >= kW || sy >= kH || dx >= kW || dy >= kH) continue;
                // Plain overwrite: if a code is listed twice, the later cell wins wherever it
                // covers.
                coverage[size_t(dy) * kW + size_t(dx)] = kLegacyFontPage[size_t(sy) * kW + size_t(sx)];
            }
        }
    }
    return coverage;
}

// The pointer refers to the constant table, so it stays valid and must not be freed. Callers
// dereference the results for ' ' and '@' unchecked, so both codes must keep a box.
const DebugFontBox* DebugFont_Glyph(uint8_t c)
{
    // 'A' is 65, so index 33 gives the box at column 14, row 32, 11 wide.
    return c >= kFirst && c <= kLast ? &kGlyphs[c - kFirst] : nullptr;
}

