// Drawing tiles: one tile word of a tileset, the cells of a tilemap, and
// the sprite region of a tile element. Each draws at the current drawing
// depth (Graphics_SetDepth) into the frame's batch.
#pragma once
#include <cstdint>

struct CBackground;
struct CLayerTileElement;
struct CLayerTilemapElement;

// One tile at (x, y), the word already masked: nothing for the empty tile,
// for an index or frame outside the tileset's frame table, or for a tileset
// with no columns or no tile size.
void Draw_Tile(const CBackground* tileset, uint32_t word, int64_t frame, float x, float y);
// The tilemap's cells with its top-left corner at (x, y); only the cells
// that meet the view bounds.
void Draw_Tilemap(const CLayerTilemapElement* e, float x, float y);
// A tile element, offset by its layer's offset; skipped outside the view.
void Draw_TileElement(const CLayerTileElement* e, float xoffset, float yoffset);
// Hands draw_tilemap and draw_tile their drawing (the builtins live with
// the layer builtins).
void Draw_InstallTileHooks();
