// Tile words and tilemaps.
//
// A tile word is 32 bits: the tile index in bits 0-18 (0 is the empty
// tile), mirror in bit 28, flip in bit 29, rotate (a quarter turn
// clockwise on screen) in bit 30; the other bits are kept as they are.
// Stored words are never changed by the masks: drawing and every test
// against a tileset's tile count use word & element mask & global mask.
//
// A tilemap's words are width x height little-endian words, row by row,
// either inside the game file image (never written, never freed) or owned
// by the element.
#pragma once
#include <cstdint>

#include "room/Layer.h"

struct CBackground;

constexpr uint32_t kTileIndexMask = 0x7FFFF;
constexpr uint32_t kTileMirror = 0x10000000;
constexpr uint32_t kTileFlip = 0x20000000;
constexpr uint32_t kTileRotate = 0x40000000;
constexpr uint32_t kTileDefaultMask = 0x7FFFFFFF;
// More cells than this are refused: a tilemap that large is a script's
// fault, not a map.
constexpr int64_t kTilemapMaxCells = 16 * 1024 * 1024;

// The process-wide mask (not saved).
uint32_t& Tilemap_GlobalMask();
// The word as drawing and tile-count tests see it.
inline uint32_t Tilemap_Masked(const CLayerTilemapElement* e, uint32_t word)
{
    return word & e->mask & Tilemap_GlobalMask();
}

// The stored word of a cell inside the grid (the caller checks the cell).
uint32_t Tilemap_Get(const CLayerTilemapElement* e, int32_t cx, int32_t cy);
// Stores a word; the words are made the element's own first when they lie
// in the image.
void Tilemap_Set(CLayerTilemapElement* e, int32_t cx, int32_t cy, uint32_t word);
void Tilemap_Clear(CLayerTilemapElement* e, uint32_t word);

// True when width x height (each below 1 taken as 1) is a size a tilemap
// may have.
bool Tilemap_SizeAllowed(int64_t width, int64_t height);
// A new zeroed array keeping the overlap of the old rows; sizes below 1
// become 1. The old array is freed unless it lies in the image. False, and
// the tilemap unchanged, for a size Tilemap_SizeAllowed refuses.
bool Tilemap_Resize(CLayerTilemapElement* e, int64_t width, int64_t height);

// The cell under a room pixel (the tilemap's left edge is its x plus its
// layer's x offset), in 32-bit float arithmetic, not limited to the grid.
// False when the element is on no layer or the pixel is outside the map.
bool Tilemap_PixelToCell(const CLayerTilemapElement* e, const CBackground* tileset, float px, float py,
                         int32_t* cx, int32_t* cy);

// Advances the animation frame by one step at fps steps per second.
void Tilemap_Animate(CLayerTilemapElement* e, double fps);

