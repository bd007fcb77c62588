// The writer's tilesets (GameData_Tilesets.h).
#include "GameData_Tilesets.h"

#include <algorithm>
#include <stdexcept>

#include "GameData_Builder.h"
#include "GameData_Chunks.h"
#include "GameData_Output.h"

// Builds a tileset by copying each tile of a gapless image into a larger cell with a repeated
// border, packing the result as one page entry and filling a frame table; BGND_Write then stores
// tilesets as records. The table holds framesPerTile values for each tile in turn, in both
// functions. BGND_Write needs the entry offsets that TPAG_Write collects, so TPAG has to be
// written first.
GameDataTileset GameData_MakeTileset(GameDataTextures& textures, const std::string& name,
                                     const GameDataImage& image, int32_t tileWidth, int32_t tileHeight,
                                     int32_t separator, const std::vector<GameDataTileAnimation>& animations,
                                     int64_t frameLength, uint32_t pageSize, GameDataPageFormat format,
                                     int32_t group)
{
    if (tileWidth <= 0 || tileHeight <= 0 || separator < 0)
        throw std::invalid_argument("tileset " + name + ": bad tile size or separator");
    // Integer division drops partial tiles at the right and bottom: a 70-pixel width with 16-pixel
    // tiles gives 4 columns.
    const int32_t columns = int32_t(image.width) / tileWidth, rows = int32_t(image.height) / tileHeight;
    if (columns <= 0 || rows <= 0) throw std::invalid_argument("tileset " + name + ": image smaller than a tile");
    const int32_t cellW = tileWidth + 2 * separator, cellH = tileHeight + 2 * separator;
    GameDataImage laid;
    laid.name = name;
    laid.width = uint32_t(columns * cellW);
    laid.height = uint32_t(rows * cellH);
    laid.rgba.assign(size_t(laid.width) * laid.height * 4, 0);
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t column = 0; column < columns; ++column)
            for (int32_t y = 0; y < cellH; ++y)
                for (int32_t x = 0; x < cellW; ++x) {
                    // Clamping repeats the tile's edge pixels into the border. With a 16-pixel
                    // tile and separator 2, x = 0 reads tile column 0 and x = 19 reads column 15.
                    const int32_t sx = column * tileWidth + std::clamp(x - separator, 0, tileWidth - 1);
                    const int32_t sy = row * tileHeight + std::clamp(y - separator, 0, tileHeight - 1);
                    const size_t from = (size_t(sy) * image.width + size_t(sx)) * 4;
                    const size_t to = (size_t(row * cellH + y) * laid.width + size_t(column * cellW + x)) * 4;
                    std::copy_n(&image.rgba[from], 4, &laid.rgba[to]);
                }
    GameDataTileset t;
    t.name = name;
    // Trimming must stay off, because cut borders would shift the cell grid. A laid-out image
    // larger than pageSize throws here.
    t.entry = GameData_PackImages(textures, {laid}, pageSize, format, false, group)[0];
    t.tileWidth = tileWidth, t.tileHeight = tileHeight;
    t.hsep = t.vsep = separator;
    t.columns = columns;
    t.tileCount = columns * rows;
    t.frameLength = frameLength;
    // Starts from the default of 1, so a tileset without animations still has one frame per tile.
    for (const GameDataTileAnimation& a : animations)
        t.framesPerTile = std::max(t.framesPerTile, int32_t(a.frames.size()));
    t.frames.resize(size_t(t.tileCount) * size_t(t.framesPerTile));
    // Every tile first shows itself in all frames; the animations then overwrite their own rows.
    for (int32_t i = 0; i < t.tileCount; ++i)
        for (int32_t k = 0; k < t.framesPerTile; ++k) t.frames[size_t(i * t.framesPerTile + k)] = uint32_t(i);
    for (const GameDataTileAnimation& a : animations) {
        if (a.tile < 0 || a.tile >= t.tileCount || a.frames.empty())
            throw std::invalid_argument("tileset " + name + ": an animation names no tile");
        // A shorter animation repeats to fill the row: frames {3, 4} in a table of 3 frames per
        // tile become 3, 4, 3. If two animations name the same tile, the later one wins.
        for (int32_t k = 0; k < t.framesPerTile; ++k)
            t.frames[size_t(a.tile * t.framesPerTile + k)] = a.frames[size_t(k) % a.frames.size()];
    }
    return t;
}

void BGND_Write(const GameDataBuilder& game, DataOutput& out)
{
    const GameDataTextures& textures = game.textures;
    out.RecordList(uint32_t(game.tilesets.size()), [&](uint32_t i) {
        const GameDataTileset& t = game.tilesets[i];
        out.StringRef(t.name);
        out.U32(t.transparent), out.U32(t.smooth), out.U32(t.preload);
        // No entry is written as offset 0, while an index beyond the collected offsets throws.
        if (t.entry < 0) out.U32(0);
        else if (size_t(t.entry) < textures.entryOffsets.size()) out.U32(textures.entryOffsets[size_t(t.entry)]);
        else throw std::invalid_argument("tileset " + t.name + " names a missing entry");
        out.U32(t.layoutVersion);
        // Leaves only this record's callback; the remaining tilesets are still written.
        if (t.layoutVersion < 2) return;
        for (int32_t v : {t.tileWidth, t.tileHeight, t.hsep, t.vsep, t.columns, t.framesPerTile, t.tileCount, 0})
            out.I32(v);
        out.U64(uint64_t(t.frameLength));
        // Negative counts become 0, so the loop is skipped and its division never sees a zero
        // framesPerTile.
        const size_t n = size_t(std::max(t.tileCount, 0)) * size_t(std::max(t.framesPerTile, 0));
        // Missing table values fall back to the tile's own index: with 2 frames per tile, k = 5
        // belongs to tile 2.
        for (size_t k = 0; k < n; ++k) out.U32(k < t.frames.size() ? t.frames[k] : uint32_t(k / size_t(t.framesPerTile)));
    });
}
