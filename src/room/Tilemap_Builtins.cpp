// The tilemap, tile-word and tileset builtins, and the target room and
// argument lookups every layer builtin shares.
//
// Each builtin writes its default result first, then checks its argument
// count ("<name>() - wrong number of arguments", tilemap_set's with a line
// break). Sizes are taken in 64 bits and refused past kTilemapMaxCells.
#include <algorithm>
#include <cmath>
#include <strings.h>
#include <string>

#include "graphics/Graphics_Frame.h"
#include "host/Console.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/Game_Builtin_Args.h"
#include "room/Layer.h"
#include "room/Layer_Builtins.h"
#include "room/Room.h"
#include "room/Room_Builtins.h"
#include "room/Room_Table.h"
#include "room/Tilemap.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Struct.h"
#include "script/VXObjectBase.h"
#include "sprite/Background_Table.h"
#include "sprite/Texture_PageEntry.h"
#include "sprite/Texture_UVs.h"

namespace {

// Exposes tilemaps, tile words and tilesets to scripts, and holds the target room and forced
// drawing depth as file-wide state that layer_* builtins set. A map call turns its first argument
// into an element through TilemapArg, which searches the room chosen by Layer_GetTargetRoom, then
// reads or changes that element through the Tilemap_ helpers. Drawing goes out through hooks that
// another part must fill in. The tile_* builtins work on plain 32-bit words and touch no map.
// Scripts can call a builtin here only once the registration functions at the end have run.
#define BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)

// A negative value means the running room. Scripts change it through the target room builtins,
// other code through the reference from Layer_TargetRoomIndex. It stays set until it is changed or
// reset, so it affects each later lookup that asks for the target room.
int32_t g_targetRoom = -1;
bool g_depthForced = false;
float g_forcedDepth = 0;

// The downcast is valid because Layer_ElementArg returns an element only when its kind is
// LAYER_ELEMENT_TILEMAP, and null otherwise. Callers must test for null, as an unknown id and the
// id of another kind of element look the same here.
CLayerTilemapElement* TilemapArg(RValue* args, int n)
{
    return static_cast<CLayerTilemapElement*>(Layer_ElementArg(Layer_GetTargetRoom(), args, n, LAYER_ELEMENT_TILEMAP));
}

// Gives the word as an unsigned number, so a stored cell never reads as negative: 0xFFFFFFFF
// becomes 4294967295. That keeps the -1 that tilemap_get returns on failure distinct from every
// real cell. The tile_* builtins use WordResult instead, which is signed.
void ResultWord(RValue& result, uint32_t word) { Builtin_ResultReal(result, double(word)); }

// The forced depth wins over everything and is returned as stored. Otherwise the calling
// instance's depth is clamped to the drawing range, and a self that is not an instance counts as
// depth 0.
float DrawDepth(VXObjectBase* self)
{
    if (g_depthForced) return g_forcedDepth;
    const CInstance* i = Instance_Cast(self);
    return Depth_Clamp(i ? i->depth : 0.0f);
}

// --- Layers' tilemaps.

BUILTIN(F_LayerTilemapGetId)
{
    (void)self;
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 1, "layer_tilemap_get_id")) return;
    const CLayer* layer = Layer_FromArg(Layer_GetTargetRoom(), args, 0);
    if (!layer) {
        DebugConsole.Output("layer_tilemap_get_id() - specified tilemap not found\n");
        return;
    }
    // The layer's tilemap is found by name: the element that carries the layer's own name. A layer
    // with an empty name is not searched and keeps the -1.
    if (!layer->name.empty())
        Builtin_ResultReal(result, Layer_ElementIdByName(layer, layer->name.c_str(), LAYER_ELEMENT_TILEMAP));
}

BUILTIN(F_LayerTilemapExists)
{
    (void)self;
    Builtin_ResultBool(result, false);
    if (!Layer_ArgCount(argc, 2, "layer_tilemap_exists")) return;
    const CLayer* layer = Layer_FromArg(Layer_GetTargetRoom(), args, 0);
    if (!layer) {
        DebugConsole.Output("layer_tilemap_exists() - specified tilemap not found\n");
        return;
    }
    // True only when the element is on this very layer. A tilemap with that id on another layer of
    // the room gives false.
    Builtin_ResultBool(result, Layer_ElementOnLayerIs(layer, VXGI32(args, 1), LAYER_ELEMENT_TILEMAP));
}

