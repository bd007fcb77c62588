// Texture pages and their chunks (GameData_Textures.h).
#include "GameData_Textures.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "GameData_Builder.h"
#include "GameData_Chunks.h"
#include "GameData_Output.h"
#include "GameData_Qoif.h"

namespace {

// Packs source images onto shared texture pages, encodes those pages and writes the four chunks
// that describe them. GameData_PackImages appends pages, entries and group membership to
// GameDataTextures, and the chunk writers later read them from the builder. TPAG_Write stores
// where each entry's record landed in entryOffsets, so it has to run before EMBI_Write, which
// turns entry indices into those offsets. Page pixels go out last, after the TXTR records whose
// offset words are patched to point at them. Sizes and positions pass through a range check that
// throws instead of wrapping at 16 bits.
int16_t Short(int64_t v)
{
    if (v < INT16_MIN || v > INT16_MAX) throw std::invalid_argument("a texture-page field does not fit 16 bits");
    return int16_t(v);
}

// Takes 4 + 4n bytes for n values, the size TGIN_Write assumes when it computes list offsets ahead
// of writing.
void WriteList(DataOutput& out, const std::vector<int32_t>& list)
{
    out.U32(uint32_t(list.size()));
    for (int32_t v : list) out.I32(v);
}

struct Placed {
    size_t image;
    uint32_t x, y, w, h;          // on the page
    uint32_t left, top;           // trimmed offset inside the image
};

}  // namespace

// The fonts and tilesets lists stay empty here; a caller that needs them fills them in afterwards.
GameDataTextureGroup GameData_TextureGroup(std::string name, std::string directory, std::string extension,
                                           int32_t loadKind, std::vector<int32_t> textures,
                                           std::vector<int32_t> sprites)
{
    GameDataTextureGroup group;
    group.name = std::move(name);
    group.directory = std::move(directory);
    group.extension = std::move(extension);
    group.loadKind = loadKind;
    group.textures = std::move(textures);
    group.sprites = std::move(sprites);
    return group;
}

// Calls libpng twice: with a null buffer it only reports the size needed, then the same call fills
// a buffer of that size. The row stride of 0 means the rows are tightly packed.
std::vector<uint8_t> GameData_WritePNG(const uint8_t* rgba, uint32_t width, uint32_t height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr))
        throw std::runtime_error("PNG encoding failed");
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba, 0, nullptr))
        throw std::runtime_error("PNG encoding failed");
    // The second call stores the byte count it really wrote in size, so the buffer is cut to that.
    out.resize(size);
    return out;
}

