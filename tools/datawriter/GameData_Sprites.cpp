// The writer's sprites (GameData_Sprites.h).
#include "GameData_Sprites.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "GameData_Builder.h"
#include "GameData_Chunks.h"
#include "GameData_Output.h"
#include "sprite/skeleton/Skeleton_Scramble.h"

// Makes sprites from images, vector shapes or skeleton texts and writes the sprite records of a
// game data file. The functions that make a sprite pack its pictures into the shared textures and
// keep the resulting entry numbers in its frames. SPRT_Write later turns those numbers into file
// offsets, so the texture entries must have theirs by then. Vector and skeleton data is built
// beforehand as a ready byte payload, which the record writer copies unchanged.
std::vector<uint8_t> GameData_MaskFromAlpha(const GameDataImage& image)
{
    // Rows are padded to whole bytes: a width of 10 gives 17 >> 3 = 2 bytes.
    const uint32_t row = (image.width + 7) >> 3;
    // Starts with zero bits, so only pixels with some alpha, even 1, need a write. The highest bit
    // is the leftmost pixel: x = 10 sets 0x20 in the row's second byte.
    std::vector<uint8_t> mask(size_t(row) * image.height, 0);
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x)
            if (image.rgba[(size_t(y) * image.width + x) * 4 + 3] != 0)
                mask[size_t(y) * row + (x >> 3)] |= uint8_t(0x80u >> (x & 7));
    return mask;
}

// Cuts a horizontal strip into frames of equal width, left to right. Columns left over are
// dropped: a strip 10 wide cut in 3 gives frames 3 wide and loses the last column.
std::vector<GameDataImage> GameData_CutStrip(const GameDataImage& strip, int32_t frames)
{
    // Keeps the count between 1 and the strip's width, so the division below is valid and a frame
    // of a non-empty strip is at least one pixel wide. The inner max keeps the upper bound from
    // falling below the lower one, which std::clamp requires.
    const uint32_t n = uint32_t(std::clamp<int64_t>(frames, 1, std::max<uint32_t>(strip.width, 1)));
    const uint32_t w = strip.width / n;
    std::vector<GameDataImage> out(n);
    for (uint32_t i = 0; i < n; ++i) {
        GameDataImage& f = out[i];
        f.name = strip.name + "#" + std::to_string(i);
        f.width = w, f.height = strip.height;
        f.rgba.resize(size_t(w) * strip.height * 4);
        // A frame's rows lie apart in the strip, a full strip width from one to the next, so they
        // are copied one at a time.
        for (uint32_t y = 0; y < strip.height; ++y)
            std::memcpy(&f.rgba[size_t(y) * w * 4], &strip.rgba[(size_t(y) * strip.width + size_t(i) * w) * 4],
                        size_t(w) * 4);
    }
    return out;
}

// Checks the frames before packing, so an empty list or mixed sizes throw without having touched
// the textures. The first frame sets the sprite's size.
GameDataSprite GameData_MakeSprite(GameDataTextures& textures, const std::string& name,
                                   const std::vector<GameDataImage>& frames, int32_t xorigin, int32_t yorigin,
                                   bool precise, uint32_t pageSize, GameDataPageFormat format, int32_t group)
{
    if (frames.empty()) throw std::invalid_argument("sprite " + name + " has no frames");
    GameDataSprite s;
    s.name = name;
    s.width = int32_t(frames[0].width);
    s.height = int32_t(frames[0].height);
    for (const GameDataImage& f : frames)
        if (int32_t(f.width) != s.width || int32_t(f.height) != s.height)
            throw std::invalid_argument("sprite " + name + ": frames of different sizes");
    s.xorigin = xorigin, s.yorigin = yorigin;
    s.collisionKind = precise ? 1 : 0;
    s.frames = GameData_PackImages(textures, frames, pageSize, format, true, group);
    // Starts with an inverted box that the first visible pixel replaces. It covers the visible
    // pixels of all frames together, and its edges are inclusive: pixels at x = 2 and x = 5 give
    // left 2 and right 5.
    int32_t l = s.width, t = s.height, r = -1, b = -1;
    for (const GameDataImage& f : frames)
        for (uint32_t y = 0; y < f.height; ++y)
            for (uint32_t x = 0; x < f.width; ++x)
                if (f.rgba[(size_t(y) * f.width + x) * 4 + 3] != 0) {
                    l = std::min(l, int32_t(x)), r = std::max(r, int32_t(x));
                    t = std::min(t, int32_t(y)), b = std::max(b, int32_t(y));
                }
    // The right edge is still -1 when no frame has a visible pixel; the box then becomes the
    // single pixel at 0, 0 and not an inverted one.
    if (r < 0) l = t = r = b = 0;
    s.bboxLeft = l, s.bboxTop = t, s.bboxRight = r, s.bboxBottom = b;
    // Precise sprites get one mask per frame, covering the whole frame and not just the box.
    if (precise)
        for (const GameDataImage& f : frames) s.masks.push_back(GameData_MaskFromAlpha(f));
    return s;
}

