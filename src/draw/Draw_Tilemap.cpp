// Drawing tiles, tilemaps and tile elements.
#include "draw/Draw_Tilemap.h"

#include <algorithm>
#include <cmath>

#include "graphics/Graphics_Frame.h"
#include "room/Layer.h"
#include "room/Layer_Builtins.h"
#include "room/Tilemap.h"
#include "sprite/Background_Table.h"
#include "sprite/Sprite_Table.h"

namespace {

// The tile's rectangle in the tileset image.
bool TileSource(const CBackground* b, uint32_t tile, float* left, float* top)
{
    if (b->columns == 0) return false;
    const uint32_t column = tile % b->columns, row = tile / b->columns;
    *left = float(int64_t(column) * (b->tileWidth + 2 * b->hsep) + b->hsep);
    *top = float(int64_t(row) * (b->tileHeight + 2 * b->vsep) + b->vsep);
    return true;
}

}  // namespace

void Draw_Tile(const CBackground* b, uint32_t word, int64_t frame, float x, float y)
{
    const uint32_t index = word & kTileIndexMask;
    if (!b || index == 0 || b->tileWidth <= 0 || b->tileHeight <= 0) return;
    const uint32_t tile = b->FrameTile(index, frame);
    if (tile == 0) return;
    float left, top;
    if (!TileSource(b, tile, &left, &top)) return;
    const float w = float(b->tileWidth), h = float(b->tileHeight);
    const float xscale = (word & kTileMirror) ? -1.0f : 1.0f;
    const float yscale = (word & kTileFlip) ? -1.0f : 1.0f;
    const bool rotate = (word & kTileRotate) != 0;
    // The quad turns about its origin; place the origin so that the turned,
    // mirrored and flipped tile covers the cell exactly. A quarter turn
    // clockwise on screen takes (px, py) to (-py, px).
    const float px[4] = {0, w * xscale, w * xscale, 0}, py[4] = {0, 0, h * yscale, h * yscale};
    float minX = 0, minY = 0;
    for (int i = 0; i < 4; ++i) {
        const float cx = rotate ? -py[i] : px[i], cy = rotate ? px[i] : py[i];
        if (i == 0 || cx < minX) minX = cx;
        if (i == 0 || cy < minY) minY = cy;
    }
    b->DrawGeneral(left, top, w, h, x - minX, y - minY, xscale, yscale, rotate ? -90.0f : 0.0f, 0xFFFFFF, 0xFFFFFF,
                   0xFFFFFF, 0xFFFFFF, 1.0f);
}

void Draw_Tilemap(const CLayerTilemapElement* e, float x, float y)
{
    const CBackground* b = Background_Data(e->tileset);
    if (!b || !e->tiles || b->tileWidth <= 0 || b->tileHeight <= 0) return;
    const float tw = float(b->tileWidth), th = float(b->tileHeight);
    float bounds[4];
    Graphics_GetViewBounds(bounds);
    auto range = [](float low, float high, float origin, float size, int32_t count, int32_t* first,
                    int32_t* last) {
        const double a = std::floor((double(low) - origin) / size), z = std::ceil((double(high) - origin) / size);
        *first = int32_t(std::clamp<double>(a, 0, count));
        *last = int32_t(std::clamp<double>(z, 0, count));
    };
    int32_t x0 = 0, x1 = e->width, y0 = 0, y1 = e->height;
    if (bounds[2] > bounds[0] && bounds[3] > bounds[1]) {
        range(bounds[0], bounds[2], x, tw, e->width, &x0, &x1);
        range(bounds[1], bounds[3], y, th, e->height, &y0, &y1);
    }
    const int64_t frame = int64_t(e->frame);
    for (int32_t cy = y0; cy < y1; ++cy)
        for (int32_t cx = x0; cx < x1; ++cx) {
            const uint32_t word = Tilemap_Masked(e, Tilemap_Get(e, cx, cy));
            if (word & kTileIndexMask) Draw_Tile(b, word, frame, x + float(cx) * tw, y + float(cy) * th);
        }
}

void Draw_TileElement(const CLayerTileElement* e, float xoffset, float yoffset)
{
    if (!e->visible) return;
    const CSprite* sprite = Sprite_Data(e->spriteIndex);
    if (!sprite) return;
    const float x = e->x + xoffset, y = e->y + yoffset;
    const float w = float(e->width) * e->xscale, h = float(e->height) * e->yscale;
    float bounds[4];
    Graphics_GetViewBounds(bounds);
    if (bounds[2] > bounds[0] && bounds[3] > bounds[1]) {
        const float l = std::min(x, x + w), r = std::max(x, x + w), t = std::min(y, y + h), b = std::max(y, y + h);
        if (r < bounds[0] || l > bounds[2] || b < bounds[1] || t > bounds[3]) return;
    }
    const uint32_t c = e->blend & 0xFFFFFF;
    sprite->DrawGeneral(0, float(e->left), float(e->top), float(e->width), float(e->height), x, y, e->xscale,
                        e->yscale, 0, c, c, c, c, e->alpha);
}

void Draw_InstallTileHooks()
{
    LayerDrawHooks& hooks = Layer_DrawHooks();
    hooks.drawTilemap = Draw_Tilemap;
    hooks.drawTile = Draw_Tile;
}
