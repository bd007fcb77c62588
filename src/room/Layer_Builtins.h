// What the layer builtins share: the target room, layer and element
// arguments, and the drawing the frame services lend draw_tilemap and
// draw_tile.
#pragma once
#include <cstdint>

#include "script/RValue.h"

class CRoom;
struct CBackground;
struct CLayer;
struct CLayerElement;
struct CLayerTilemapElement;

// The room set by layer_set_target_room when it exists, else the current
// room (null without one).
CRoom* Layer_GetTargetRoom();
int32_t& Layer_TargetRoomIndex();
// A layer argument: a text names the layer (ignoring ASCII case, in depth
// order), any other value is a layer id.
CLayer* Layer_FromArg(CRoom* room, RValue* args, int n);
// The element of argument n of this kind in the target room, or null.
CLayerElement* Layer_ElementArg(CRoom* room, RValue* args, int n, uint32_t kind);

struct LayerDrawHooks {
    void (*drawTilemap)(const CLayerTilemapElement* e, float x, float y) = nullptr;
    void (*drawTile)(const CBackground* tileset, uint32_t word, int64_t frame, float x, float y) = nullptr;
};
LayerDrawHooks& Layer_DrawHooks();
// The depth draw_tilemap and draw_tile draw at when forced (-1e9: not
// forced).
bool& Layer_DrawDepthForced();
float& Layer_ForcedDrawDepth();

// The registrars of the families, called by Layer_RegisterBuiltins in
// table order.
void Layer_RegisterGeneralBuiltins();
void Layer_RegisterDepthBuiltins();
void Tilemap_RegisterBuiltins();
void TileElement_RegisterBuiltins();
