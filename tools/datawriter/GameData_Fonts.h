// The writer's fonts (chunk "FONT", version 16 and 17 records by the
// header's format version) and the baking of a font file's glyphs onto a
// texture page.
//
// FONT: {u32 count, count u32 record offsets}; record: name, face name,
// size (f32 from version 17, else i32), bold, italic, range word (first |
// charset << 16 | (antialias + 1) << 24), last, TPAG record offset, x scale,
// y scale; version 17 adds ascender offset, ascender, SDF spread and line
// height; then the glyph count and glyph record offsets. A glyph record is
// {u16 code, i16 x, y, w, h, shift, offset, pair count} and its pairs
// {i16 other, i16 amount}.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class GameDataBuilder;
class DataOutput;
struct GameDataImage;
struct json_object;

struct GameDataGlyph {
    uint16_t ch = 0;
    int16_t x = 0, y = 0, w = 0, h = 0, shift = 0, offset = 0;
    std::vector<std::pair<int16_t, int16_t>> kerning;  // sorted by other
};

struct GameDataFont {
    std::string name;
    std::string faceName;
    float size = 12;
    bool bold = false, italic = false;
    uint32_t first = 32, last = 127;
    int32_t charset = 0, antialias = 1;
    int32_t entry = -1;  // texture-page entry index; -1 none
    float xscale = 1, yscale = 1;
    int32_t ascenderOffset = 0, ascender = 0, sdfSpread = 0, lineHeight = 0;
    std::vector<GameDataGlyph> glyphs;  // sorted by code
};

// Bakes the characters of a font file (first..last and any extra) onto a
// page of its own in the game's textures and returns the font; throws
// std::runtime_error when the file can't be baked. With a distance-field
// spread the page holds each glyph's distance field, the glyph padded by
// the spread on every side.
GameDataFont GameData_BakeFont(GameDataBuilder& game, const std::string& name, const std::string& file, float size,
                               uint32_t first, uint32_t last, const std::vector<uint32_t>& extra = {},
                               int32_t sdfSpread = 0);
// A sprite's frames drawn from a font file's glyphs, one frame per
// character of the UTF-8 text, in its order: white with the glyph's
// coverage as alpha, every frame the size of the widest advance by the
// height of the rows the characters ink, the glyph at its offset (all
// moved right alike when one reaches left of its pen); a glyph without
// ink keeps its advance from being trimmed away (keepWidth). The size is
// in points at 96 dpi, as for FontBake; without antialias every pixel is
// fully inked or clear (the face hinted for one-bit pixels). For sprite
// fonts (font_add_sprite_ext over the same text); throws std::runtime_error
// when the file can't be baked.
std::vector<GameDataImage> GameData_GlyphFrames(const std::string& file, float size, const std::string& characters,
                                                bool antialias = true);
// The frames with a black outline of the given width around each glyph:
// every frame grows by the width on each side (its keepWidth by twice the
// width), the outline's alpha the
// strongest coverage within that distance, the white glyph drawn over it.
std::vector<GameDataImage> GameData_OutlineFrames(const std::vector<GameDataImage>& frames, int32_t width);
// The manifest's "fonts" list: [{ "name", "file" (relative to the folder,
// or a path), "size", "bold", "italic", "first", "last", "characters" (extra
// characters as UTF-8), "sdfSpread", "lineHeight", "scale" }].
void GameData_ReadFonts(json_object* list, const std::string& folder, GameDataBuilder& game);
void FONT_Write(const GameDataBuilder& game, DataOutput& out);
