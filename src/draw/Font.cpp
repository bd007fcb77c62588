// CFontDV: records, glyph and kerning lookup, widths and SDF settings.
#include "draw/Font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Frame.h"
#include "host/Memory_Manager.h"
#include "script/RValue.h"
#include "sprite/GR_Texture.h"
#include "sprite/Texture_PageEntry.h"

namespace {

// Reads font records into CFontDV, finds glyphs and kerning pairs, measures text and switches SDF
// rendering. Measuring goes through GetShift and GetGlyph to FindGlyph, which tries a direct table
// and then a binary search, so the glyph list must be sorted by code. For a font with cells,
// GetGlyph also renders a missing glyph onto the page. The registered SDF shader and its active
// flag are shared by all fonts, with Font_BeginSDF and Font_EndSDF called around the drawing.
constexpr uint32_t kSubstitute = 0x25AF;
// A "[" that text markup must not read as a tag (see the text library's
// literal helper): drawn as "[".
constexpr uint32_t kLiteralBracket = 0xE05B;

// Copying the bytes avoids a misaligned read, since a record can start at any address. The value
// is taken in the machine's own byte order.
uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
float F32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// Null stays null, while an empty string still gets a one-byte block. The copy comes from MemAlloc
// and belongs to the caller.
char* CopyText(const char* text)
{
    if (!text) return nullptr;
    const size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(MemAlloc(n + 1));
    std::memcpy(copy, text, n + 1);
    return copy;
}

FontSDFShader g_sdfShader;
bool g_sdfActive = false;

}  // namespace

CFontDV::~CFontDV() { Clear(); }

void CFontDV::LoadFromChunk(const uint8_t* record, const uint8_t* base, uint8_t formatVersion)
{
    Clear();
    pageEntryOffset = U32(record + 28);
    pageEntry = nullptr;
    pageEntryResolved = false;
    if (TexturePageEntry* entry = PageEntry()) {
        textureWidth = entry->sourceWidth;
        textureHeight = entry->sourceHeight;
    }
    const bool v17 = formatVersion >= 17;
    size = v17 ? std::fabs(F32(record + 8)) : float(int32_t(U32(record + 8)));
    bold = U32(record + 12) != 0;
    italic = U32(record + 16) != 0;
    // One word packs three fields: the low 16 bits hold the first code, the next byte the charset,
    // and the top byte the antialias level plus one. 0x03010020 gives first 32, charset 1 and
    // antialias 2; a zero byte leaves its field unchanged.
    const uint32_t range = U32(record + 20);
    first = int32_t(range & 0xFFFF);
    if ((range >> 16) & 0xFF) charset = int32_t((range >> 16) & 0xFF);
    if (range >> 24) antialias = int32_t(range >> 24) - 1;
    last = int32_t(U32(record + 24));
    xscale = F32(record + 32);
    yscale = F32(record + 36);
    uint32_t count;
    const uint8_t* offsets;
    // Records from version 17 on carry four more words ahead of the glyph count, which moves the
    // offset list from byte 44 to byte 60.
    if (v17) {
        ascenderOffset = int32_t(U32(record + 40));
        ascender = int32_t(U32(record + 44));
        sdfSpread = int32_t(U32(record + 48));
        sdfEnabled = sdfSpread > 0;
        lineHeight = int32_t(U32(record + 52));
        count = U32(record + 56);
        offsets = record + 60;
    } else {
        ascenderOffset = ascender = 0;
        lineHeight = 0;
        count = U32(record + 40);
        offsets = record + 44;
    }
    const uint32_t face = U32(record + 4);
    faceName = CopyText(face ? reinterpret_cast<const char*>(base + face) : "");
    // Offsets count from base and the glyphs are used in place, not copied, so base must outlive
    // this list.
    glyphs.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        glyphs[i] = reinterpret_cast<FontGlyph*>(const_cast<uint8_t*>(base + U32(offsets + 4 * i)));
    // With no line height in the record, the tallest glyph sets it.
    if (lineHeight == 0)
        for (const FontGlyph* g : glyphs) lineHeight = std::max<int32_t>(lineHeight, g->h);
}

