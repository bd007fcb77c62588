// Drawing tiles, tilemaps and tile elements.
#include "draw/Draw_Tilemap.h"

#include <algorithm>
#include <utility>
#include <cmath>

#include "draw/GR_Draw.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Frame.h"
#include "room/Layer.h"
#include "room/Layer_Builtins.h"
#include "room/Tilemap.h"
#include "sprite/Background_Table.h"
#include "sprite/GR_Texture.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Texture_PageEntry.h"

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

struct TileVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
constexpr int32_t kTileVertexFormat = 24;
// The batch holds 16384 vertices: runs of whole tiles of six.
constexpr int32_t kTilesPerRun = 16384 / 6;

// Where a tileset's tiles lie in texture units: a cell's step, a tile's
// size and the first tile's corner. False for a trimmed page entry (or no
// texture), which takes the part-drawing path.
struct TileUVs {
    D3DTexture* texture = nullptr;
    float cellU = 0, cellV = 0, tileU = 0, tileV = 0, originU = 0, originV = 0;
};

bool TilesetUVs(const CBackground* b, TileUVs* out)
{
    float scaleX = 1, scaleY = 1, pageX = 0, pageY = 0;
    int32_t textureId = b->texture;
    if (b->pageEntry) {
        const TexturePageEntry* e = b->pageEntry;
        if (e->targetX != 0 || e->targetY != 0 || e->targetWidth != e->originalWidth ||
            e->targetHeight != e->originalHeight || e->originalWidth <= 0 || e->originalHeight <= 0)
            return false;
        textureId = e->texturePage;
        scaleX = float(e->sourceWidth) / float(e->originalWidth);
        scaleY = float(e->sourceHeight) / float(e->originalHeight);
        pageX = float(e->sourceX);
        pageY = float(e->sourceY);
    }
    D3DTexture* t = GR_Texture_GetGPUTexture(textureId);
    if (!t || t->width <= 0 || t->height <= 0) return false;
    const float W = float(t->width), H = float(t->height);
    out->texture = t;
    out->cellU = float(2 * b->hsep + b->tileWidth) * scaleX / W;
    out->cellV = float(2 * b->vsep + b->tileHeight) * scaleY / H;
    out->tileU = float(b->tileWidth) * scaleX / W;
    out->tileV = float(b->tileHeight) * scaleY / H;
    out->originU = (pageX + float(b->hsep) * scaleX) / W;
    out->originV = (pageY + float(b->vsep) * scaleY) / H;
    return true;
}

// The two triangles of one cell: (top-left, top-right, bottom-left) and
// (bottom-left, top-right, bottom-right). Mirror swaps the u's, flip the
// v's, and rotate turns the picture a quarter turn clockwise.
void PutTile(TileVertex* v, const TileUVs& uv, const CBackground* b, uint32_t word, uint32_t tile, float x, float y,
             float w, float h, float z, uint32_t c)
{
    const uint32_t column = tile % b->columns, row = tile / b->columns;
    float lu = float(column) * uv.cellU + uv.originU, tv = float(row) * uv.cellV + uv.originV;
    float ru = lu + uv.tileU, bv = tv + uv.tileV;
    if (word & kTileMirror) std::swap(lu, ru);
    if (word & kTileFlip) std::swap(tv, bv);
    float corner[4][2] = {{lu, tv}, {ru, tv}, {ru, bv}, {lu, bv}};  // TL, TR, BR, BL
    if (word & kTileRotate) {
        const float turned[4][2] = {{lu, bv}, {lu, tv}, {ru, tv}, {ru, bv}};
        std::copy(&turned[0][0], &turned[0][0] + 8, &corner[0][0]);
    }
    const TileVertex tl{corner[0][0], corner[0][1], c, x, y, z}, tr{corner[1][0], corner[1][1], c, x + w, y, z},
        br{corner[2][0], corner[2][1], c, x + w, y + h, z}, bl{corner[3][0], corner[3][1], c, x, y + h, z};
    v[0] = tl, v[1] = tr, v[2] = bl, v[3] = bl, v[4] = tr, v[5] = br;
}

// One tile through the tileset's part drawing: the path of trimmed page
// entries, whose cells cannot be addressed in texture units. The part
// drawing reads a page entry's offsets as page pixels, so on an entry
// packed at another scale the tile's rectangle is given in page pixels
// (measured from the trimmed area's corner) and drawn at the inverse
// scale, which brings it back to one cell.
void DrawTilePart(const CBackground* b, uint32_t word, uint32_t tile, float x, float y, uint32_t colour,
                  float alpha)
{
    float left, top;
    if (!TileSource(b, tile, &left, &top)) return;
    float w = float(b->tileWidth), h = float(b->tileHeight);
    float scaleX = 1, scaleY = 1;
    if (const TexturePageEntry* e = b->pageEntry) {
        if (e->targetWidth > 0 && e->sourceWidth > 0) scaleX = float(e->sourceWidth) / float(e->targetWidth);
        if (e->targetHeight > 0 && e->sourceHeight > 0) scaleY = float(e->sourceHeight) / float(e->targetHeight);
    }
    const float mirror = (word & kTileMirror) ? -1.0f : 1.0f;
    const float flip = (word & kTileFlip) ? -1.0f : 1.0f;
    const bool rotate = (word & kTileRotate) != 0;
    // The quad turns about its origin; place the origin so that the turned,
    // mirrored and flipped tile covers the cell exactly. A quarter turn
    // clockwise on screen takes (px, py) to (-py, px).
    const float px[4] = {0, w * mirror, w * mirror, 0}, py[4] = {0, 0, h * flip, h * flip};
    float minX = 0, minY = 0;
    for (int i = 0; i < 4; ++i) {
        const float cx = rotate ? -py[i] : px[i], cy = rotate ? px[i] : py[i];
        if (i == 0 || cx < minX) minX = cx;
        if (i == 0 || cy < minY) minY = cy;
    }
    if (const TexturePageEntry* e = b->pageEntry; e && (scaleX != 1 || scaleY != 1)) {
        left = float(e->targetX) + (left - float(e->targetX)) * scaleX;
        top = float(e->targetY) + (top - float(e->targetY)) * scaleY;
        w *= scaleX;
        h *= scaleY;
    }
    b->DrawGeneral(left, top, w, h, x - minX, y - minY, mirror / scaleX, flip / scaleY, rotate ? -90.0f : 0.0f,
                   colour, colour, colour, colour, alpha);
}

}  // namespace