// Writes a header, the shapes and a table with a single frame that places them. The version
// decides which fields exist, so each version test here changes the layout for whoever reads the
// payload.
std::vector<uint8_t> GameData_VectorPayload(const std::vector<GameDataVectorShape>& shapes, float width,
                                            float height, int32_t version, const std::vector<uint8_t>& jpegTables)
{
    std::vector<uint8_t> out;
    // Appends a value low byte first. Numbers go through here, floats by their bit pattern, so the
    // output stays a multiple of four long between calls.
    auto word = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    auto real = [&](float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        word(v);
    };
    // Raw bytes are the one thing that can break the four-byte step, so they are padded at once: 5
    // bytes get 3 zeros.
    auto bytes = [&](const std::vector<uint8_t>& b) {
        out.insert(out.end(), b.begin(), b.end());
        while (out.size() % 4) out.push_back(0);
    };
    // The shared JPEG tables' length with the top bit set; the version next.
    word(0x80000000u | uint32_t(jpegTables.size()));
    word(uint32_t(version));
    bytes(jpegTables);
    word(uint32_t(shapes.size()));
    for (size_t i = 0; i < shapes.size(); ++i) {
        const GameDataVectorShape& s = shapes[i];
        // A negative id means none was given, and the shape's place in the list is used.
        word(uint32_t(s.kind)), word(uint32_t(s.id >= 0 ? s.id : int32_t(i)));
        if (s.kind == 2) {
            word(uint32_t(s.imageKind)), word(uint32_t(s.width)), word(uint32_t(s.height));
            // From version 8 on an image refers to a frame by index; before that its bytes are
            // stored right here.
            if (version >= 8) {
                word(uint32_t(s.frameIndex));
            } else {
                word(uint32_t(s.data.size())), word(uint32_t(s.alpha.size())), word(uint32_t(s.palette.size()));
                // The three parts are joined before padding, so there is no gap between them and
                // the three lengths above are enough to split them again.
                std::vector<uint8_t> image = s.data;
                image.insert(image.end(), s.alpha.begin(), s.alpha.end());
                image.insert(image.end(), s.palette.begin(), s.palette.end());
                bytes(image);
            }
            continue;
        }
        for (int k = 0; k < 4; ++k) word(0);
        word(1);                    // one subshape
        word(1), word(0), word(1);  // one fill style, no lines, one geometry block
        word(uint32_t(s.fillKind));
        // What follows the fill kind depends on it: a colour, a gradient with its matrix and
        // stops, or a bitmap reference with its matrix.
        if (s.fillKind == 1) {
            word(s.colour);
        } else if (s.fillKind == 2) {
            word(uint32_t(s.gradientType));
            if (version >= 8) word(uint32_t(s.frameIndex));
            for (float m : s.matrix) real(m);
            word(0), word(0), word(0);
            word(uint32_t(s.stops.size()));
            for (const auto& stop : s.stops) word(stop.first), word(uint32_t(stop.second));
        } else if (s.fillKind == 3) {
            word(uint32_t(s.fillMode)), word(uint32_t(s.bitmapId));
            for (float m : s.matrix) real(m);
            word(0), word(0), word(0);
        }
        // Vertices are flat x, y pairs and triangles flat index triples: 8 floats and 6 indices
        // give 4 vertices and 2 triangles. The loops below write the lists whole, so they must
        // hold complete pairs and triples to agree with these counts.
        const uint32_t verts = uint32_t(s.vertices.size() / 2), tris = uint32_t(s.triangles.size() / 3);
        // Without a fringe the count is 0, which from version 5 on tells the reader that no edges
        // or normals follow.
        const uint32_t pairs = s.fringe ? verts : 0;
        word(0), word(0), word(uint32_t(-1));
        word(verts), word(0), word(tris), word(0), word(0);
        if (version >= 5) word(pairs), word(pairs);
        if (version >= 6) word(0), word(0);
        for (float v : s.vertices) real(v * 20.0f);
        for (uint32_t t : s.triangles) word(t);
        // The edges and normals may follow only if the counts written above announced them.
        if (version < 5 || !s.fringe) continue;
        // Joins the vertices into a closed outline, so they must be in outline order. Four
        // vertices give 0-1, 1-2, 2-3 and 3-0.
        for (uint32_t k = 0; k < pairs; ++k) word(k), word((k + 1) % pairs);
        // Outward normals: the mean of the two edges' normals at a vertex,
        // turned by the outline's winding.
        float area = 0;
        // Sums up twice the signed area of the outline; only its sign is used, to tell the
        // winding.
        for (uint32_t k = 0; k < verts; ++k) {
            const uint32_t n = (k + 1) % verts;
            area += s.vertices[2 * k] * s.vertices[2 * n + 1] - s.vertices[2 * n] * s.vertices[2 * k + 1];
        }
        // For the square (0,0), (1,0), (1,1), (0,1) the sum is 2, so the turn is 1. Its first edge
        // then gives the normal (0,-1), which points away from the square.
        const float turn = area > 0 ? 1.0f : -1.0f;
        for (uint32_t k = 0; k < verts; ++k) {
            // Adding verts before taking 1 away keeps the unsigned index from wrapping below zero
            // at the first vertex.
            const uint32_t p = (k + verts - 1) % verts, n = (k + 1) % verts;
            float nx = 0, ny = 0;
            for (const auto& [from, to] : {std::pair{p, k}, std::pair{k, n}}) {
                const float ex = s.vertices[2 * to] - s.vertices[2 * from];
                const float ey = s.vertices[2 * to + 1] - s.vertices[2 * from + 1];
                const float len = std::sqrt(ex * ex + ey * ey);
                // Two equal neighbouring vertices make an edge of length zero, which is left out
                // to avoid dividing by zero.
                if (len > 0) nx += turn * ey / len, ny -= turn * ex / len;
            }
            const float len = std::sqrt(nx * nx + ny * ny);
            // The result has length one half, or zero if the two edge normals cancel out. Unlike
            // the vertices it is not multiplied by 20. The corner (0,0) of the square above gets
            // about (-0.35, -0.35).
            real(len > 0 ? 0.5f * nx / len : 0), real(len > 0 ? 0.5f * ny / len : 0);
        }
    }
    int32_t placed = 0;
    // Counts the shapes of kind 1, since images are not placed themselves. The loop below must
    // skip by the same test, or the count would not match its entries.
    for (const GameDataVectorShape& s : shapes) placed += s.kind == 1;
    word(0);  // first word of the frame table
    word(1);  // one frame
    real(0), real(width * 20.0f), real(0), real(height * 20.0f);
    word(0), word(0), word(0);  // no masks
    word(uint32_t(placed));
    real(0), real(width * 20.0f), real(0), real(height * 20.0f);
    for (size_t i = 0; i < shapes.size(); ++i) {
        if (shapes[i].kind != 1) continue;
        // Refers to the shape by its place in the whole list, images included, and not by its id.
        // The next number is one higher, so it grows with list order.
        word(1), word(uint32_t(i)), word(uint32_t(i + 1)), word(uint32_t(shapes[i].clipDepth));
        for (int k = 0; k < 4; ++k) word(256);
        for (int k = 0; k < 4; ++k) word(0);
        for (int k = 0; k < 4; ++k) word(0);
        // The identity transform, which leaves the shape where its vertices put it.
        real(1), real(0), real(0), real(0), real(1), real(0);
        word(0), word(0), word(0);
    }
    return out;
}