// The total is counted first so that ownedGlyphs gets its full size once; growing it later could
// move the block and leave the glyph pointers dangling. A record has 8 values plus 2 for each
// kerning pair, so after a plain first record the second glyph starts at value 8.
void CFontDV::SetOwnedGlyphs(const std::vector<std::vector<int16_t>>& records)
{
    size_t total = 0;
    for (const auto& r : records) total += r.size();
    ownedGlyphs.assign(total, 0);
    glyphs.resize(records.size());
    size_t at = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        std::copy(records[i].begin(), records[i].end(), ownedGlyphs.begin() + ptrdiff_t(at));
        glyphs[i] = reinterpret_cast<FontGlyph*>(ownedGlyphs.data() + at);
        at += records[i].size();
    }
}

TexturePageEntry* CFontDV::PageEntry()
{
    if (!pageEntryResolved && pageEntryOffset != 0) {
        // The font chunk may come before the page entries; the entry is
        // looked up once they are there.
        pageEntry = TPE_FromFileOffset(pageEntryOffset);
        // A failed lookup stays unresolved, so the next call tries again.
        pageEntryResolved = pageEntry != nullptr;
    }
    return pageEntry;
}

// Positions are stored plus one so that 0 can mean no glyph, and the first of several equal codes
// wins. Glyphs 32 and 65 make a table of 66 entries with 2 stored at 65.
void CFontDV::IndexGlyphs()
{
    m_indexedData = glyphs.data();
    m_indexedSize = glyphs.size();
    uint32_t top = 0;
    for (const FontGlyph* g : glyphs)
        if (g->ch < kDirectCodes) top = std::max<uint32_t>(top, g->ch + 1u);
    m_direct.assign(top, 0);
    for (size_t i = 0; i < glyphs.size(); ++i)
        if (glyphs[i]->ch < top && m_direct[glyphs[i]->ch] == 0) m_direct[glyphs[i]->ch] = int32_t(i + 1);
}

int32_t CFontDV::FindGlyph(uint32_t ch)
{
    if (ch < kDirectCodes) {
        // Only a new address or length of the list is noticed here; a list refilled in place is
        // caught by the code comparison below.
        if (glyphs.data() != m_indexedData || glyphs.size() != m_indexedSize) IndexGlyphs();
        if (ch < m_direct.size()) {
            const int32_t at = m_direct[ch] - 1;
            if (at >= 0 && size_t(at) < glyphs.size() && glyphs[size_t(at)]->ch == ch) return at;
        }
    }
    // Codes past the table, and a table that no longer fits the list (the
    // list was refilled in place), take the search.
    size_t lo = 0, hi = glyphs.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const uint32_t c = glyphs[mid]->ch;
        if (c == ch) {
            // The table missed a code that the search found, so it is out of date and is made
            // again for later lookups.
            if (ch < kDirectCodes) IndexGlyphs();
            return int32_t(mid);
        }
        if (c < ch) lo = mid + 1;
        else hi = mid;
    }
    return -1;
}

FontGlyph* CFontDV::GetGlyph(uint32_t ch)
{
    const int32_t at = FindGlyph(ch);
    // The private-use code point that stands for a bracket shown as typed
    // (text kept out of markup) draws with the bracket's glyph.
    if (at < 0 && ch == kLiteralBracket) return GetGlyph('[');
    // The substitute itself ends the recursion with null, so a font lacking both the code and the
    // substitute cannot loop.
    if (at < 0) return ch == kSubstitute ? nullptr : GetGlyph(kSubstitute);
    const size_t index = size_t(at);
    FontGlyph* found = glyphs[index];
    if (!cells.empty()) {
        // Both coordinates at -1 mark a glyph that is off the page. Glyphs without area, such as a
        // space, are never rendered and take no cell.
        if (found->w > 0 && found->h > 0 && found->x == -1 && found->y == -1)
            cells[index] = cache.CacheGlyph(found, Graphics_FrameNumber(), antialias != 0, sizeAscender);
        // A glyph's cell is its own only while the glyph is on the page (a
        // rebuild or a reuse sets x and y to -1).
        if (cells[index] && (found->x != -1 || found->y != -1) && cells[index]->glyph == found)
            cells[index]->lastFrame = Graphics_FrameNumber();
    }
    return found;
}