void Draw_Tile(const CBackground* b, uint32_t word, int64_t frame, float x, float y)
{
    const uint32_t index = word & kTileIndexMask;
    if (!b || index == 0 || b->tileWidth <= 0 || b->tileHeight <= 0 || b->columns == 0) return;
    const uint32_t tile = b->FrameTile(index, frame);
    if (tile == 0) return;
    // A tile takes the draw colour: with its alpha byte as the vertex colour
    // where the tileset's cells lie in texture units, else as colour and
    // alpha of the part drawing.
    TileUVs uv;
    if (!TilesetUVs(b, &uv)) {
        DrawTilePart(b, word, tile, x, y, GR_Draw_GetColour() & 0xFFFFFFu, float(GR_Draw_GetAlpha()) / 255.0f);
        return;
    }
    auto* v = static_cast<TileVertex*>(Graphics_AllocVerts(kPrimTriangleList, uv.texture, kTileVertexFormat, 6));
    if (!v) return;
    PutTile(v, uv, b, word, tile, x, y, float(b->tileWidth), float(b->tileHeight), Graphics_GetDepth(),
            GR_Draw_GetColour());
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
    TileUVs uv;
    if (b->columns == 0 || !TilesetUVs(b, &uv)) {
        for (int32_t cy = y0; cy < y1; ++cy)
            for (int32_t cx = x0; cx < x1; ++cx) {
                const uint32_t word = Tilemap_Masked(e, Tilemap_Get(e, cx, cy));
                const uint32_t index = word & kTileIndexMask;
                const uint32_t tile = index ? b->FrameTile(index, frame) : 0;
                if (tile != 0) DrawTilePart(b, word, tile, x + float(cx) * tw, y + float(cy) * th, 0xFFFFFFu, 1.0f);
            }
        return;
    }
    // The cells the view's edges cut go in a draw of their own after the
    // rest: a driver clips a draw whose vertices leave the view on a slower
    // path, often for a whole slice of the draw, which would otherwise take
    // in the cells wholly inside too. The bounds reach under a pixel past
    // the view, so the two outer cells on each side hold every cut one.
    // Cells never overlap: their order does not change the picture.
    const int32_t ix0 = std::min(x0 + 2, x1), ix1 = std::max(x1 - 2, ix0);
    const int32_t iy0 = std::min(y0 + 2, y1), iy1 = std::max(y1 - 2, iy0);
    struct Span {
        int32_t x0, x1, y0, y1;
    };
    const Span inside{ix0, ix1, iy0, iy1};
    const Span edges[4] = {{x0, x1, y0, iy0}, {x0, x1, iy1, y1}, {x0, ix0, iy0, iy1}, {ix1, x1, iy0, iy1}};
    // Vertices are reserved in runs sized by the cells still to visit; the
    // part of a run that empty cells left unused goes back to the batch.
    const float z = Graphics_GetDepth();
    int64_t left = int64_t(x1 - x0) * int64_t(y1 - y0);
    TileVertex* run = nullptr;
    int32_t room = 0;
    auto emit = [&](const Span& span) {
        for (int32_t cy = span.y0; cy < span.y1; ++cy)
            for (int32_t cx = span.x0; cx < span.x1; ++cx, --left) {
                const uint32_t word = Tilemap_Masked(e, Tilemap_Get(e, cx, cy));
                const uint32_t index = word & kTileIndexMask;
                const uint32_t tile = index ? b->FrameTile(index, frame) : 0;
                if (tile == 0) continue;
                if (room == 0) {
                    const int32_t tiles = int32_t(std::min<int64_t>(left, kTilesPerRun));
                    run = static_cast<TileVertex*>(
                        Graphics_AllocVerts(kPrimTriangleList, uv.texture, kTileVertexFormat, tiles * 6));
                    if (!run) return false;
                    room = tiles;
                }
                PutTile(run, uv, b, word, tile, x + float(cx) * tw, y + float(cy) * th, tw, th, z, 0xFFFFFFFFu);
                run += 6;
                --room;
            }
        return true;
    };
    if (!emit(inside)) return;
    if (run) {
        if (room > 0) Graphics_UnallocVerts(room * 6);
        room = 0;
        Graphics_Flush();
    }
    for (const Span& span : edges)
        if (!emit(span)) return;
    if (room > 0) Graphics_UnallocVerts(room * 6);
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
    sprite->DrawPart(0, float(e->left), float(e->top), float(e->width), float(e->height), x, y, e->xscale,
                     e->yscale, e->blend & 0xFFFFFF, e->alpha);
}

void Draw_InstallTileHooks()
{
    LayerDrawHooks& hooks = Layer_DrawHooks();
    hooks.drawTilemap = Draw_Tilemap;
    hooks.drawTile = Draw_Tile;
}