// Writes one record per sprite: common fields, then either the old form or the versioned one.
// Optional parts go after the main data, and their offsets are patched into words left empty
// earlier in the record.
void SPRT_Write(const GameDataBuilder& game, DataOutput& out)
{
    const GameDataTextures& t = game.textures;
    // Turns a texture entry number into its file offset. A negative number means no picture and
    // gives 0; a number beyond the known offsets throws.
    auto entryOffset = [&](int32_t entry) -> uint32_t {
        if (entry < 0) return 0;
        if (size_t(entry) >= t.entryOffsets.size()) throw std::invalid_argument("a sprite names a missing entry");
        return t.entryOffsets[size_t(entry)];
    };
    out.RecordList(uint32_t(game.sprites.size()), [&](uint32_t i) {
        const GameDataSprite& s = game.sprites[i];
        const uint32_t start = out.Position();
        out.StringRef(s.name);
        out.I32(s.width), out.I32(s.height);
        // The box goes out as left, right, bottom, top, which is not the order the sprite is built
        // in.
        out.I32(s.bboxLeft), out.I32(s.bboxRight), out.I32(s.bboxBottom), out.I32(s.bboxTop);
        out.U32(s.transparent), out.U32(s.smooth), out.U32(s.preload);
        out.I32(s.bboxMode), out.I32(s.collisionKind), out.I32(s.xorigin), out.I32(s.yorigin);
        // The offsets, the number of masks and the mask bytes, which follow one another with no
        // lengths between them.
        auto bitmapPayload = [&](bool count) {
            if (count) out.U32(uint32_t(s.frames.size()));
            for (int32_t f : s.frames) out.U32(entryOffset(f));
            out.I32(int32_t(s.masks.size()));
            for (const auto& m : s.masks) out.Bytes(m);
        };
        if (s.oldForm) {
            out.I32(int32_t(s.frames.size()));
            bitmapPayload(false);
            return;
        }
        // Stands where the old form has its frame count. No count is negative, so the value tells
        // the two forms apart.
        out.I32(-1);
        out.I32(s.recordVersion);
        out.I32(s.kind);
        // Zero means the record has no such field. A real position cannot be 0, as other fields of
        // the record come before it.
        uint32_t nineField = 0, sequenceField = 0;
        if (game.header.majorVersion >= 2) {
            out.F32(s.speed);
            out.I32(s.speedType);
            if (s.recordVersion > 1) {
                sequenceField = out.Position();
                out.U32(0);
            }
            if (s.recordVersion > 2) {
                nineField = out.Position();
                out.U32(0);
            }
        }
        if (s.kind == 0) {
            if (game.header.majorVersion >= 2) bitmapPayload(true);
        } else if (s.kind == 1) {
            out.I32(s.vectorVersion);
            // From version 8 on the payload's shapes use frame indices, so the list of frames has
            // to be written before it.
            if (s.vectorVersion >= 8) {
                out.U32(uint32_t(s.frames.size()));
                for (int32_t f : s.frames) out.U32(entryOffset(f));
            }
            out.Bytes(s.payload);
        } else {
            out.U32(uint32_t(s.frames.size()));
            for (int32_t f : s.frames) out.U32(entryOffset(f));
            out.Bytes(s.payload);
        }
        // A sequence is written only if the record version gave it an offset word. Without one the
        // word stays 0.
        if (sequenceField && s.sequence) {
            out.Patch32(sequenceField, out.Position());
            out.U32(0);
            GameData_WriteSequenceRecord(*s.sequence, out);
        }
        // Comes after the sequence, if there is one, and follows the same rule with its own offset
        // word.
        if (nineField && s.nineSlice) {
            out.Patch32(nineField, out.Position());
            const GameDataNineSlice& n = *s.nineSlice;
            out.I32(n.left), out.I32(n.top), out.I32(n.right), out.I32(n.bottom), out.U32(n.enabled);
            for (int32_t m : n.modes) out.I32(m);
        }
        (void)start;
    });
}

