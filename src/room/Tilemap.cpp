// Tile words and tilemaps: the cell store, resize, pixel-to-cell arithmetic
// and the animation step.
#include "room/Tilemap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/GameFile_Image.h"
#include "room/Layer.h"
#include "sprite/Background_Table.h"

namespace {

// Keeps a tilemap's grid of 4-byte words, and turns room pixels into cells and time into animation
// frames. Words may lie in the game file image, so Tilemap_Set and Tilemap_Clear call OwnTiles,
// which copies the grid once before the first write; Tilemap_Resize always moves to a fresh array.
// The tiles pointer, ownsTiles, width and height must change together, because offsets and sizes
// are computed from them.
void OwnTiles(CLayerTilemapElement* e)
{
    if (e->ownsTiles || !e->tiles) return;
    const size_t bytes = size_t(e->width) * size_t(e->height) * 4;
    auto* copy = new uint8_t[bytes];
    std::memcpy(copy, e->tiles, bytes);
    // The old pointer is dropped without a delete because it belongs to the image.
    e->tiles = copy;
    e->ownsTiles = true;
}

}  // namespace

uint32_t& Tilemap_GlobalMask()
{
    static uint32_t mask = kTileDefaultMask;
    return mask;
}

uint32_t Tilemap_Get(const CLayerTilemapElement* e, int32_t cx, int32_t cy)
{
    // In a map 10 wide, cell (3, 2) is word 23, at byte 92.
    return Image_U32(e->tiles + 4 * (size_t(cy) * size_t(e->width) + size_t(cx)));
}

void Tilemap_Set(CLayerTilemapElement* e, int32_t cx, int32_t cy, uint32_t word)
{
    // Must come before the address is computed, as it may replace e->tiles.
    OwnTiles(e);
    std::memcpy(e->tiles + 4 * (size_t(cy) * size_t(e->width) + size_t(cx)), &word, 4);
}

void Tilemap_Clear(CLayerTilemapElement* e, uint32_t word)
{
    if (!e->tiles) return;
    OwnTiles(e);
    const size_t cells = size_t(e->width) * size_t(e->height);
    for (size_t i = 0; i < cells; ++i) std::memcpy(e->tiles + 4 * i, &word, 4);
}

bool Tilemap_SizeAllowed(int64_t width, int64_t height)
{
    width = std::max<int64_t>(width, 1);
    height = std::max<int64_t>(height, 1);
    // Bounding each side first keeps the product from overflowing. 4096 x 4096 is exactly the
    // limit and passes.
    if (width > kTilemapMaxCells || height > kTilemapMaxCells) return false;
    return width * height <= kTilemapMaxCells;
}

bool Tilemap_Resize(CLayerTilemapElement* e, int64_t width, int64_t height)
{
    if (width == e->width && height == e->height) return true;
    if (!Tilemap_SizeAllowed(width, height)) return false;
    const int32_t w = int32_t(std::max<int64_t>(width, 1)), h = int32_t(std::max<int64_t>(height, 1));
    // The trailing () zeroes the array, so cells beyond the old map are empty tiles.
    auto* tiles = new uint8_t[size_t(w) * size_t(h) * 4]();
    if (e->tiles) {
        const int32_t rows = std::min(h, e->height), columns = std::min(w, e->width);
        // Rows are copied singly because their byte offsets shift with the width: from 10 to 8
        // columns, row 1 moves from byte 40 to 32.
        for (int32_t y = 0; y < rows; ++y)
            std::memcpy(tiles + 4 * size_t(y) * size_t(w), e->tiles + 4 * size_t(y) * size_t(e->width),
                        size_t(columns) * 4);
    }
    if (e->ownsTiles) delete[] e->tiles;
    e->tiles = tiles;
    e->ownsTiles = true;
    e->width = w;
    e->height = h;
    return true;
}

bool Tilemap_PixelToCell(const CLayerTilemapElement* e, const CBackground* tileset, float px, float py,
                         int32_t* cx, int32_t* cy)
{
    if (!e->layer || !tileset || tileset->tileWidth <= 0 || tileset->tileHeight <= 0) return false;
    const float left = e->x + e->layer->xoffset, top = e->y + e->layer->yoffset;
    const float dx = px - left, dy = py - top;
    const float tw = float(tileset->tileWidth), th = float(tileset->tileHeight);
    // Written as a negated test so that NaN is refused too. The right and bottom edges are
    // outside.
    if (!(dx >= 0.0f && dx < tw * float(e->width) && dy >= 0.0f && dy < th * float(e->height))) return false;
    // dx and dy are not negative here: truncation is the floor.
    *cx = int32_t((1.0f / tw) * dx);
    *cy = int32_t((1.0f / th) * dy);
    return true;
}

void Tilemap_Animate(CLayerTilemapElement* e, double fps)
{
    const CBackground* tileset = Background_Data(e->tileset);
    // Zero values here would divide by zero or make fmod return NaN.
    if (!tileset || fps == 0 || tileset->frameLength <= 0 || tileset->frameCount <= 0) return;
    // A frameLength of 100000 at 60 fps gives 10 / 60, about 0.167 frames a step; the fraction is
    // kept in e->frame.
    const double step = (1000000.0 / double(tileset->frameLength)) / fps;
    e->frame = float(std::fmod(double(e->frame) + step, double(tileset->frameCount)));
}