// The error pointer must not be null, as both failure paths write through it. If the header cannot
// be read the result is untouched; if the pixels fail, its size and buffer have already changed.
// The image's name and keepWidth are left as they were.
bool GameData_ReadPNGFile(const std::string& path, GameDataImage* result, std::string* error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        *error = path + ": " + image.message;
        return false;
    }
    // Asks libpng to convert whatever the file holds to 8-bit RGBA. It must be set before
    // PNG_IMAGE_SIZE, which computes the buffer size from this format.
    image.format = PNG_FORMAT_RGBA;
    result->width = image.width;
    result->height = image.height;
    result->rgba.resize(size_t(PNG_IMAGE_SIZE(image)));
    if (!png_image_finish_read(&image, nullptr, result->rgba.data(), 0, nullptr)) {
        *error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

std::vector<uint8_t> GameData_EncodePage(const uint8_t* rgba, uint32_t width, uint32_t height,
                                         GameDataPageFormat format)
{
    switch (format) {
    case GameDataPageFormat::PNG: return GameData_WritePNG(rgba, width, height);
    case GameDataPageFormat::QOIF: return QOIF_Encode(rgba, width, height);
    case GameDataPageFormat::QOIFPacked: return QOIF_Pack(QOIF_Encode(rgba, width, height));
    case GameDataPageFormat::Raw: {
        // A 16-byte header of tag, width, height and a zero word, little-endian, followed by the
        // bare pixels. A width of 256 is stored as the bytes 0, 1, 0, 0.
        std::vector<uint8_t> out = {'R', 'A', 'W', ' '};
        for (uint32_t v : {width, height, 0u})
            for (int b = 0; b < 4; ++b) out.push_back(uint8_t(v >> (8 * b)));
        out.insert(out.end(), rgba, rgba + size_t(width) * height * 4);
        return out;
    }
    }
    // Reached only by a value outside the enum. TXTR_Write gives a page with empty bytes a zero
    // length and a zero offset.
    return {};
}

// Works in three passes: find the kept rectangle of each image, place the rectangles on shelves,
// then draw and encode each page. The pixel and page-size checks sit in the first pass, so they
// throw before anything is added to textures.
std::vector<int32_t> GameData_PackImages(GameDataTextures& textures, const std::vector<GameDataImage>& images,
                                         uint32_t pageSize, GameDataPageFormat format, bool trim, int32_t group)
{
    // The part of each image that is kept.
    std::vector<Placed> parts(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const GameDataImage& image = images[i];
        if (image.width == 0 || image.height == 0 || image.rgba.size() < size_t(image.width) * image.height * 4)
            throw std::invalid_argument("image " + image.name + " has no pixels");
        // The bounds are inclusive, hence the + 1 when they become a width and height.
        uint32_t left = 0, top = 0, right = image.width - 1, bottom = image.height - 1;
        if (trim) {
            // Starts with inverted bounds so that the first visible pixel sets all four. If none
            // is found, left stays greater than right, which is how a clear image is recognised.
            left = image.width, top = image.height, right = 0, bottom = 0;
            for (uint32_t y = 0; y < image.height; ++y)
                for (uint32_t x = 0; x < image.width; ++x)
                    if (image.rgba[(size_t(y) * image.width + x) * 4 + 3] != 0) {
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y);
                    }
            if (left > right) left = right = top = bottom = 0;  // all transparent: one pixel
            // Widens the kept columns after trimming but leaves the rows alone. A clear
            // 8-pixel-wide glyph with keepWidth 5 first shrinks to one pixel, then gets right = 4,
            // so it is stored 5 wide and 1 high.
            if (image.keepWidth > 0) left = 0, right = std::max(right, std::min(image.keepWidth, image.width) - 1);
        }
        parts[i] = Placed{i, 0, 0, right - left + 1, bottom - top + 1, left, top};
        if (parts[i].w > pageSize || parts[i].h > pageSize)
            throw std::invalid_argument("image " + image.name + " is larger than a texture page");
    }
    // Shelves, tallest first; a one-pixel gap keeps filtering from bleeding.
    std::vector<size_t> order(parts.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indices, not parts, so parts stays parallel to images. The stable sort keeps equal
    // heights in input order, which makes the layout repeatable.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return parts[a].h > parts[b].h; });
    std::vector<std::vector<size_t>> pages;
    std::vector<uint32_t> pageHeights;
    uint32_t x = 0, y = 0, shelf = 0;
    for (size_t index : order) {
        Placed& p = parts[index];
        // Starts a new shelf when the row is full. With a page size of 64, a second 32-pixel image
        // would begin at x = 33 and end at 65, so it moves down to the next shelf.
        if (pages.empty() || x + p.w > pageSize) {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        // Only the first image of a shelf can overflow the page height, because those after it are
        // no taller.
        if (pages.empty() || y + p.h > pageSize) {
            pages.emplace_back();
            pageHeights.push_back(0);
            x = y = shelf = 0;
        }
        p.x = x, p.y = y;
        pages.back().push_back(index);
        pageHeights.back() = std::max(pageHeights.back(), y + p.h);
        x += p.w + 1;
        shelf = std::max(shelf, p.h + 1);
    }
    std::vector<int32_t> entryOf(images.size(), -1);
    const int32_t firstPage = int32_t(textures.pages.size());
    for (size_t pageIndex = 0; pageIndex < pages.size(); ++pageIndex) {
        // Pages are cropped to what they hold, so pageSize is a limit and not the final size.
        uint32_t width = 1;
        for (size_t index : pages[pageIndex]) width = std::max(width, parts[index].x + parts[index].w);
        const uint32_t height = std::max(pageHeights[pageIndex], 1u);
        std::vector<uint8_t> rgba(size_t(width) * height * 4, 0);
        const int32_t page = firstPage + int32_t(pageIndex);
        for (size_t index : pages[pageIndex]) {
            const Placed& p = parts[index];
            const GameDataImage& image = images[index];
            for (uint32_t row = 0; row < p.h; ++row)
                std::memcpy(&rgba[(size_t(p.y + row) * width + p.x) * 4],
                            &image.rgba[(size_t(p.top + row) * image.width + p.left) * 4], size_t(p.w) * 4);
            // The source fields locate the part on the page, the target fields put it back inside
            // the untrimmed image. A 32 x 32 image visible from (4, 6) to (19, 25) gets target 4,
            // 6, 16, 20 and original size 32, 32.
            GameDataPageEntry entry;
            entry.sourceX = Short(p.x), entry.sourceY = Short(p.y);
            entry.sourceWidth = Short(p.w), entry.sourceHeight = Short(p.h);
            entry.targetX = Short(p.left), entry.targetY = Short(p.top);
            entry.targetWidth = Short(p.w), entry.targetHeight = Short(p.h);
            entry.originalWidth = Short(image.width), entry.originalHeight = Short(image.height);
            entry.page = page;
            // Entries are appended in packing order, tallest first, so callers must use the
            // returned table and not assume consecutive indices.
            entryOf[index] = int32_t(textures.entries.size());
            textures.entries.push_back(entry);
        }
        GameDataTexturePage stored;
        stored.image = GameData_EncodePage(rgba.data(), width, height, format);
        stored.width = int32_t(width);
        stored.height = int32_t(height);
        // An index past the end of groups throws from at(). The page number is read before the
        // push, so a group's first page is number 0.
        if (group >= 0) {
            GameDataTextureGroup& g = textures.groups.at(size_t(group));
            stored.groupPageNumber = int32_t(g.textures.size());
            g.textures.push_back(page);
            // Group "ui" in directory "tex" with extension ".png" names its second page
            // "tex/ui_1.png". The encoded bytes stay in stored.image, though TXTR_Write leaves
            // them out of the chunk.
            if (g.loadKind == 1)
                stored.externalFile = (g.directory.empty() ? "" : g.directory + "/") + g.name + "_" +
                                      std::to_string(stored.groupPageNumber) + g.extension;
        }
        textures.pages.push_back(std::move(stored));
    }
    return entryOf;
}

// Resets entryOffsets on entry, so a repeated write does not keep stale positions. The builder is
// const; the field can be filled because it is mutable.
void TPAG_Write(const GameDataBuilder& game, DataOutput& out)
{
    const GameDataTextures& t = game.textures;
    t.entryOffsets.assign(t.entries.size(), 0);
    out.RecordList(uint32_t(t.entries.size()), [&](uint32_t i) {
        const GameDataPageEntry& e = t.entries[i];
        t.entryOffsets[i] = out.Position();
        const int16_t fields[11] = {e.sourceX, e.sourceY, e.sourceWidth, e.sourceHeight, e.targetX, e.targetY,
                                    e.targetWidth, e.targetHeight, e.originalWidth, e.originalHeight, Short(e.page)};
        for (int16_t f : fields) {
            // Low byte first; eleven fields make a 22-byte record without padding.
            out.U8(uint8_t(f));
            out.U8(uint8_t(uint16_t(f) >> 8));
        }
    });
}

void TGIN_Write(const GameDataBuilder& game, DataOutput& out)
{
    out.U32(1);
    const auto& groups = game.textures.groups;
    out.RecordList(uint32_t(groups.size()), [&](uint32_t i) {
        const GameDataTextureGroup& g = groups[i];
        const uint32_t start = out.Position();
        out.StringRef(g.name);
        out.OptionalStringRef(g.directory);
        out.OptionalStringRef(g.extension);
        out.I32(g.loadKind);
        const std::vector<int32_t>* lists[4] = {&g.textures, &g.sprites, &g.fonts, &g.tilesets};
        // The lists start after eight words: three text references, the load kind and four
        // offsets. With two textures the first list takes 12 bytes, so the sprite list is at start
        // + 44. Adding a field to the record means changing the 32.
        uint32_t at = start + 32;
        for (const auto* list : lists) {
            out.U32(at);
            at += 4 + 4 * uint32_t(list->size());
        }
        for (const auto* list : lists) WriteList(out, *list);
    });
}

void TXTR_Write(const GameDataBuilder& game, DataOutput& out)
{
    const auto& pages = game.textures.pages;
    std::vector<uint32_t> dataFields(pages.size(), 0);
    out.RecordList(uint32_t(pages.size()), [&](uint32_t i) {
        const GameDataTexturePage& p = pages[i];
        const bool inside = p.externalFile.empty() && !p.image.empty();
        out.U32(p.flags);
        out.U32(p.option);
        out.U32(inside ? uint32_t(p.image.size()) : 0);
        // The cast to uint16_t keeps the upper half of the word zero.
        out.U32(uint16_t(Short(p.width)));
        out.U32(uint16_t(Short(p.height)));
        out.I32(p.groupPageNumber);
        // Remembers where the offset word lies, since the image's position is unknown until all
        // records are written.
        dataFields[i] = out.Position();
        out.U32(0);
    });
    for (size_t i = 0; i < pages.size(); ++i) {
        // External and empty pages keep the 0 written as their offset.
        if (!pages[i].externalFile.empty() || pages[i].image.empty()) continue;
        while (out.Position() % 4) out.U8(0);
        out.Patch32(dataFields[i], out.Position());
        out.Bytes(pages[i].image);
    }
}

void EMBI_Write(const GameDataBuilder& game, DataOutput& out)
{
    const GameDataTextures& t = game.textures;
    out.U32(1);
    out.U32(uint32_t(t.embedded.size()));
    for (const GameDataEmbeddedImage& image : t.embedded) {
        out.StringRef(image.name);
        // If TPAG_Write has not run, entryOffsets is empty and at() throws instead of writing a
        // wrong offset.
        out.U32(image.entry >= 0 ? t.entryOffsets.at(size_t(image.entry)) : 0);
    }
}