const FontKerning* CFontDV::FindKerning(uint32_t previous, const FontGlyph* glyph) const
{
    const FontKerning* pairs = glyph->Pairs();
    int32_t lo = 0, hi = glyph->count;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        // The stored code is signed, so 0x9000 reads as -28672; the cast brings it back to 36864.
        // The pairs must therefore be sorted by unsigned code.
        const int32_t other = uint16_t(pairs[mid].other);
        if (uint32_t(other) == previous) return &pairs[mid];
        if (uint32_t(other) < previous) lo = mid + 1;
        else hi = mid;
    }
    return nullptr;
}

// Because this goes through GetGlyph, merely measuring text can render glyphs onto a FreeType
// font's page.
int32_t CFontDV::GetShift(uint32_t ch)
{
    const FontGlyph* g = GetGlyph(ch);
    return g ? g->shift : 0;
}

// The scales come from the game file and the spacing from a script: a
// width or height past the int range (or NaN) gives INT32_MIN.
int32_t CFontDV::GetLineHeight() const { return Real_ToInt32(float(lineHeight) * yscale, INT32_MIN); }

// The sum becomes an integer again after every step, so it can differ from GetTextWidthN for
// fractional scales or spacing. Spacing is added between characters but not after the last.
int32_t CFontDV::GetTextWidth(const uint32_t* text, float spacing)
{
    int32_t w = 0;
    for (const uint32_t* c = text; *c != 0; ++c) {
        w = Real_ToInt32(float(GetShift(*c)) * xscale + float(w), INT32_MIN);
        if (c[1] != 0) w = Real_ToInt32(float(w) + spacing, INT32_MIN);
    }
    return w;
}

// Spacing also follows the nth character when more text comes after it, which makes the result the
// pen position of the next one: shift 10, spacing 2 and n = 1 give 12.
float CFontDV::GetTextWidthN(const uint32_t* text, int32_t n, float spacing)
{
    float w = 0;
    for (int32_t i = 0; i < n && text[i] != 0; ++i) {
        w += float(GetShift(text[i])) * xscale;
        if (text[i + 1] != 0) w += spacing;
    }
    return w;
}

// An entry that is not in the table falls through to the texture ids, where dynamicTexture goes
// before ownedTexture.
int64_t CFontDV::GetTexture()
{
    if (TexturePageEntry* entry = PageEntry()) {
        for (int32_t i = 0, n = TPE_Count(); i < n; ++i)
            if (TPE_Get(i) == entry) return TPE_Handle(i);
    }
    return dynamicTexture >= 0 ? dynamicTexture : ownedTexture;
}

void CFontDV::EnableSDF(bool on)
{
    if (!IsFreeType()) return;
    sdfEnabled = on;
    if (on != cache.sdf) {
        cache.sdf = on;
        cache.Rebuild();
    }
}

// A spread set while SDF is off is only noted, without a rebuild; EnableSDF rebuilds the page when
// it is switched on.
void CFontDV::SetSDFSpread(int32_t spread)
{
    if (!IsFreeType()) return;
    sdfSpread = spread;
    if (spread != cache.builtSpread) {
        cache.builtSpread = spread;
        if (cache.sdf) cache.Rebuild();
    }
}

void Font_SetSDFShader(const FontSDFShader& shader) { g_sdfShader = shader; }

void Font_EndSDF()
{
    if (!g_sdfActive) return;
    if (g_sdfShader.end) g_sdfShader.end();
    g_sdfActive = false;
}

// The font's spread is applied before the shader goes in. The active flag is set only if begin
// reports success, so Font_EndSDF never ends a shader that was not switched in.
void Font_BeginSDF(CFontDV* font)
{
    if (font->IsFreeType() && font->sdfSpread != Font_CurrentSpread()) Font_ApplySpread(font);
    if (!g_sdfActive && g_sdfShader.begin && g_sdfShader.begin()) g_sdfActive = true;
}
