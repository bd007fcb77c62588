// The writer's fonts (GameData_Fonts.h).
#include "GameData_Fonts.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "FontBake.h"
#include "GameData_Builder.h"
#include "GameData_Output.h"
#include "host/UTF8.h"

namespace {

// The low byte goes first whatever the host's byte order, and a negative value keeps its two's
// complement form: -2 is written as FE FF.
void WriteI16(DataOutput& out, int16_t v)
{
    out.U8(uint8_t(v));
    out.U8(uint8_t(uint16_t(v) >> 8));
}

// The text comes from a JSON string, so it ends at its first NUL.
std::vector<uint32_t> DecodeUtf8(const std::string& text)
{
    std::vector<uint32_t> out;
    for (const char* p = text.c_str(); *p;) out.push_back(utf8_next_char(&p));
    return out;
}

// The baked glyphs as a distance field: each glyph's coverage padded by
// the spread on every side, each texel the distance to the outline
// (coverage one half) mapped to 0..255, 128 on the outline and 0 or 255 a
// spread away or more. The glyphs are packed anew in rows, two texels
// apart (a quad reads one texel around its rectangle).
void DistanceField(BakedFont& baked, int32_t spread)
{
    constexpr int32_t kGap = 2;
    // The smallest square page from the baked page's side up that holds
    // the padded glyphs.
    std::vector<std::pair<int32_t, int32_t>> places;
    // A side of at least 1 lets the doubling make progress even when the baked page is empty. The
    // start is the baked page's own width, so the new page never gets narrower than that.
    int32_t width = std::max(baked.width, 1), height = 0;
    for (;; width *= 2) {
        if (width > 4096) throw std::runtime_error("distance field: the glyphs do not fit");
        // Each try lays out all glyphs again from the top left corner, because a wider page
        // changes where the rows break. The places are kept in glyph order, and the texel loop
        // below relies on this to look them up by index.
        places.clear();
        int32_t x = kGap, y = kGap, row = 0;
        for (const BakedGlyph& g : baked.glyphs) {
            const int32_t w = g.w + 2 * spread, h = g.h + 2 * spread;
            if (x + w + kGap > width) {
                x = kGap;
                y += row + kGap;
                row = 0;
            }
            places.emplace_back(x, y);
            x += w + kGap;
            row = std::max(row, h);
        }
        height = y + row + kGap;
        // The page is square, so the layout is accepted once its rows need no more height than the
        // page is wide. The unused rows below stay 0, which reads as far outside any outline.
        if (height <= width) break;
    }
    height = width;
    std::vector<uint8_t> field(size_t(width) * size_t(height), 0);
    for (size_t i = 0; i < baked.glyphs.size(); ++i) {
        BakedGlyph& g = baked.glyphs[i];
        // Takes coordinates in the padded cell and steps back by the spread to reach the glyph's
        // own texels. All texels beyond the glyph's rectangle count as outside, so ink that
        // touches the rectangle's edge still gets an outline there and never picks up a
        // neighbour's coverage. It reads through g.x, g.y, g.w and g.h, which must therefore keep
        // their old values until the glyph is done.
        const auto inside = [&](int32_t px, int32_t py) {
            px -= spread;
            py -= spread;
            if (px < 0 || py < 0 || px >= g.w || py >= g.h) return false;
            return baked.coverage[size_t(g.y + py) * size_t(baked.width) + size_t(g.x + px)] >= 128;
        };
        const int32_t w = g.w + 2 * spread, h = g.h + 2 * spread;
        for (int32_t py = 0; py < h; ++py)
            for (int32_t px = 0; px < w; ++px) {
                const bool in = inside(px, py);
                // This start value stands for "no texel of the other side found". Its root is
                // spread + 1, which the clamp below brings down to the spread, so such texels end
                // at exactly 0 or 255.
                int32_t best = (spread + 1) * (spread + 1);
                // Searches the whole square window for the nearest texel on the other side, so the
                // work per texel grows with the square of the spread. The window's far corners
                // cannot win, as only distances below spread + 1 are taken.
                for (int32_t dy = -spread; dy <= spread; ++dy)
                    for (int32_t dx = -spread; dx <= spread; ++dx)
                        if (dx * dx + dy * dy < best && inside(px + dx, py + dy) != in) best = dx * dx + dy * dy;
                // The outline runs between two texel centres, hence the half: direct neighbours on
                // opposite sides are 1 apart and each lies 0.5 from the outline.
                const double d = std::min(double(spread), std::sqrt(double(best)) - 0.5);
                // With a spread of 4, a texel just inside gives 127.5 + 0.5 / 4 * 127.5 = 143
                // after truncation, and one just outside gives 111. The division needs a spread
                // above 0, which GameData_BakeFont checks before it calls.
                const double value = 127.5 + (in ? d : -d) / spread * 127.5;
                field[size_t(places[i].second + py) * size_t(width) + size_t(places[i].first + px)] =
                    uint8_t(std::clamp(value, 0.0, 255.0));
            }
        // The rectangle now names the padded cell on the new page. Shift, offset and kerning are
        // left as they were and still describe the unpadded glyph.
        g.x = int16_t(places[i].first);
        g.y = int16_t(places[i].second);
        g.w = int16_t(w);
        g.h = int16_t(h);
    }
    // The old coverage and width serve as the source for every glyph above, so they are replaced
    // only after the last one.
    baked.coverage = std::move(field);
    baked.width = width;
    baked.height = height;
}

}  // namespace