// Packs the pages as textures and builds a payload of a header, the two scrambled texts and, for
// format 3, the page sizes. Format 1 takes exactly one page, format 3 one or more; anything else
// throws before packing.
GameDataSprite GameData_MakeSkeletonSprite(GameDataTextures& textures, const std::string& name, const std::string& json,
                                           const std::string& atlas, const std::vector<GameDataImage>& pages,
                                           int32_t format)
{
    if (format != 1 && format != 3) throw std::invalid_argument("skeleton format " + std::to_string(format));
    if (pages.empty() || (format == 1 && pages.size() != 1))
        throw std::invalid_argument("skeleton " + name + " needs " + (format == 1 ? "one page" : "a page"));
    GameDataSprite sprite;
    sprite.name = name;
    sprite.kind = 2;
    sprite.width = int32_t(pages[0].width);
    sprite.height = int32_t(pages[0].height);
    for (const GameDataImage& page : pages) {
        // Every picture is packed in a call of its own, so frames and pages stay in the same
        // order. The texture side is 1024 or the picture's longer side if that is greater: 2048 by
        // 512 asks for 2048.
        const uint32_t side = std::max<uint32_t>(1024, std::max(page.width, page.height));
        sprite.frames.push_back(GameData_PackImages(textures, {page}, side, GameDataPageFormat::PNG, false, -1)[0]);
    }
    // The scrambling works in place, so it is done on copies. Each text is scrambled separately
    // from its own first byte.
    std::vector<uint8_t> texts(json.begin(), json.end());
    Skeleton_Scramble(texts.data(), texts.size());
    std::vector<uint8_t> atlasBytes(atlas.begin(), atlas.end());
    Skeleton_Scramble(atlasBytes.data(), atlasBytes.size());
    auto word = [&](uint32_t v) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        sprite.payload.insert(sprite.payload.end(), b, b + 4);
    };
    word(uint32_t(format));
    word(0);
    word(uint32_t(json.size()));
    word(uint32_t(atlas.size()));
    // The header is 28 bytes for format 1, with the single page's size in it, and 20 bytes for
    // format 3, which gives just the number of pages.
    if (format == 1) {
        word(0);
        word(pages[0].width);
        word(pages[0].height);
    } else {
        word(uint32_t(pages.size()));
    }
    // The texts follow the header without padding or a closing zero, so the two lengths in the
    // header are what separates them.
    sprite.payload.insert(sprite.payload.end(), texts.begin(), texts.end());
    sprite.payload.insert(sprite.payload.end(), atlasBytes.begin(), atlasBytes.end());
    if (format == 3)
        for (const GameDataImage& page : pages) {
            word(page.width);
            word(page.height);
            word(0);
        }
    return sprite;
}

// Takes the first non-blank line of the text, and the first one after a blank line, as a page
// name. From "a.png", "size: 1,1", an empty line and "b.png" it returns a.png and b.png.
std::vector<std::string> GameData_AtlasPageNames(const std::string& atlas)
{
    std::vector<std::string> names;
    bool pageNext = true;
    size_t start = 0;
    // The end position itself is allowed, so the loop may see one last empty line; it adds no
    // name. An empty text gives an empty list.
    while (start <= atlas.size()) {
        size_t end = atlas.find('\n', start);
        if (end == std::string::npos) end = atlas.size();
        std::string line = atlas.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) {
            // Several blank lines in a row have the same effect as one.
            pageNext = true;
        } else if (pageNext) {
            names.push_back(line.substr(first));
            pageNext = false;
        }
        start = end + 1;
    }
    return names;
}
