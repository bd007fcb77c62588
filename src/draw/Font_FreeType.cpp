// FreeType fonts: the library, building a font from a font file's bytes,
// and the glyph cache that renders glyphs into the font's page on first
// use. Font files are untrusted: FreeType parses them, and every pixel this
// file writes is clipped to the page.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <cstring>

#include "draw/Font.h"
#include "draw/Font_Table.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "host/Console.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "sprite/GR_Texture.h"

namespace {

// Created by the first call of Font_FreeTypeLibrary and null again after Font_DoneFreeType.
FT_Library g_library = nullptr;
// Copy of the library's "bsdf" spread, changed only when FreeType has accepted or reported a
// value.
int32_t g_currentSpread = 8;
// Side wanted for glyph pages. Font_BuildFreeType reads it once per font, so a change affects only
// fonts built afterwards.
int32_t g_pageSize = 1024;

// White with zero alpha. Glyph pixels only OR their coverage into the top byte, so the colour part
// is the same all over the page.
constexpr uint32_t kClear = 0x00FFFFFFu;

// Converts 26.6 fixed point to whole pixels, rounding up: 64 gives 1 and 65 gives 2.
int32_t Ceil6(FT_Pos v) { return int32_t((v + 63) >> 6); }

// Fills a rectangle of the page with a colour, clipped to the page.
void FillRect(D3DTexture* page, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour)
{
    if (!page || !page->pixels) return;
    const int32_t x0 = std::max(0, x), y0 = std::max(0, y);
    const int32_t x1 = std::min(page->width, x + w), y1 = std::min(page->height, y + h);
    auto* px = reinterpret_cast<uint32_t*>(page->pixels);
    for (int32_t yy = y0; yy < y1; ++yy)
        for (int32_t xx = x0; xx < x1; ++xx) px[int64_t(yy) * page->width + xx] = colour;
}

// The alpha of pixel i of a bitmap row.
uint8_t BitmapAlpha(const FT_Bitmap& b, const uint8_t* row, uint32_t i)
{
    // Packed modes hold the leftmost pixel in the highest bits. The factors stretch the range to
    // 255: 3 * 85 for two bits, 15 * 17 for four. Pixel 5 of a GRAY2 row is in byte 1, shifted
    // down by 4.
    switch (b.pixel_mode) {
    case FT_PIXEL_MODE_MONO: return (row[i >> 3] & (0x80 >> (i & 7))) ? 255 : 0;
    case FT_PIXEL_MODE_GRAY2: return uint8_t(((row[i >> 2] >> (6 - 2 * (i & 3))) & 3) * 85);
    case FT_PIXEL_MODE_GRAY4: return uint8_t(((row[i >> 1] >> (4 - 4 * (i & 1))) & 15) * 17);
    case FT_PIXEL_MODE_GRAY:
    case FT_PIXEL_MODE_LCD:
    case FT_PIXEL_MODE_LCD_V: return row[i];
    default: return 0;
    }
}

}  // namespace

FT_LibraryRec_* Font_FreeTypeLibrary()
{
    if (!g_library) {
        if (FT_Error e = FT_Init_FreeType(&g_library)) {
            DebugConsole.Output("Error while initialising FreeType %d\n", int(e));
            g_library = nullptr;
            return nullptr;
        }
        FT_UInt spread = 8;
        // A failure here is only logged: the library stays usable and the recorded spread keeps
        // its value.
        if (FT_Error e = FT_Property_Get(g_library, "bsdf", "spread", &spread))
            DebugConsole.Output("Couldn't get SDF spread value from FreeType %d\n", int(e));
        else
            g_currentSpread = int32_t(spread);
    }
    return g_library;
}

// FT_Done_FreeType also destroys the faces still open in the library, so fonts must be cleared
// first; otherwise CFontDV::Clear would release a dead face.
void Font_DoneFreeType()
{
    if (g_library) FT_Done_FreeType(g_library);
    g_library = nullptr;
    g_currentSpread = 8;
}

int32_t Font_CurrentSpread() { return g_currentSpread; }

int32_t& Font_GlyphPageSize() { return g_pageSize; }

// The spread belongs to the library, not to a face, so it has to be set for a font before its
// distance field glyphs are rendered. On failure g_currentSpread still names the value in force.
void Font_ApplySpread(CFontDV* font)
{
    FT_Library library = Font_FreeTypeLibrary();
    FT_UInt spread = FT_UInt(font->sdfSpread);
    if (!library || FT_Property_Set(library, "bsdf", "spread", &spread) != 0) {
        DebugConsole.Output("Could not set spread value of %d for SDF rendering of font %s\n", font->sdfSpread,
                            font->faceName ? font->faceName : "unknown");
        return;
    }
    g_currentSpread = font->sdfSpread;
}

