// The background (tileset) table: the game file's images that serve as
// tilesets, each a picture on a texture page with a tile layout (tile size,
// separators, columns, tile count) and, for animated tiles, a frame table.
//
// Tile K of the image lies at column K mod columns and row K div columns;
// its pixels start at (column * (tileWidth + 2 * hsep) + hsep,
// row * (tileHeight + 2 * vsep) + vsep) within the page entry.
//
// The frame table is read in place from the game file image and lives as
// long as the image. Main thread only.
#pragma once
#include <cstdint>

struct TexturePageEntry;

struct CBackground {
    uint32_t width = 0, height = 0;  // the page entry's untrimmed size
    bool transparent = false, smooth = false, preload = false;
    int32_t texture = -1;
    TexturePageEntry* pageEntry = nullptr;  // in the entry table, not owned
    int32_t tileWidth = 0, tileHeight = 0;
    int32_t hsep = 0, vsep = 0;
    uint32_t columns = 0;
    int32_t frameCount = 0;  // frames per tile
    int32_t tileCount = 0;
    int64_t frameLength = 0;  // microseconds
    // tileCount x frameCount little-endian words in the image (maybe
    // unaligned): entry t * frameCount + k is the image tile shown for tile
    // t at step k.
    const uint8_t* frames = nullptr;

    uint32_t GetWidth() const { return width; }
    uint32_t GetHeight() const { return height; }
    // The image tile of tile `index` at animation step `frame`; 0 (nothing
    // drawn) when either lies outside the frame table.
    uint32_t FrameTile(int64_t index, int64_t frame) const;
    // Draws a part of the picture (image pixels) with the quad primitives;
    // the angle in degrees. False without a picture.
    bool DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale,
                     float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                     float alpha) const;
};

// The BGND chunk reader, registered with the game file loader.
void Background_RegisterChunkReader();
// Reads a BGND chunk (checked); false refuses the file.
bool Background_Load(uint8_t* data, uint32_t size, uint8_t* base);
void Background_Clear();
// At exit: frees the names, every background's texture, the backgrounds and
// the table.
void Background_Shutdown();

CBackground* Background_Data(int32_t id);
bool Background_Exists(int32_t id);
// "<undefined>" for an id that names no background.
const char* Background_Name(int32_t id);
int32_t Background_FindByName(const char* name);
int32_t Background_Count();
// Adds a background (tests and the writer's checks); its id.
int32_t Background_Add(const CBackground& background, const char* name);

// Called after every BGND load, so that the rooms can scale their stretched
// legacy backgrounds whichever of BGND and ROOM is read first.
void Background_SetLoadedHook(void (*hook)());
