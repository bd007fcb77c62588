// FontBake (FontBake.h).
#include "FontBake.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <fstream>

namespace {

// Rounds FreeType's 26.6 fixed-point values, 64 to the pixel, up to whole pixels: 64 gives 1, 65
// gives 2, and -65 gives -1.
int32_t Ceil6(FT_Pos v) { return int32_t((v + 63) >> 6); }

}  // namespace

// Loads the file into memory, opens it as a face, packs the rendered glyphs left to right in rows,
// then adds kerning. When the page overflows, *out is left holding the glyphs placed so far, so
// callers must check the result.
bool FontBake(const std::string& path, float size, const std::vector<uint32_t>& characters, int32_t pageWidth,
              int32_t pageHeight, BakedFont* out, std::string* error, bool monochrome)
{
    // Read in large blocks: a character at a time, a font of some hundred
    // kilobytes took most of the time of baking a short label.
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes;
    std::vector<char> block(size_t(1) << 16);
    // The last, short read fails but still reports a count, so the gcount test keeps the file's
    // tail. A file that can't be opened leaves bytes empty.
    while (file.read(block.data(), std::streamsize(block.size())) || file.gcount() > 0)
        bytes.insert(bytes.end(), block.data(), block.data() + file.gcount());
    if (bytes.empty()) {
        *error = "cannot read font file " + path;
        return false;
    }
    FT_Library library;
    if (FT_Init_FreeType(&library)) {
        *error = "FreeType does not start";
        return false;
    }
    FT_Face face;
    bool ok = false;
    // FreeType reads from this buffer without copying it, so bytes must stay alive and unchanged
    // until FT_Done_Face.
    if (FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face) == 0) {
        // The size is in 26.6 points: 12 becomes 768, which at 96 dpi is 16 pixels to the em.
        ok = FT_Set_Char_Size(face, 0, FT_F26Dot6(size * 64.0f), 96, 96) == 0 &&
             FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
        if (!ok) *error = "cannot size " + path;
    } else {
        *error = "not a font file: " + path;
    }
    if (ok) {
        out->width = pageWidth;
        out->height = pageHeight;
        out->coverage.assign(size_t(pageWidth) * size_t(pageHeight), 0);
        out->glyphs.clear();
        out->lineHeight = 0;
        const FT_Pos ascender = face->size->metrics.ascender;
        std::vector<uint32_t> chars = characters;
        std::sort(chars.begin(), chars.end());
        chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
        int32_t penX = 1, penY = 1, rowHeight = 0;
        std::vector<FT_UInt> indices;
        for (uint32_t c : chars) {
            const FT_UInt index = FT_Get_Char_Index(face, c);
            if (index == 0 && c != 32) continue;
            if (FT_Load_Glyph(face, index, monochrome ? FT_LOAD_TARGET_MONO : 0) ||
                FT_Render_Glyph(face->glyph, monochrome ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL))
                continue;
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& b = slot->bitmap;
            BakedGlyph g;
            g.ch = uint16_t(c);
            // Clear rows between the line's top and the bitmap: ascender 960 and bearing 704 leave
            // 256, so 4 rows. A glyph reaching above the ascender is clamped to 0.
            const int32_t top = std::max(0, Ceil6(ascender - slot->metrics.horiBearingY));
            g.w = int16_t(b.width);
            g.h = int16_t(top + int32_t(b.rows));
            g.shift = int16_t(Ceil6(slot->advance.x));
            g.offset = int16_t(Ceil6(slot->metrics.horiBearingX));
            if (penX + g.w + 1 > pageWidth) {
                penX = 1;
                penY += rowHeight + 2;
                rowHeight = 0;
            }
            // The width test catches a glyph too wide even for a fresh row.
            if (penY + g.h + 1 > pageHeight || g.w + 2 > pageWidth) {
                *error = "the glyphs do not fit on a " + std::to_string(pageWidth) + " x " +
                         std::to_string(pageHeight) + " page";
                ok = false;
                break;
            }
            g.x = int16_t(penX);
            g.y = int16_t(penY);
            // One-bit bitmaps hold eight pixels a byte, leftmost in the highest bit: column 10 is
            // byte 1, shifted by 5. Rows are pitch bytes apart, which can exceed the width.
            for (uint32_t r = 0; r < b.rows; ++r)
                for (uint32_t col = 0; col < b.width; ++col)
                    out->coverage[size_t(penY + top + int32_t(r)) * size_t(pageWidth) + size_t(penX) + col] =
                        b.pixel_mode == FT_PIXEL_MODE_MONO
                            ? ((b.buffer[int64_t(r) * b.pitch + col / 8] >> (7 - col % 8)) & 1 ? 255 : 0)
                            : b.buffer[int64_t(r) * b.pitch + col];
            penX += g.w + 2;
            rowHeight = std::max<int32_t>(rowHeight, g.h);
            out->lineHeight = std::max<int32_t>(out->lineHeight, g.h);
            out->glyphs.push_back(std::move(g));
            // Kept parallel to glyphs for the kerning loop; skipped characters enter neither.
            indices.push_back(index);
        }
        if (ok && FT_HAS_KERNING(face)) {
            for (size_t i = 0; i < out->glyphs.size(); ++i)
                for (size_t o = 0; o < out->glyphs.size(); ++o) {
                    FT_Vector v;
                    // The pair is stored on its right-hand glyph, keyed by the character before
                    // it; o ascends, which keeps each list sorted.
                    if (FT_Get_Kerning(face, indices[o], indices[i], FT_KERNING_DEFAULT, &v) == 0 && v.x != 0)
                        out->glyphs[i].kerning.emplace_back(int16_t(out->glyphs[o].ch), int16_t(Ceil6(v.x)));
                }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return ok;
}