// Bakes the characters onto one page, turns that page into a white image with the coverage as
// alpha, and packs it into the game's textures. The returned font is not added to game.fonts;
// GameData_ReadFonts does that after setting the style, scale and spread fields, which this
// function leaves at their defaults. It throws when the baking fails.
GameDataFont GameData_BakeFont(GameDataBuilder& game, const std::string& name, const std::string& file, float size,
                               uint32_t first, uint32_t last, const std::vector<uint32_t>& extra, int32_t sdfSpread)
{
    std::vector<uint32_t> chars;
    // The second test keeps the range within 16 bits and also ends the loop when last is the
    // largest uint32_t, where c <= last alone would always hold.
    for (uint32_t c = first; c <= last && c < 0x10000; ++c) chars.push_back(c);
    chars.insert(chars.end(), extra.begin(), extra.end());
    BakedFont baked;
    std::string error;
    int32_t side = 256;
    bool ok = false;
    // Tries pages of 256, 512, 1024, 2048 and 4096 texels a side and stops at the first that holds
    // all glyphs.
    while (side <= 4096 && !(ok = FontBake(file, size, chars, side, side, &baked, &error))) {
        // Only a lack of room is worth a larger page; other errors, such as an unreadable file,
        // would just repeat. The test depends on the wording of FontBake's message, so the two
        // must change together.
        if (error.find("do not fit") == std::string::npos) break;
        side *= 2;
    }
    if (!ok) throw std::runtime_error("font " + name + ": " + error);
    // This has to come before the image is built, since it replaces the coverage and the page size
    // as well as the glyph rectangles.
    if (sdfSpread > 0) DistanceField(baked, sdfSpread);
    GameDataImage image;
    image.name = name;
    image.width = uint32_t(baked.width);
    image.height = uint32_t(baked.height);
    image.rgba.resize(size_t(baked.width) * size_t(baked.height) * 4);
    for (size_t i = 0; i < baked.coverage.size(); ++i) {
        image.rgba[4 * i] = image.rgba[4 * i + 1] = image.rgba[4 * i + 2] = 255;
        image.rgba[4 * i + 3] = baked.coverage[i];
    }
    GameDataFont font;
    font.name = name;
    const size_t slash = file.find_last_of('/');
    // The face name is the file name without its folders, extension included: "fonts/a.ttf" gives
    // "a.ttf".
    font.faceName = file.substr(slash == std::string::npos ? 0 : slash + 1);
    font.size = size;
    font.first = first;
    font.last = last;
    // The whole baked page goes in as a single image, so the glyph rectangles stay valid relative
    // to the entry and the list of results has its one index at 0.
    font.entry = GameData_PackImages(game.textures, {image}, uint32_t(baked.width), GameDataPageFormat::PNG, false,
                                     -1)
                     .at(0);
    font.lineHeight = baked.lineHeight;
    for (const BakedGlyph& b : baked.glyphs)
        font.glyphs.push_back(GameDataGlyph{b.ch, b.x, b.y, b.w, b.h, b.shift, b.offset, b.kerning});
    return font;
}

