// One font (`CFontDV`): its glyph records, kerning, widths, the glyph cache
// of FreeType fonts and the line routines that turn a UTF-32 line into glyph
// quads in the frame's batch.
//
// A glyph record is 16 bytes followed by its kerning pairs, the same layout
// in memory as in the game data file: data-file fonts point at the records
// in the file's image (which stays mapped for the run); FreeType and sprite
// fonts own theirs. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct TexturePageEntry;
struct D3DTexture;
struct FT_FaceRec_;

struct FontKerning {
    int16_t other;   // the character drawn before this glyph
    int16_t amount;  // added to the pen before this glyph
};

struct FontGlyph {
    uint16_t ch;
    int16_t x, y;    // on the page; -1 while a FreeType glyph is not cached
    int16_t w, h;    // w is the frame for sprite fonts
    int16_t shift;   // advance
    int16_t offset;  // pen to the rectangle's left edge
    int16_t count;   // kerning pairs that follow, sorted by other
    const FontKerning* Pairs() const { return reinterpret_cast<const FontKerning*>(this + 1); }
};
static_assert(sizeof(FontGlyph) == 16);

// One cell of a glyph page.
struct GlyphCell {
    GlyphCell* next = nullptr;
    GlyphCell* prev = nullptr;
    FontGlyph* glyph = nullptr;
    int32_t x = 0, y = 0;
    int64_t lastFrame = -1;
};

// The dynamic glyph page of a FreeType font: equal cells reused in the
// order they were filled.
struct GlyphCache {
    GlyphCell* head = nullptr;
    GlyphCell* tail = nullptr;
    std::vector<GlyphCell> cells;
    D3DTexture* page = nullptr;
    FT_FaceRec_* face = nullptr;
    int32_t pageTexture = -1;
    int32_t cellWidth = -1, cellHeight = -1;
    int32_t pageWidth = 0, pageHeight = 0;
    int32_t paddingX = 2, paddingY = 2;
    bool sdf = false;
    int32_t builtSpread = 0;

    // Renders the glyph into the tail cell; the cell, never null.
    GlyphCell* CacheGlyph(FontGlyph* glyph, int64_t frame, bool antialias, int32_t sizeAscender);
    void Rebuild();
};

class CFontDV {
public:
    CFontDV() = default;
    virtual ~CFontDV();
    CFontDV(const CFontDV&) = delete;
    CFontDV& operator=(const CFontDV&) = delete;

    // Fills the font from a FONT record (checked by the loader) of a file of
    // the given format version.
    void LoadFromChunk(const uint8_t* record, const uint8_t* base, uint8_t formatVersion);
    // Releases glyphs, the dynamic page, the file data and the face.
    void Clear();

    // The glyph of a code (cached on the page first for FreeType fonts), or
    // the substitute's, or null.
    FontGlyph* GetGlyph(uint32_t ch);
    const FontKerning* FindKerning(uint32_t previous, const FontGlyph* glyph) const;
    int32_t GetShift(uint32_t ch);
    int32_t GetLineHeight() const;
    int32_t GetTextWidth(const uint32_t* text, float spacing);
    float GetTextWidthN(const uint32_t* text, int32_t n, float spacing);
    // The page entry's handle when there is one, else the dynamic texture id.
    int64_t GetTexture();
    TexturePageEntry* PageEntry();
    bool IsFreeType() const { return !cells.empty(); }
    bool IsSDFEnabled() const { return sdfEnabled; }
    int32_t GetSDFSpread() const { return sdfSpread; }
    void EnableSDF(bool on);
    void SetSDFSpread(int32_t spread);

    void DrawLine(float x, float y, const uint32_t* line, uint32_t colour, float alpha);
    void DrawLineColour(float x, float y, const uint32_t* line, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                        float alpha);
    void DrawLineSpaced(float x, float y, const uint32_t* line, uint32_t colour, float alpha, float charSpacing,
                        float wordSpacing);
    void DrawLineTransformed(float x, float y, const uint32_t* line, float xscale, float yscale, float angle,
                             uint32_t colour, float alpha);
    void DrawLineTransformedColour(float x, float y, const uint32_t* line, float xscale, float yscale,
                                   float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

    // Owned glyph storage: each glyph followed by its pairs, 2-byte aligned.
    void SetOwnedGlyphs(const std::vector<std::vector<int16_t>>& records);

    char* faceName = nullptr;  // owned
    uint32_t pageEntryOffset = 0;  // data-file fonts: resolved on first use
    TexturePageEntry* pageEntry = nullptr;
    bool pageEntryResolved = false;
    std::vector<FontGlyph*> glyphs;  // sorted by code point
    std::vector<int16_t> ownedGlyphs;
    std::vector<uint8_t> fileData;
    GlyphCache cache;
    std::vector<GlyphCell*> cells;  // one per glyph for FreeType fonts
    float size = 12.0f;
    int32_t ascenderOffset = 0;
    int32_t ascender = 0;
    int32_t sdfSpread = 0;
    int32_t charset = 0;
    int32_t antialias = 0;
    int32_t first = 32, last = 128;
    int32_t sprite = -1;
    int32_t textureWidth = 0, textureHeight = 0;
    int32_t lineHeight = 0;
    int32_t dynamicTexture = -1;
    float xscale = 1.0f, yscale = 1.0f;
    float texelInset = 0.0f;
    bool bold = false, italic = false;
    bool valid = true;
    bool sdfEnabled = false;
    // Pixels of the face's size ascender (FreeType fonts).
    int32_t sizeAscender = 0;
    // A texture id this font owns outright (the built-in font's page).
    int32_t ownedTexture = -1;

    // The texture and UV scale the quads use; false when there is none.
    bool QuadTexture(D3DTexture** texture, float* u, float* v, float* pageX, float* pageY);

private:
    // Position of a code in glyphs, or -1.
    int32_t FindGlyph(uint32_t ch);
    void IndexGlyphs();

    // Codes below kDirectCodes find their glyph through a table of positions
    // + 1 (0: none); the rest by binary search. The table is made again
    // whenever the glyph list is not the one it was made for; a position is
    // checked against the glyph's code before it is trusted.
    static constexpr uint32_t kDirectCodes = 0x800;
    std::vector<int32_t> m_direct;
    FontGlyph* const* m_indexedData = nullptr;
    size_t m_indexedSize = 0;
};

// Switches the SDF shader in before and out after a line of an SDF font.
void Font_BeginSDF(CFontDV* font);
void Font_EndSDF();
// Who switches the SDF shader: the shader layer registers it (none: SDF
// glyphs draw with the plain texture shader).
struct FontSDFShader {
    bool (*begin)() = nullptr;  // true when it switched the shader in
    void (*end)() = nullptr;
};
void Font_SetSDFShader(const FontSDFShader& shader);
// Registers the game's "__vx_sdf_shader" of the shader table as the SDF
// shader (Font_SDFShader.cpp).
void Font_InstallSDFShader();

// The FreeType library (made on first need) and its current SDF spread.
struct FT_LibraryRec_;
FT_LibraryRec_* Font_FreeTypeLibrary();
int32_t Font_CurrentSpread();
// Gives FreeType the font's spread (a message on the console when refused).
void Font_ApplySpread(CFontDV* font);