void CFontDV::Clear()
{
    // The face goes before fileData, because a memory face keeps reading from that buffer.
    if (cache.face) FT_Done_Face(cache.face);
    cache.face = nullptr;
    cache.cells.clear();
    cache.head = cache.tail = nullptr;
    cache.page = nullptr;
    if (dynamicTexture >= 0) {
        // Queued quads may still sample the texture, so they are drawn before it is freed.
        Graphics_Flush();
        GR_Texture_Free(dynamicTexture);
    }
    // Both fields may hold the same id, which must be freed only once.
    if (ownedTexture >= 0 && ownedTexture != dynamicTexture) {
        Graphics_Flush();
        GR_Texture_Free(ownedTexture);
    }
    dynamicTexture = ownedTexture = -1;
    cache.pageTexture = -1;
    glyphs.clear();
    ownedGlyphs.clear();
    cells.clear();
    fileData.clear();
    // clear() alone would keep the capacity, which is as large as the whole font file.
    fileData.shrink_to_fit();
    if (faceName) MemoryManager::Free(faceName);
    faceName = nullptr;
}

// Lays the page out again for the current cell size and forgets every cached glyph, which must
// then be rendered again on its next use.
void GlyphCache::Rebuild()
{
    // Quads already queued refer to the old positions, so they are drawn before the page changes.
    Graphics_Flush();
    // A position of -1 is also what new glyph records start with: not on the page.
    for (GlyphCell& cell : cells)
        if (cell.glyph) cell.glyph->x = cell.glyph->y = -1;
    cells.clear();
    head = tail = nullptr;
    // Without a usable cell size the list stays empty, and CacheGlyph then returns null.
    if (cellWidth <= 0 || cellHeight <= 0) return;
    // Cells sit 4 pixels further apart than their size. A 256 page with 20 by 28 cells holds 10
    // across and 8 down, 80 in all.
    const int64_t across = pageWidth / (cellWidth + 4), down = pageHeight / (cellHeight + 4);
    const int64_t count = std::max<int64_t>(1, across * down);
    // Sized once before linking, since prev and next point into the vector and growing it would
    // leave them dangling.
    cells.resize(size_t(count));
    int32_t x = 2, y = 2;
    for (int64_t i = 0; i < count; ++i) {
        GlyphCell& c = cells[size_t(i)];
        c.x = x;
        c.y = y;
        c.prev = i > 0 ? &cells[size_t(i - 1)] : nullptr;
        c.next = i + 1 < count ? &cells[size_t(i + 1)] : nullptr;
        x += cellWidth + 4;
        // Wraps when a whole cell no longer fits: with width 20 on a 256 page, x 218 is the last
        // in a row and 242 starts the next.
        if (pageWidth - cellWidth < x) {
            x = 2;
            y += cellHeight + 4;
        }
    }
    head = &cells.front();
    tail = &cells.back();
}