BUILTIN(F_LayerTilemapCreate)
{
    (void)self;
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 6, "layer_tilemap_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FromArg(room, args, 0);
    if (!layer) {
        Error_Raise("layer_tilemap_create() - could not find specified layer in current room\n");
        return;
    }
    // A negative size is taken as 0: a tilemap of no cells has no words.
    const int64_t width = std::max<int64_t>(VXGI64(args, 4), 0), height = std::max<int64_t>(VXGI64(args, 5), 0);
    // Must come before the casts to int32_t and the byte count below. Cut to 32 bits, a width of
    // 4294967297 would turn into 1 and pass as a tiny map.
    if (!Tilemap_SizeAllowed(width, height)) {
        Error_Raise("layer_tilemap_create() - a tilemap of %lld by %lld cells is too large", (long long)width,
                    (long long)height);
        return;
    }
    auto* e = static_cast<CLayerTilemapElement*>(CLayerManager::NewElement(LAYER_ELEMENT_TILEMAP));
    e->x = VXGF(args, 1);
    e->y = VXGF(args, 2);
    e->tileset = VXGI32(args, 3);
    e->width = int32_t(width);
    e->height = int32_t(height);
    if (width > 0 && height > 0) {
        // Four bytes a cell, so 20 by 15 cells take 1200 bytes. The trailing () zeroes the buffer,
        // so each cell starts as word 0. The size_t casts come first so that the product is not
        // computed in 32-bit int. The memory comes from new[] and must be freed with delete[];
        // ownsTiles marks it as the element's own.
        e->tiles = new uint8_t[size_t(width) * size_t(height) * 4]();
        e->ownsTiles = true;
    }
    // The last argument is true only when the layer belongs to the running room itself, and false
    // when the target room lookup gave some other room object.
    Builtin_ResultReal(result, CLayerManager::AddElementToLayer(room, layer, e, room == Room_Current()));
}

BUILTIN(F_LayerTilemapDestroy)
{
    (void)self;
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 1, "layer_tilemap_destroy")) return;
    CRoom* room = Layer_GetTargetRoom();
    // The kind is checked before removal, so the id of another kind of element removes nothing and
    // gives no message. The result stays -1 whether or not a tilemap was removed.
    if (CLayerElement* e = Layer_ElementArg(room, args, 0, LAYER_ELEMENT_TILEMAP))
        CLayerManager::RemoveElement(room, e->id, true, true);
}

// --- Fields.

#define TILEMAP_SETTER(fn, name, statement)                   \
    BUILTIN(fn)                                               \
    {                                                         \
        (void)self;                                           \
        Builtin_ResultReal(result, -1);                       \
        if (!Layer_ArgCount(argc, 2, name)) return;           \
        if (CLayerTilemapElement* e = TilemapArg(args, 0)) { statement; } \
    }

// The statement is pasted into the macro body, where e and args are in scope. The tileset index is
// stored without a lookup, so a wrong one shows up only later, when a builtin asks Background_Data
// for it. These setters return -1 on success too.
TILEMAP_SETTER(F_TilemapTileset, "tilemap_tileset", e->tileset = VXGI32(args, 1))
TILEMAP_SETTER(F_TilemapX, "tilemap_x", e->x = VXGF(args, 1))
TILEMAP_SETTER(F_TilemapY, "tilemap_y", e->y = VXGF(args, 1))

#define TILEMAP_GETTER(fn, name, expr)                        \
    BUILTIN(fn)                                               \
    {                                                         \
        (void)self;                                           \
        Builtin_ResultReal(result, -1);                       \
        if (!Layer_ArgCount(argc, 1, name)) return;           \
        if (CLayerTilemapElement* e = TilemapArg(args, 0)) Builtin_ResultReal(result, double(expr)); \
    }

TILEMAP_GETTER(F_TilemapGetTileset, "tilemap_get_tileset", e->tileset)
TILEMAP_GETTER(F_TilemapGetWidth, "tilemap_get_width", e->width)
TILEMAP_GETTER(F_TilemapGetHeight, "tilemap_get_height", e->height)
TILEMAP_GETTER(F_TilemapGetX, "tilemap_get_x", e->x)
TILEMAP_GETTER(F_TilemapGetY, "tilemap_get_y", e->y)

void TileSize(RValue& result, int argc, RValue* args, const char* name, bool width)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 1, name)) return;
    const CLayerTilemapElement* e = TilemapArg(args, 0);
    if (!e) return;
    // The cell size belongs to the tileset, not to the map, so assigning another tileset to the
    // map can change what this returns.
    const CBackground* b = Background_Data(e->tileset);
    if (!b) {
        Error_Raise("%s() - could not find tileset for this map", name);
        return;
    }
    Builtin_ResultReal(result, width ? b->tileWidth : b->tileHeight);
}

BUILTIN(F_TilemapGetTileWidth) { (void)self, TileSize(result, argc, args, "tilemap_get_tile_width", true); }
BUILTIN(F_TilemapGetTileHeight) { (void)self, TileSize(result, argc, args, "tilemap_get_tile_height", false); }

