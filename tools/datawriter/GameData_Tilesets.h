// The writer's tilesets (chunk BGND, after TPAG: each names the page entry
// of its picture). Record: name, transparent, smooth, preload, entry
// offset, tile layout version, then (version 2) tile width, tile height,
// horizontal and vertical separators, columns, frames per tile, tile
// count, an unused word, the frame length (64-bit microseconds) and the
// frame table (tile count x frames per tile words).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "GameData_Textures.h"

struct GameDataTileset {
    std::string name;
    int32_t entry = -1;  // page entry index; -1 none
    bool transparent = false, smooth = false, preload = true;
    uint32_t layoutVersion = 2;
    int32_t tileWidth = 16, tileHeight = 16;
    int32_t hsep = 0, vsep = 0;
    int32_t columns = 1;
    int32_t framesPerTile = 1;
    int32_t tileCount = 1;
    int64_t frameLength = 0;  // microseconds
    // tileCount x framesPerTile entries; short: filled with each tile's own
    // index.
    std::vector<uint32_t> frames;
};

// An animated tile: the image tiles it shows in turn.
struct GameDataTileAnimation {
    int32_t tile = 0;
    std::vector<uint32_t> frames;
};

// A tileset from an image of tiles laid out in rows without gaps: each tile
// is put on the page with `separator` pixels around it (copies of its edge
// pixels, so that filtering never reads a neighbour). Tile 0 is the image's
// first tile, as the file has it (tile index 0 draws nothing).
GameDataTileset GameData_MakeTileset(GameDataTextures& textures, const std::string& name,
                                     const GameDataImage& image, int32_t tileWidth, int32_t tileHeight,
                                     int32_t separator, const std::vector<GameDataTileAnimation>& animations,
                                     int64_t frameLength, uint32_t pageSize, GameDataPageFormat format,
                                     int32_t group);