// Renders first, since the bitmap may force larger cells, then reuses the tail cell and moves it
// to the head. If rendering fails, the glyph still gets a cell, left blank. Returns null only when
// there are no cells.
GlyphCell* GlyphCache::CacheGlyph(FontGlyph* g, int64_t frame, bool antialias, int32_t sizeAscender)
{
    bool rendered = false;
    FT_GlyphSlot slot = nullptr;
    if (face) {
        const FT_UInt index = FT_Get_Char_Index(face, g->ch);
        if (FT_Load_Glyph(face, index, 0) == 0) {
            slot = face->glyph;
            rendered = FT_Render_Glyph(slot, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0;
            // The second pass turns the rendered bitmap into a distance field; this is the step
            // the "bsdf" spread governs.
            if (rendered && sdf) rendered = FT_Render_Glyph(slot, FT_RENDER_MODE_SDF) == 0;
        }
    }
    int32_t top = 0;
    if (rendered) {
        // Blank rows above the bitmap that put glyphs on a common baseline: an ascender of 1280
        // and a bearing of 896 give 6. A glyph taller than the ascender gets 0.
        top = std::max(0, Ceil6(FT_Pos(sizeAscender) - slot->metrics.horiBearingY));
        const int64_t needed = int64_t(top) + slot->bitmap.rows;
        // A cell never outgrows the page: a larger glyph is clipped.
        const int32_t width = int32_t(std::min<int64_t>(slot->bitmap.width, std::max(1, pageWidth - 4)));
        const int32_t height = int32_t(std::min<int64_t>(needed, std::max(1, pageHeight - 4)));
        // Cells only grow. The sizes start at -1, so the first rendered glyph comes through here.
        // This must precede the choice of a cell, because Rebuild replaces the list.
        if (cellWidth < width || cellHeight < height) {
            cellWidth = std::max(cellWidth, width);
            cellHeight = std::max(cellHeight, height);
            Rebuild();
        }
    }
    if (!tail) return nullptr;
    GlyphCell* cell = tail;
    // With a single cell, head and tail coincide and there is nothing to relink.
    if (cell != head) {
        tail = cell->prev;
        tail->next = nullptr;
        cell->prev = nullptr;
        cell->next = head;
        head->prev = cell;
        head = cell;
    }
    if (cell->glyph) {
        // Vertices of this frame may still sample the cell.
        if (cell->lastFrame == frame) Graphics_Flush();
        // The evicted glyph is marked before g takes the cell, so the order also holds if both are
        // the same glyph.
        cell->glyph->x = cell->glyph->y = -1;
    }
    cell->glyph = g;
    g->x = int16_t(cell->x);
    g->y = int16_t(cell->y);
    // Clears the border too; otherwise remains of a larger former glyph would show around a
    // smaller one.
    FillRect(page, cell->x - paddingX, cell->y - paddingY, cellWidth + 4, cellHeight + 4, kClear);
    if (rendered && page && page->pixels) {
        const FT_Bitmap& b = slot->bitmap;
        // The sizes of the actual bitmap replace those estimated when the font was built.
        g->w = int16_t(std::min<uint32_t>(b.width, 0x7FFF));
        g->shift = int16_t(Ceil6(slot->advance.x));
        g->offset = int16_t(Ceil6(slot->metrics.horiBearingX));
        // The height counts the blank rows on top, so a quad always starts at the top of the cell:
        // top 6 and 14 rows give 20.
        g->h = int16_t(std::min<int64_t>(int64_t(top) + b.rows, 0x7FFF));
        // May be negative when the blank rows fill the cell; the loop then does not run.
        const int64_t rows = std::min<int64_t>(b.rows, int64_t(cellHeight) - top);
        // Columns clipped to the cell and the page once, rows one by one.
        const int64_t x0 = std::max<int64_t>(0, -int64_t(cell->x));
        const int64_t x1 = std::min<int64_t>({int64_t(b.width), int64_t(cellWidth), int64_t(page->width) - cell->x});
        auto* px = reinterpret_cast<uint32_t*>(page->pixels);
        for (int64_t r = 0; r < rows && x0 < x1; ++r) {
            const int64_t py = int64_t(cell->y) + top + r;
            if (py < 0 || py >= page->height) continue;
            // A negative pitch means rows stored bottom up: of 10 rows, r 0 reads stored row 9.
            const uint8_t* row = b.buffer + (b.pitch >= 0 ? r * b.pitch : (int64_t(b.rows) - 1 - r) * -b.pitch);
            uint32_t* out = px + py * page->width + cell->x;
            if (b.pixel_mode == FT_PIXEL_MODE_GRAY) {
                for (int64_t c = x0; c < x1; ++c) out[c] = kClear | uint32_t(row[c]) << 24;
            } else {
                for (int64_t c = x0; c < x1; ++c) out[c] = kClear | uint32_t(BitmapAlpha(b, row, uint32_t(c))) << 24;
            }
        }
    }
    // Sends the whole cleared rectangle, not just the glyph, so the blanked border reaches the
    // device as well.
    if (page) D3DTexture_UploadRect(page, cell->x - paddingX, cell->y - paddingY, cellWidth + 4, cellHeight + 4);
    return cell;
}

// Leaves a partly built font on failure; the face and file bytes then stay with the font until
// CFontDV::Clear.
bool Font_BuildFreeType(CFontDV* font, std::vector<uint8_t> data, const char* fileName)
{
    FT_Library library = Font_FreeTypeLibrary();
    if (!library) return false;
    // Moved into the font before opening, as FreeType does not copy the bytes and needs them while
    // the face lives.
    font->fileData = std::move(data);
    FT_Face face = nullptr;
    FT_Error e = FT_New_Memory_Face(library, font->fileData.data(), FT_Long(font->fileData.size()), 0, &face);
    if (e) {
        DebugConsole.Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", unsigned(e), int(e),
                            fileName);
        return false;
    }
    font->cache.face = face;
    // FreeType takes sizes in 1/64 point: size 12 becomes 768, which at 96 dpi is 16 pixels.
    const double size64 = double(font->size) * 64.0;
    // The negated range test also rejects NaN before the cast.
    if (!(size64 >= 1.0 && size64 < 2147483647.0) ||
        (e = FT_Set_Char_Size(face, 0, FT_F26Dot6(size64), 96, 96)) != 0) {
        DebugConsole.Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", unsigned(e), int(e));
        return false;
    }
    // Has to precede the character lookups below, which go through the selected map.
    if ((e = FT_Select_Charmap(face, FT_ENCODING_UNICODE)) != 0) {
        DebugConsole.Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n",
                            unsigned(e), int(e));
        return false;
    }
    // Glyphs for the codes below 0x10000; the page is sized by all codes.
    std::vector<std::pair<FT_ULong, FT_UInt>> chars;
    int64_t codes = 0;
    FT_UInt gindex = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &gindex); gindex != 0; c = FT_Get_Next_Char(face, c, &gindex)) {
        ++codes;
        // Records store codes in 16 bits, so higher codes only count towards the page size.
        if (c < 0x10000) chars.emplace_back(c, gindex);
    }
    const FT_Size_Metrics& m = face->size->metrics;
    // Kept in 26.6 form, because CacheGlyph subtracts the bearing before rounding.
    font->sizeAscender = int32_t(m.ascender);

    std::vector<std::vector<int16_t>> records;
    records.reserve(chars.size() + 1);
    {
        int16_t shift = 0;
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, 32), 0) == 0) shift = int16_t(Ceil6(face->glyph->advance.x));
        // Fields are code, x, y, w, h, shift, offset and kerning count, followed by pairs of left
        // code and amount. The space is added even if the font has no such character; its zero
        // size emits no quad.
        records.push_back({32, 0, 0, 0, 0, shift, 0, 0});
    }
    const bool kerning = FT_HAS_KERNING(face);
    for (const auto& [c, index] : chars) {
        std::vector<int16_t> r(8, 0);
        r[0] = int16_t(uint16_t(c));
        r[1] = r[2] = -1;
        if (FT_Load_Glyph(face, index, 0) == 0) {
            const FT_Glyph_Metrics& gm = face->glyph->metrics;
            r[3] = int16_t(Ceil6(gm.width));
            // Measured from the ascender line down to the glyph's bottom: ascender 20, height 14
            // and bearing 10 pixels give 24.
            r[4] = int16_t(Ceil6(m.ascender + gm.height - gm.horiBearingY));
            r[5] = int16_t(Ceil6(gm.horiAdvance));
            r[6] = int16_t(Ceil6(gm.horiBearingX));
        }
        if (kerning && int32_t(c) >= font->first && int32_t(c) <= font->last) {
            // Tries each character as the left partner, so the work grows with the square of the
            // character count; the first to last range limits it.
            for (const auto& [o, oindex] : chars) {
                if (int32_t(o) < font->first || int32_t(o) > font->last) continue;
                FT_Vector v;
                if (FT_Get_Kerning(face, oindex, index, FT_KERNING_DEFAULT, &v) == 0 && v.x != 0) {
                    r.push_back(int16_t(uint16_t(o)));
                    r.push_back(int16_t(Ceil6(v.x)));
                    ++r[7];
                }
            }
        }
        records.push_back(std::move(r));
    }
    // Compared unsigned, since codes from 0x8000 are negative as int16_t and would sort to the
    // front.
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return uint16_t(a[0]) < uint16_t(b[0]); });
    font->SetOwnedGlyphs(records);
    font->lineHeight = Ceil6(m.height);

    // The page: the configured side within the device's limit, halved while
    // it would hold more than four cells per character.
    const int64_t limit = std::max(1, Graphics_MaxTextureSize() > 0 ? Graphics_MaxTextureSize() : 16384);
    int64_t side = std::clamp<int64_t>(g_pageSize, 1, limit);
    const int64_t w = int64_t(Ceil6(m.max_advance)) + 4, h = int64_t(Ceil6(m.height)) + 4;
    const int64_t n = codes;
    if (w > 0 && h > 0)
        while (side > 1 && side * side / (w * h) > 4 * (n + 1)) side /= 2;
    GlyphCache& cache = font->cache;
    cache.builtSpread = font->sdfSpread;
    // Forces the first rendered glyph to set the cell size and build the list.
    cache.cellWidth = cache.cellHeight = -1;
    const int32_t id = GR_Texture_Create(int32_t(side), int32_t(side), false, 0, kTexFormatRGBA8);
    D3DTexture* page = id >= 0 ? GR_Texture_GetGPUTexture(id) : nullptr;
    if (!page || !page->pixels) {
        // A texture without pixels in memory cannot be drawn into, so it is given back here,
        // before the font owns it.
        if (id >= 0) GR_Texture_Free(id);
        Error_Raise("Couldn't initialise glyph cache due to missing texture");
        return false;
    }
    cache.page = page;
    cache.pageTexture = id;
    cache.pageWidth = page->width;
    cache.pageHeight = page->height;
    FillRect(page, 0, 0, page->width, page->height, kClear);
    D3DTexture_UploadRect(page, 0, 0, page->width, page->height);
    // One entry per glyph, null as nothing is cached yet.
    font->cells.assign(font->glyphs.size(), nullptr);
    // From here the font owns the page: QuadTexture can select it and CFontDV::Clear frees it.
    font->dynamicTexture = id;
    font->texelInset = 0;
    return true;
}