// Changes one side and keeps the other: with a map of 20 by 15, tilemap_set_width to 30 asks
// Tilemap_Resize for 30 by 15. The new size stays in 64 bits until Tilemap_Resize has accepted or
// refused it. The result is -1 either way, so a script learns of a refusal only through the raised
// error.
void SetSize(RValue& result, int argc, RValue* args, const char* name, bool width)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 2, name)) return;
    CLayerTilemapElement* e = TilemapArg(args, 0);
    if (!e) return;
    const int64_t size = VXGI64(args, 1);
    const int64_t w = width ? size : e->width, h = width ? e->height : size;
    if (!Tilemap_Resize(e, w, h))
        Error_Raise("%s() - a tilemap of %lld by %lld cells is too large", name, (long long)w, (long long)h);
}

BUILTIN(F_TilemapSetWidth) { (void)self, SetSize(result, argc, args, "tilemap_set_width", true); }
BUILTIN(F_TilemapSetHeight) { (void)self, SetSize(result, argc, args, "tilemap_set_height", false); }

// --- Cells.

BUILTIN(F_TilemapGet)
{
    (void)self;
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 3, "tilemap_get")) return;
    const CLayerTilemapElement* e = TilemapArg(args, 0);
    if (!e) {
        DebugConsole.Output("tilemap_get() - couldn't find specified tilemap\n");
        return;
    }
    if (!e->tiles) {
        Error_Raise("tilemap_get() - tilemap element corrupted");
        return;
    }
    const int32_t cx = VXGI32(args, 1), cy = VXGI32(args, 2);
    // Valid cells run from 0 to width - 1 and 0 to height - 1. A cell outside gives -1 without a
    // message, so scripts can probe past the edges.
    if (cx < 0 || cy < 0 || cx >= e->width || cy >= e->height) return;
    ResultWord(result, Tilemap_Get(e, cx, cy));
}

BUILTIN(F_TilemapSet)
{
    (void)self;
    Builtin_ResultBool(result, false);
    if (argc != 4) {
        Error_Raise("tilemap_set() - wrong number of arguments\n");
        return;
    }
    CLayerTilemapElement* e = TilemapArg(args, 0);
    if (!e) {
        DebugConsole.Output("tilemap_set() - couldn't find specified tilemap\n");
        return;
    }
    // A map without cells is only noted on the console here, while tilemap_get raises an error for
    // it. The test must stay ahead of Tilemap_Set, which needs a buffer to write to.
    if (!e->tiles) {
        DebugConsole.Output("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
        return;
    }
    const uint32_t word = VXGU32(args, 1);
    const int32_t cx = VXGI32(args, 2), cy = VXGI32(args, 3);
    if (cx < 0 || cy < 0 || cx >= e->width || cy >= e->height) return;
    // Without a tileset there is no tile count to compare with, so the word is stored unchecked.
    // tilemap_set_at_pixel differs: it needs the tileset to find the cell and fails without it.
    if (const CBackground* b = Background_Data(e->tileset)) {
        // The index is judged after masking, but the word handed to Tilemap_Set is the unmasked
        // one. With a tileCount of 16, indices 0 to 15 pass and 16 is refused. Widening to int64_t
        // keeps the comparison signed.
        if (int64_t(Tilemap_Masked(e, word) & kTileIndexMask) >= b->tileCount) {
            DebugConsole.Output("tilemap_set() - tile index outside tile set size\n");
            return;
        }
    }
    Tilemap_Set(e, cx, cy, word);
    Builtin_ResultBool(result, true);
}

// The tilemap, its tileset and the cell under (x, y) for the pixel
// builtins; null after the builtin's message.
CLayerTilemapElement* PixelArgs(RValue* args, int first, const char* name, bool newline, const CBackground** b,
                                int32_t* cx, int32_t* cy, bool* inside)
{
    CLayerTilemapElement* e = TilemapArg(args, 0);
    const char* end = newline ? "\n" : "";
    if (!e) {
        DebugConsole.Output("%s() - couldn't find specified tilemap\n", name);
        return nullptr;
    }
    if (!e->tiles) {
        Error_Raise("%s() - tilemap element corrupted%s", name, end);
        return nullptr;
    }
    *b = Background_Data(e->tileset);
    if (!*b) {
        Error_Raise("%s() - could not find tileset for this map%s", name, end);
        return nullptr;
    }
    *inside = Tilemap_PixelToCell(e, *b, VXGF(args, first), VXGF(args, first + 1), cx, cy);
    // A non-null return means only that the map, its cells and its tileset exist. The pixel may
    // still lie outside, so callers must test inside as well before they use cx and cy.
    return e;
}

BUILTIN(F_TilemapGetAtPixel)
{
    (void)self;
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 3, "tilemap_get_at_pixel")) return;
    const CBackground* b;
    int32_t cx = 0, cy = 0;
    bool inside = false;
    const CLayerTilemapElement* e = PixelArgs(args, 1, "tilemap_get_at_pixel", false, &b, &cx, &cy, &inside);
    if (!e || !inside) return;
    // The clamp keeps the cell within the buffer whatever the pixel conversion yields at an edge:
    // in a map 20 cells wide, a cx of 20 would read column 19. std::clamp needs its low bound not
    // above its high one, so width and height must be at least 1 here.
    ResultWord(result, Tilemap_Get(e, std::clamp(cx, 0, e->width - 1), std::clamp(cy, 0, e->height - 1)));
}