// Returns one frame per character, in the order of the text, all of the same size so that they can
// serve as frames of one sprite. The first pass over the glyphs finds the common rows and width,
// the second copies the ink. Unlike GameData_BakeFont it tries a single page size and throws if
// the baking fails.
std::vector<GameDataImage> GameData_GlyphFrames(const std::string& file, float size, const std::string& characters,
                                                bool antialias)
{
    const std::vector<uint32_t> chars = DecodeUtf8(characters);
    BakedFont baked;
    std::string error;
    if (!FontBake(file, size, chars, 1024, 1024, &baked, &error, !antialias))
        throw std::runtime_error("glyphs: " + error);
    // The frames hold the rows between the highest and the lowest ink of
    // the characters: the face's room above its tallest glyph would only
    // add to the line height of the sprite font. A glyph whose ink reaches
    // left of its pen ("j") moves every glyph right by as much, so no
    // column of ink is cut off at the frame's edge.
    int32_t top = std::max(1, baked.lineHeight), bottom = 0, pad = 0;
    // Any non-zero coverage counts as ink. Glyphs without ink affect neither the rows nor the
    // padding, so a space cannot enlarge them.
    for (const BakedGlyph& g : baked.glyphs)
        for (int32_t y = 0; y < g.h; ++y)
            for (int32_t x = 0; x < g.w; ++x)
                if (baked.coverage[size_t(g.y + y) * size_t(baked.width) + size_t(g.x + x)]) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y + 1);
                    pad = std::max(pad, -int32_t(g.offset));
                }
    // This happens only when no character has ink, for example for a text of spaces. The frames
    // then take the full line height rather than a height of zero or less.
    if (bottom <= top) top = 0, bottom = std::max(1, baked.lineHeight);
    // Wide enough for each glyph's advance and for the right edge of its rectangle, both moved by
    // the padding. With pad 2, shift 10, offset -2 and w 9 the two are 12 and 9, so the width is
    // at least 12.
    int32_t width = 1;
    for (const BakedGlyph& g : baked.glyphs) width = std::max({width, int32_t(g.shift) + pad, pad + g.offset + g.w});
    const int32_t height = bottom - top;
    std::vector<GameDataImage> frames;
    for (uint32_t c : chars) {
        GameDataImage frame;
        frame.name = "glyph_" + std::to_string(c);
        frame.width = uint32_t(width);
        frame.height = uint32_t(height);
        frame.rgba.assign(size_t(width) * size_t(height) * 4, 0);
        const BakedGlyph* glyph = nullptr;
        for (const BakedGlyph& g : baked.glyphs)
            if (g.ch == c) glyph = &g;
        if (!glyph) throw std::runtime_error("glyphs: the face has no character " + std::to_string(c));
        // Stays false when no copied texel has coverage. Such a frame gets a keepWidth of at least
        // 1, since GameData_OutlineFrames treats 0 as no width to keep.
        bool inked = false;
        for (int32_t y = top; y < glyph->h && y < bottom; ++y)
            for (int32_t x = 0; x < glyph->w; ++x) {
                const int32_t fx = pad + glyph->offset + x;
                // The padding was measured from inked glyphs only, so the empty rectangle of an
                // inkless one may still reach past the frame.
                if (fx < 0 || fx >= width) continue;
                uint8_t* px = &frame.rgba[(size_t(y - top) * size_t(width) + size_t(fx)) * 4];
                px[0] = px[1] = px[2] = 255;
                px[3] = baked.coverage[size_t(glyph->y + y) * size_t(baked.width) + size_t(glyph->x + x)];
                inked = inked || px[3];
            }
        // A glyph without ink (the space) spans its advance, so the sprite
        // font built over these frames spaces by it.
        if (!inked) frame.keepWidth = uint32_t(std::clamp<int32_t>(glyph->shift, 1, width));
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Appends the fonts to game.fonts in list order and adds their pages to the game's textures. It
// throws at the first bad entry, and fonts read before that one remain in the game.
void GameData_ReadFonts(json_object* list, const std::string& folder, GameDataBuilder& game)
{
    if (!json_object_is_type(list, json_type_array)) throw std::runtime_error("\"fonts\" is not a list");
    for (size_t i = 0, n = json_object_array_length(list); i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        if (!json_object_is_type(o, json_type_object)) throw std::runtime_error("a font is not an object");
        std::string name, file, characters;
        double size = 12, scale = 1;
        bool bold = false, italic = false;
        // The defaults cover characters 32 to 127, with no distance field; a line height of 0
        // keeps the baked one.
        int64_t first = 32, last = 127, spread = 0, lineHeight = 0;
        json_object_object_foreach(o, key, value)
        {
            const std::string k = key;
            if (k == "name") name = json_object_get_string(value);
            else if (k == "file") file = json_object_get_string(value);
            else if (k == "characters") characters = json_object_get_string(value);
            else if (k == "size") size = json_object_get_double(value);
            else if (k == "scale") scale = json_object_get_double(value);
            else if (k == "bold") bold = json_object_get_boolean(value);
            else if (k == "italic") italic = json_object_get_boolean(value);
            else if (k == "first") first = json_object_get_int64(value);
            else if (k == "last") last = json_object_get_int64(value);
            else if (k == "sdfSpread") spread = json_object_get_int64(value);
            else if (k == "lineHeight") lineHeight = json_object_get_int64(value);
            else throw std::runtime_error("unknown key \"" + k + "\" in a font");
        }
        // The keys may come in any order, so the checks wait until all of them are read.
        if (name.empty() || file.empty()) throw std::runtime_error("a font needs \"name\" and \"file\"");
        // Checked while the values are still 64 bits wide, as the casts below would turn a
        // negative or oversized number into a plausible one. FONT_Write also has just 16 bits for
        // the first character.
        if (first < 0 || last < first || last > 0xFFFF) throw std::runtime_error("font " + name + ": bad range");
        const std::string path = file[0] == '/' ? file : folder + "/" + file;
        if (spread < 0 || spread > 64) throw std::runtime_error("font " + name + ": bad sdfSpread");
        GameDataFont font = GameData_BakeFont(game, name, path, float(size), uint32_t(first), uint32_t(last),
                                              DecodeUtf8(characters), int32_t(spread));
        font.bold = bold;
        font.italic = italic;
        font.sdfSpread = int32_t(spread);
        if (lineHeight > 0) font.lineHeight = int32_t(lineHeight);
        font.xscale = font.yscale = float(scale);
        game.fonts.push_back(std::move(font));
    }
}

// From format 17 on the size is a float and four more fields follow the scales; before that the
// size is cut to a whole number, 12.75 becoming 12.
void FONT_Write(const GameDataBuilder& game, DataOutput& out)
{
    const bool v17 = game.header.formatVersion >= 17;
    out.RecordList(uint32_t(game.fonts.size()), [&](uint32_t i) {
        const GameDataFont& f = game.fonts[i];
        out.StringRef(f.name);
        out.StringRef(f.faceName);
        if (v17) out.F32(f.size);
        else out.I32(int32_t(f.size));
        out.U32(f.bold ? 1 : 0);
        out.U32(f.italic ? 1 : 0);
        // Three values share the word: the first character in the low 16 bits, the charset in the
        // next 8 and antialias plus one in the top 8. First 32, charset 0 and antialias 3 give
        // 0x04000020.
        out.U32((f.first & 0xFFFF) | (uint32_t(f.charset) & 0xFF) << 16 | (uint32_t(f.antialias + 1) & 0xFF) << 24);
        out.U32(f.last);
        // The entry offsets must be filled in before this chunk is written; an index beyond them
        // throws. A font without an entry gets 0.
        out.U32(f.entry >= 0 ? game.textures.entryOffsets.at(size_t(f.entry)) : 0);
        out.F32(f.xscale);
        out.F32(f.yscale);
        if (v17) {
            out.I32(f.ascenderOffset);
            out.I32(f.ascender);
            out.I32(f.sdfSpread);
            out.I32(f.lineHeight);
        }
        out.U32(uint32_t(f.glyphs.size()));
        // Glyph records vary in length with their kerning pairs, so the offsets are reserved first
        // and patched as each record's place becomes known.
        const uint32_t table = out.Position();
        out.Zeros(4 * uint32_t(f.glyphs.size()));
        for (size_t g = 0; g < f.glyphs.size(); ++g) {
            const GameDataGlyph& gl = f.glyphs[g];
            // Records are read in place as 16-bit fields.
            while (out.Position() % 4) out.U8(0);
            out.Patch32(table + 4 * uint32_t(g), out.Position());
            WriteI16(out, int16_t(gl.ch));
            // With the character this makes 16 bytes, and each kerning pair adds 4, so padding is
            // needed at most before the first record. The last value is the pair count, which
            // tells a reader where the record ends.
            for (int16_t v : {gl.x, gl.y, gl.w, gl.h, gl.shift, gl.offset, int16_t(gl.kerning.size())}) WriteI16(out, v);
            for (const auto& [other, amount] : gl.kerning) {
                WriteI16(out, other);
                WriteI16(out, amount);
            }
        }
    });
}

// Grows each frame by width texels on every side and draws a white glyph over a black ring. Only
// the alpha of the input is read, so its colours are lost.
std::vector<GameDataImage> GameData_OutlineFrames(const std::vector<GameDataImage>& frames, int32_t width)
{
    std::vector<GameDataImage> out;
    for (const GameDataImage& in : frames) {
        GameDataImage frame;
        frame.name = in.name;
        frame.width = in.width + uint32_t(2 * width);
        frame.height = in.height + uint32_t(2 * width);
        frame.rgba.assign(size_t(frame.width) * frame.height * 4, 0);
        // A kept width grows with the frame; 0 stays 0, so frames without one do not gain one.
        if (in.keepWidth > 0) frame.keepWidth = in.keepWidth + uint32_t(2 * width);
        // Returns 0 outside the input, which lets the ring search below run past its edges.
        auto coverage = [&](int32_t x, int32_t y) -> uint8_t {
            if (x < 0 || y < 0 || x >= int32_t(in.width) || y >= int32_t(in.height)) return 0;
            return in.rgba[(size_t(y) * in.width + size_t(x)) * 4 + 3];
        };
        for (int32_t y = 0; y < int32_t(frame.height); ++y)
            for (int32_t x = 0; x < int32_t(frame.width); ++x) {
                const int32_t sx = x - width, sy = y - width;
                uint8_t ring = 0;
                // The ring is the strongest coverage within a square of 2 * width + 1 texels a
                // side, so outlines have square corners, not round ones.
                for (int32_t dy = -width; dy <= width; ++dy)
                    for (int32_t dx = -width; dx <= width; ++dx) ring = std::max(ring, coverage(sx + dx, sy + dy));
                const uint8_t glyph = coverage(sx, sy);
                // The white glyph over the black ring ("over" in 0..255).
                const uint32_t alpha = glyph + ring * (255u - glyph) / 255u;
                uint8_t* px = &frame.rgba[(size_t(y) * frame.width + size_t(x)) * 4];
                // Divides the glyph's share by the total alpha, as the colour is stored
                // unmultiplied. Glyph 128 over ring 255 gives alpha 255 and a grey of 128; glyph 0
                // over ring 255 gives opaque black. The test on alpha avoids a division by zero
                // where there is neither.
                const uint8_t white = alpha ? uint8_t(std::min(255u, glyph * 255u / alpha)) : 0;
                px[0] = px[1] = px[2] = white;
                px[3] = uint8_t(alpha);
            }
        out.push_back(std::move(frame));
    }
    return out;
}