BUILTIN(F_TilemapSetAtPixel)
{
    (void)self;
    Builtin_ResultBool(result, false);
    if (!Layer_ArgCount(argc, 4, "tilemap_set_at_pixel")) return;
    const CBackground* b;
    int32_t cx = 0, cy = 0;
    bool inside = false;
    // The pixel starts at argument 2, because argument 1 is the tile word. The reading builtins
    // have no word and pass 1.
    CLayerTilemapElement* e = PixelArgs(args, 2, "tilemap_set_at_pixel", true, &b, &cx, &cy, &inside);
    if (!e || !inside) return;
    const uint32_t word = VXGU32(args, 1);
    // b needs no null test: PixelArgs returned an element, which it does only after finding the
    // tileset.
    if (int64_t(Tilemap_Masked(e, word) & kTileIndexMask) >= b->tileCount) {
        DebugConsole.Output("tilemap_set_at_pixel() - tile index outside tile set count\n");
        return;
    }
    Tilemap_Set(e, std::clamp(cx, 0, e->width - 1), std::clamp(cy, 0, e->height - 1), word);
    Builtin_ResultBool(result, true);
}

// Shared by the column and row builtins. It needs no cell contents, but PixelArgs still demands a
// map with cells and a tileset, since the tile size decides which cell a pixel falls in. A pixel
// outside the map gives -1.
void CellAtPixel(RValue& result, int argc, RValue* args, const char* name, bool column)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 3, name)) return;
    const CBackground* b;
    int32_t cx = 0, cy = 0;
    bool inside = false;
    if (!PixelArgs(args, 1, name, false, &b, &cx, &cy, &inside) || !inside) return;
    Builtin_ResultReal(result, column ? cx : cy);
}

BUILTIN(F_TilemapGetCellXAtPixel) { (void)self, CellAtPixel(result, argc, args, "tilemap_get_cell_x_at_pixel", true); }
BUILTIN(F_TilemapGetCellYAtPixel) { (void)self, CellAtPixel(result, argc, args, "tilemap_get_cell_y_at_pixel", false); }

BUILTIN(F_TilemapClear)
{
    (void)self;
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 2, "tilemap_clear")) return;
    CLayerTilemapElement* e = TilemapArg(args, 0);
    if (!e) return;
    if (!e->tiles) {
        Error_Raise("tilemap_clear() - tilemap element corrupted");
        return;
    }
    Tilemap_Clear(e, VXGU32(args, 1));
}

// --- Drawing.

BUILTIN(F_DrawTilemap)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 3, "draw_tilemap")) return;
    const CLayerTilemapElement* e = TilemapArg(args, 0);
    if (!e) {
        DebugConsole.Output("draw_tilemap() - couldn't find specified tilemap\n");
        return;
    }
    if (!e->tiles) {
        Error_Raise("draw_tilemap() - tilemap element corrupted");
        return;
    }
    // With no hook set the call quietly draws nothing. Testing this before the depth is touched
    // means there is nothing to restore on this path.
    if (!Layer_DrawHooks().drawTilemap) return;
    // The graphics depth is shared state. It is saved and put back around the hook so that
    // whatever is drawn next does not inherit this tilemap's depth.
    const float saved = Graphics_GetDepth();
    Graphics_SetDepth(DrawDepth(self));
    Layer_DrawHooks().drawTilemap(e, VXGF(args, 1), VXGF(args, 2));
    Graphics_SetDepth(saved);
}

BUILTIN(F_DrawTile)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 5, "draw_tile")) return;
    const CBackground* b = Background_Data(VXGI32(args, 0));
    if (!b) {
        DebugConsole.Output("draw_tile() - couldn't find specified tilemap\n");
        return;
    }
    // The first argument is a tileset, so there is no element whose own mask could apply; only the
    // global mask does. Here the masked word is both checked and drawn.
    const uint32_t word = VXGU32(args, 1) & Tilemap_GlobalMask();
    if (int64_t(word & kTileIndexMask) >= b->tileCount) {
        DebugConsole.Output("draw_tile() - tile index outside tile set count\n");
        return;
    }
    // The frameCount test also guards the remainder below, where a zero count would be a division
    // by zero.
    if (b->frameCount <= 0 || !Layer_DrawHooks().drawTile) return;
    // Wraps any frame number into 0 to frameCount - 1. The C++ remainder keeps the sign of the
    // dividend, hence the correction: with 4 frames, 9 gives 1, while -1 gives -1 first and then
    // 3.
    int64_t frame = VXGI64(args, 2) % b->frameCount;
    if (frame < 0) frame += b->frameCount;
    const float saved = Graphics_GetDepth();
    Graphics_SetDepth(DrawDepth(self));
    Layer_DrawHooks().drawTile(b, word, frame, VXGF(args, 3), VXGF(args, 4));
    Graphics_SetDepth(saved);
}

// --- Masks and the frame.

BUILTIN(F_TilemapSetGlobalMask)
{
    (void)self;
    Builtin_ResultReal(result, -1);
    // Tilemap_GlobalMask returns a reference, so this assignment replaces the mask for all its
    // readers, draw_tile among them. Cells already stored are not rewritten here.
    if (Layer_ArgCount(argc, 1, "tilemap_set_global_mask")) Tilemap_GlobalMask() = VXGU32(args, 0);
}

BUILTIN(F_TilemapGetGlobalMask)
{
    (void)self, (void)args;
    Builtin_ResultReal(result, -1);
    if (Layer_ArgCount(argc, 0, "tilemap_get_global_mask")) ResultWord(result, Tilemap_GlobalMask());
}

BUILTIN(F_TilemapSetMask)
{
    (void)self;
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 2, "tilemap_set_mask")) return;
    if (CLayerTilemapElement* e = TilemapArg(args, 0)) e->mask = VXGU32(args, 1);
    else DebugConsole.Output("tilemap_set_mask() - couldn't find specified tilemap\n");
}

BUILTIN(F_TilemapGetMask)
{
    (void)self;
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 1, "tilemap_get_mask")) return;
    if (const CLayerTilemapElement* e = TilemapArg(args, 0)) ResultWord(result, e->mask);
    else DebugConsole.Output("tilemap_get_mask() - couldn't find specified tilemap\n");
}

BUILTIN(F_TilemapGetFrame)
{
    (void)self;
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 1, "tilemap_get_frame")) return;
    if (const CLayerTilemapElement* e = TilemapArg(args, 0)) Builtin_ResultReal(result, e->frame);
    else DebugConsole.Output("tilemap_get_frame() - couldn't find specified tilemap\n");
}

// --- Tile words: results are the signed 32-bit word as a real.

void WordResult(RValue& result, uint32_t word) { Builtin_ResultReal(result, double(int32_t(word))); }

// Returns a changed copy of the word and leaves all other bits as they were. No map is altered: a
// script has to pass the result to tilemap_set. The switch is on only above 0.5, so 0.5 itself
// clears the bit and 0.6 sets it.
template <uint32_t Bit>
void SetBit(RValue& result, int argc, RValue* args, const char* name)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 2, name)) return;
    const uint32_t word = VXGU32(args, 0);
    WordResult(result, VXGR(args, 1) > 0.5 ? (word | Bit) : (word & ~Bit));
}

// Gives 1 or 0 rather than the masked value, so the result does not depend on where the bit sits
// in the word.
template <uint32_t Bit>
void GetBit(RValue& result, int argc, RValue* args, const char* name)
{
    Builtin_ResultReal(result, -1);
    if (Layer_ArgCount(argc, 1, name)) Builtin_ResultReal(result, (VXGU32(args, 0) & Bit) ? 1 : 0);
}

BUILTIN(F_TileSetEmpty)
{
    (void)self;
    Builtin_ResultReal(result, -1);
    // Only the index bits are cleared; flip, mirror and rotate survive. The word still counts as
    // empty, because tile_get_empty looks at the index bits alone.
    if (Layer_ArgCount(argc, 1, "tile_set_empty")) WordResult(result, VXGU32(args, 0) & ~kTileIndexMask);
}

BUILTIN(F_TileSetIndex)
{
    (void)self;
    Builtin_ResultReal(result, -1);
    if (Layer_ArgCount(argc, 2, "tile_set_index")) WordResult(result, (VXGU32(args, 0) & ~kTileIndexMask) | VXGU32(args, 1));
}

BUILTIN(F_TileSetFlip) { (void)self, SetBit<kTileFlip>(result, argc, args, "tile_set_flip"); }
BUILTIN(F_TileSetMirror) { (void)self, SetBit<kTileMirror>(result, argc, args, "tile_set_mirror"); }
BUILTIN(F_TileSetRotate) { (void)self, SetBit<kTileRotate>(result, argc, args, "tile_set_rotate"); }

BUILTIN(F_TileGetEmpty)
{
    (void)self;
    Builtin_ResultReal(result, -1);
    if (Layer_ArgCount(argc, 1, "tilemap_tile_get_empty")) Builtin_ResultReal(result, (VXGU32(args, 0) & kTileIndexMask) ? 0 : 1);
}

BUILTIN(F_TileGetIndex)
{
    (void)self;
    Builtin_ResultReal(result, -1);
    if (Layer_ArgCount(argc, 1, "tilemap_tile_get_index")) Builtin_ResultReal(result, VXGU32(args, 0) & kTileIndexMask);
}

BUILTIN(F_TileGetFlip) { (void)self, GetBit<kTileFlip>(result, argc, args, "tilemap_tile_get_flip"); }
BUILTIN(F_TileGetMirror) { (void)self, GetBit<kTileMirror>(result, argc, args, "tilemap_tile_get_mirror"); }
BUILTIN(F_TileGetRotate) { (void)self, GetBit<kTileRotate>(result, argc, args, "tilemap_tile_get_rotate"); }

// --- Tilesets.

// Left to the drawing builtins: the least bodies keep their table places.
const CBackground* TilesetForTexture(int argc, RValue* args)
{
    // A call without arguments becomes index -1 and takes the same existence test as any other.
    // When this returns null, both callers leave without writing their result.
    const int32_t index = argc >= 1 ? VXGI32(args, 0) : -1;
    if (!Background_Exists(index)) {
        Error_Raise("Trying to get texture from non-existing background.");
        return nullptr;
    }
    return Background_Data(index);
}

// The tileset's page entry as a handle (never its address); its own
// texture id when it has no entry in the table.
BUILTIN(F_TilesetGetTexture)
{
    (void)self;
    const CBackground* b = TilesetForTexture(argc, args);
    if (!b) return;
    int32_t handle = b->texture;
    // Entries are matched by address, and the loop turns the match into its table position, from
    // which the handle is made. If nothing matches, handle keeps the texture id set above.
    if (b->pageEntry) {
        for (int32_t i = 0; i < TPE_Count(); ++i)
            if (TPE_Get(i) == b->pageEntry) handle = TPE_Handle(i);
    }
    Builtin_ResultReal(result, handle);
}

BUILTIN(F_TilesetGetUVs)
{
    (void)self;
    const CBackground* b = TilesetForTexture(argc, args);
    if (!b) return;
    double uvs[8];
    Texture_EntryUVs(b->pageEntry, uvs);
    // The result may already hold a counted reference, so it is released before being overwritten;
    // the other order would lose it. The array must then get its length before ElementAt is used,
    // as the eight slots are filled in place.
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    if (array && RefArray_SetLength(array, 8))
        for (int32_t i = 0; i < 8; ++i) array->ElementAt(i)->InitReal(uvs[i]);
}

BUILTIN(F_TilesetGetName)
{
    (void)self, (void)argc;
    RValue_SetString(&result, Background_Name(VXGI32(args, 0)));
}

BUILTIN(F_TilesetGetInfo)
{
    (void)self, (void)argc;
    const CBackground* b = Background_Data(VXGI32(args, 0));
    // For an unknown tileset the result is left exactly as it was passed in, with no message.
    if (!b) return;
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    Struct_Create(&result);
    JS_MakePlainObject(&result);
    VXObjectBase* info = RValue_AsObject(&result);
    // This is the number of the texture page, or the tileset's own texture id without a page
    // entry. It is not the handle that tileset_get_texture returns.
    const int32_t texture = b->pageEntry ? b->pageEntry->texturePage : b->texture;
    // Every value is widened to double, as AddReal stores reals. The frame length is divided by
    // 1000 on the way out, so a stored 33333 is reported as 33.333.
    const std::pair<const char*, double> fields[] = {
        {"width", b->width},           {"height", b->height},
        {"texture", texture},          {"tile_width", b->tileWidth},
        {"tile_height", b->tileHeight}, {"tile_horizontal_separator", b->hsep},
        {"tile_vertical_separator", b->vsep}, {"tile_columns", b->columns},
        {"tile_count", b->tileCount},  {"frame_count", b->frameCount},
        {"frame_length_ms", double(b->frameLength) / 1000.0},
    };
    for (const auto& [name, value] : fields) info->AddReal(name, value, 0);
    // The frames go into a struct of their own, keyed by the tile number as text. Tiles that do
    // not animate get no entry, so a script must expect missing keys.
    RValue framesValue = RValue_Undefined();
    Struct_Create(&framesValue);
    JS_MakePlainObject(&framesValue);
    VXObjectBase* frames = RValue_AsObject(&framesValue);
    for (int32_t t = 0; t < b->tileCount; ++t) {
        // Entries up to the first 0; a tile whose entries all name itself
        // does not animate.
        int32_t length = 0;
        // With a frameCount of 4, tile 5 with entries 5, 6, 7, 0 stops at length 3 and yields "5":
        // [5, 6, 7]. Entries 5, 5, 5, 5 reach length 4, but animates stays false and the tile is
        // skipped. A first entry of 0 gives length 0 and is skipped too.
        bool animates = false;
        while (length < b->frameCount && b->FrameTile(t, length) != 0) {
            if (b->FrameTile(t, length) != uint32_t(t)) animates = true;
            ++length;
        }
        if (length == 0 || !animates) continue;
        RValue list = RValue_Undefined();
        RefDynamicArrayOfRValue* array = RValue_InitArray(&list);
        if (RefArray_SetLength(array, length))
            for (int32_t k = 0; k < length; ++k) array->ElementAt(k)->InitReal(double(b->FrameTile(t, k)));
        // The local reference to the list is released only after AddValue has received it. The
        // same order holds for framesValue below, which is attached to info once it has been
        // filled.
        frames->AddValue(std::to_string(t).c_str(), &list, 0);
        RValue_ReleaseRefs(&list);
    }
    info->AddValue("frames", &framesValue, 0);
    RValue_ReleaseRefs(&framesValue);
}

// --- The target room.

BUILTIN(F_LayerSetTargetRoom)
{
    (void)self, (void)result, (void)argc;
    // Any number is stored without a check. An index that names no room is not an error:
    // Layer_GetTargetRoom then falls back to the running room, although layer_get_target_room
    // still reports the stored number.
    g_targetRoom = VXGI32(args, 0);
}

BUILTIN(F_LayerGetTargetRoom)
{
    (void)self, (void)argc, (void)args;
    Builtin_ResultReal(result, g_targetRoom);
}

BUILTIN(F_LayerResetTargetRoom)
{
    (void)self, (void)result, (void)argc, (void)args;
    g_targetRoom = -1;
}

BUILTIN(F_LayerForceDrawDepth)
{
    (void)self, (void)result;
    if (argc != 2) {
        Error_Raise("layer_force_draw_depth() - takes two parameters");
        return;
    }
    // The flag and the depth are always written together. Passing false switches forcing off, yet
    // the depth given with it is kept and layer_get_forced_depth returns it.
    g_depthForced = VXGB(args, 0);
    // A whole depth, clamped to the drawing range.
    g_forcedDepth = Depth_Clamp(float(VXGI32(args, 1)));
}

BUILTIN(F_LayerIsDrawDepthForced)
{
    (void)self, (void)argc, (void)args;
    Builtin_ResultReal(result, g_depthForced ? 1 : 0);
}

BUILTIN(F_LayerGetForcedDepth)
{
    (void)self, (void)argc, (void)args;
    Builtin_ResultReal(result, g_forcedDepth);
}

}  // namespace

// These three accessors hand out references to the state itself, so a write through them acts just
// like the script builtins. Layer_ForcedDrawDepth does not clamp: a caller that writes through it
// must keep the depth in range.
int32_t& Layer_TargetRoomIndex() { return g_targetRoom; }
bool& Layer_DrawDepthForced() { return g_depthForced; }
float& Layer_ForcedDrawDepth() { return g_forcedDepth; }

CRoom* Layer_GetTargetRoom()
{
    // Any room index names the room's definition, the running room's own
    // index too: what is made there shows the next time the room starts.
    if (g_targetRoom >= 0)
        if (CRoom* room = Room_Data(g_targetRoom)) return room;
    return Room_Current();
}

// The kind of the value decides the search: the string "12" is looked up as a layer name, the
// number 12 as an id. A null room gives null, so callers can pass the target room straight in.
CLayer* Layer_FromArg(CRoom* room, RValue* args, int n)
{
    if (!room) return nullptr;
    if (args[n].Kind() == VALUE_STRING) return CLayerManager::GetLayerFromName(room, VXGS(args, n));
    return CLayerManager::GetLayerFromID(room, VXGI32(args, n));
}

// Treats an element of another kind as not found. TilemapArg relies on this for its cast, so the
// kind test must not be loosened.
CLayerElement* Layer_ElementArg(CRoom* room, RValue* args, int n, uint32_t kind)
{
    CLayerElement* e = CLayerManager::GetElementFromID(room, VXGI32(args, n));
    return e && e->kind == kind ? e : nullptr;
}

// The first element with the id settles the answer, whatever its kind. The layer must not be null;
// an empty layer gives false.
bool Layer_ElementOnLayerIs(const CLayer* layer, int32_t id, uint32_t kind)
{
    for (const CLayerElement* e = layer->first; e; e = e->next)
        if (e->id == id) return e->kind == kind;
    return false;
}

// Names are compared without regard to case, and unnamed elements are passed over. The first match
// ends the search even if its kind is wrong: when another kind of element called "Walls" comes
// before a tilemap called "walls", the result is -1.
int32_t Layer_ElementIdByName(const CLayer* layer, const char* name, uint32_t kind)
{
    for (const CLayerElement* e = layer->first; e; e = e->next)
        if (e->name && strcasecmp(e->name, name) == 0) return e->kind == kind ? e->id : -1;
    return -1;
}

// Raises the error itself, so a caller has only to return on false. The count must match exactly;
// extra arguments are refused as well.
bool Layer_ArgCount(int argc, int wanted, const char* name)
{
    if (argc == wanted) return true;
    Error_Raise("%s() - wrong number of arguments", name);
    return false;
}

// One set of hooks for the whole program, created on the first call. The reference is writable,
// which is how the drawing code installs its functions. The draw builtins test a hook before each
// call, so drawing before installation does nothing.
LayerDrawHooks& Layer_DrawHooks()
{
    static LayerDrawHooks hooks;
    return hooks;
}

void Layer_RegisterGeneralBuiltins()
{
    Function_Add("layer_set_target_room", F_LayerSetTargetRoom, 1, 0);
    Function_Add("layer_get_target_room", F_LayerGetTargetRoom, 0, 0);
    Function_Add("layer_reset_target_room", F_LayerResetTargetRoom, 0, 0);
}

void Layer_RegisterDepthBuiltins()
{
    Function_Add("layer_force_draw_depth", F_LayerForceDrawDepth, 2, 0);
    Function_Add("layer_is_draw_depth_forced", F_LayerIsDrawDepthForced, 0, 0);
    Function_Add("layer_get_forced_depth", F_LayerGetForcedDepth, 0, 0);
}

// The number after each function is its argument count and has to agree with the count the builtin
// checks for itself. Builtin indices follow the order of registration, so adding or moving a line
// shifts those after it.
void Tilemap_RegisterBuiltins()
{
    Function_Add("layer_tilemap_get_id", F_LayerTilemapGetId, 1, 0);
    Function_Add("layer_tilemap_exists", F_LayerTilemapExists, 2, 0);
    Function_Add("layer_tilemap_create", F_LayerTilemapCreate, 6, 0);
    Function_Add("layer_tilemap_destroy", F_LayerTilemapDestroy, 1, 0);
    Function_Add("tilemap_tileset", F_TilemapTileset, 2, 0);
    Function_Add("tilemap_x", F_TilemapX, 2, 0);
    Function_Add("tilemap_y", F_TilemapY, 2, 0);
    Function_Add("tilemap_set", F_TilemapSet, 4, 0);
    Function_Add("tilemap_set_at_pixel", F_TilemapSetAtPixel, 4, 0);
    Function_Add("tileset_get_texture", F_TilesetGetTexture, 1, 0);
    Function_Add("tileset_get_uvs", F_TilesetGetUVs, 1, 0);
    Function_Add("tileset_get_name", F_TilesetGetName, 1, 0);
    Function_Add("tileset_get_info", F_TilesetGetInfo, 1, 0);
    Function_Add("tilemap_get_tileset", F_TilemapGetTileset, 1, 0);
    Function_Add("tilemap_get_tile_width", F_TilemapGetTileWidth, 1, 0);
    Function_Add("tilemap_get_tile_height", F_TilemapGetTileHeight, 1, 0);
    Function_Add("tilemap_get_width", F_TilemapGetWidth, 1, 0);
    Function_Add("tilemap_get_height", F_TilemapGetHeight, 1, 0);
    Function_Add("tilemap_set_width", F_TilemapSetWidth, 2, 0);
    Function_Add("tilemap_set_height", F_TilemapSetHeight, 2, 0);
    Function_Add("tilemap_get_x", F_TilemapGetX, 1, 0);
    Function_Add("tilemap_get_y", F_TilemapGetY, 1, 0);
    Function_Add("tilemap_get", F_TilemapGet, 3, 0);
    Function_Add("tilemap_get_at_pixel", F_TilemapGetAtPixel, 3, 0);
    Function_Add("tilemap_get_cell_x_at_pixel", F_TilemapGetCellXAtPixel, 3, 0);
    Function_Add("tilemap_get_cell_y_at_pixel", F_TilemapGetCellYAtPixel, 3, 0);
    Function_Add("tilemap_clear", F_TilemapClear, 2, 0);
    Function_Add("draw_tilemap", F_DrawTilemap, 3, 0);
    Function_Add("draw_tile", F_DrawTile, 5, 0);
    Function_Add("tilemap_set_global_mask", F_TilemapSetGlobalMask, 1, 0);
    Function_Add("tilemap_get_global_mask", F_TilemapGetGlobalMask, 0, 0);
    Function_Add("tilemap_set_mask", F_TilemapSetMask, 2, 0);
    Function_Add("tilemap_get_mask", F_TilemapGetMask, 1, 0);
    Function_Add("tilemap_get_frame", F_TilemapGetFrame, 1, 0);
    Function_Add("tile_set_empty", F_TileSetEmpty, 1, 0);
    Function_Add("tile_set_index", F_TileSetIndex, 2, 0);
    Function_Add("tile_set_flip", F_TileSetFlip, 2, 0);
    Function_Add("tile_set_mirror", F_TileSetMirror, 2, 0);
    Function_Add("tile_set_rotate", F_TileSetRotate, 2, 0);
    Function_Add("tile_get_empty", F_TileGetEmpty, 1, 0);
    Function_Add("tile_get_index", F_TileGetIndex, 1, 0);
    Function_Add("tile_get_flip", F_TileGetFlip, 1, 0);
    Function_Add("tile_get_mirror", F_TileGetMirror, 1, 0);
    Function_Add("tile_get_rotate", F_TileGetRotate, 1, 0);
}
