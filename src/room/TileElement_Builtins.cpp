// The tile-element builtins (layer_tile_*): one region of a sprite's image
// placed on an asset layer of the target room.
#include "host/Console.h"
#include "host/Error.h"
#include "instance/Game_Builtin_Args.h"
#include "room/Layer.h"
#include "room/Layer_Builtins.h"
#include "room/Room.h"
#include "room/Room_Builtins.h"
#include "room/Room_Table.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RefArray.h"

namespace {

// Lets scripts create, change, query and remove tile elements in the target room, which need not
// be the room now running. Each handler first stores a fallback result, then checks its argument
// count and looks up the layer or element, so an early return leaves that fallback for the script.
// Simple properties go through two macros that generate a setter or getter around TileArg;
// handlers that take several values, search a layer or return an array are written out.
// TileElement_RegisterBuiltins binds the script names to the handlers.
#define BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

// Most of the family name themselves in quotation marks in their count
// message.
bool Count(int argc, int wanted, const char* name, bool quoted = true)
{
    // A false return tells the handler to leave before it reads arguments that were not passed.
    if (argc == wanted) return true;
    if (quoted) Error_Raise("\"%s\"() - wrong number of arguments", name);
    else Error_Raise("%s() - wrong number of arguments", name);
    return false;
}

// The cast relies on asking the lookup for LAYER_ELEMENT_TILE, so keep the two in step. The result
// can be null, and callers test it before touching a field.
CLayerTileElement* TileArg(RValue* args, int n)
{
    return static_cast<CLayerTileElement*>(Layer_ElementArg(Layer_GetTargetRoom(), args, n, LAYER_ELEMENT_TILE));
}

BUILTIN(F_LayerTileExists)
{
    Builtin_ResultBool(result, false);
    CRoom* room = Layer_GetTargetRoom();
    // With one argument the id alone decides, looked up across the target room whatever the
    // element's kind. The two-argument form also demands that the element is a tile and sits on
    // the given layer.
    if (argc == 1) {
        Builtin_ResultBool(result, CLayerManager::GetElementFromID(room, VXGI32(args, 0)) != nullptr);
        return;
    }
    if (argc != 2) {
        Error_Raise("layer_tile_exists() - takes one or two parameters");
        return;
    }
    const CLayer* layer = Layer_FromArg(room, args, 0);
    // An unknown layer leaves the false stored at the top.
    if (layer) Builtin_ResultBool(result, Layer_ElementOnLayerIs(layer, VXGI32(args, 1), LAYER_ELEMENT_TILE));
}

BUILTIN(F_LayerTileCreate)
{
    Builtin_ResultReal(result, -1);
    if (!Count(argc, 8, "layer_tile_create", false)) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FromArg(room, args, 0);
    // A missing layer is only reported on the console and the script gets -1; a wrong argument
    // count, by contrast, goes through Error_Raise.
    if (!layer) {
        DebugConsole.Output("layer_tile_create() - could not find specified layer in current room\n");
        return;
    }
    // Scale, blend and alpha are not arguments here, so they keep what NewElement gave them until
    // a setter changes them.
    auto* e = static_cast<CLayerTileElement*>(CLayerManager::NewElement(LAYER_ELEMENT_TILE));
    e->visible = true;
    e->x = VXGF(args, 1);
    e->y = VXGF(args, 2);
    e->spriteIndex = VXGI32(args, 3);
    e->left = VXGI32(args, 4);
    e->top = VXGI32(args, 5);
    e->width = VXGI32(args, 6);
    e->height = VXGI32(args, 7);
    // The element is filled in before it joins the layer. The last argument is true only when the
    // target room is also the current one, since a script may be building a room that is not
    // running.
    Builtin_ResultReal(result, CLayerManager::AddElementToLayer(room, layer, e, room == Room_Current()));
}

BUILTIN(F_LayerTileDestroy)
{
    Builtin_ResultReal(result, -1);
    if (!Count(argc, 1, "layer_tile_destroy", false)) return;
    CRoom* room = Layer_GetTargetRoom();
    // Looking the element up as a tile first means a failed lookup removes nothing. The result is
    // -1 whether or not a tile was removed.
    if (CLayerElement* e = Layer_ElementArg(room, args, 0, LAYER_ELEMENT_TILE))
        CLayerManager::RemoveElement(room, e->id, true, true);
}

// The statement is pasted in as text and uses the names e and args, so renaming either here breaks
// the uses below. It runs only when the tile was found, and the script receives -1 in both cases.
#define TILE_SETTER(fn, name, statement)                                  \
    BUILTIN(fn)                                                           \
    {                                                                     \
        Builtin_ResultReal(result, -1);                                   \
        if (!Count(argc, 2, name)) return;                                \
        if (CLayerTileElement* e = TileArg(args, 0)) { statement; }       \
    }

// Values are stored as the argument helpers convert them, with no clamping here: an alpha of 2
// stays 2.
TILE_SETTER(F_LayerTileChange, "layer_tile_change", e->spriteIndex = VXGI32(args, 1))
TILE_SETTER(F_LayerTileXScale, "layer_tile_xscale", e->xscale = VXGF(args, 1))
TILE_SETTER(F_LayerTileYScale, "layer_tile_yscale", e->yscale = VXGF(args, 1))
TILE_SETTER(F_LayerTileBlend, "layer_tile_blend", e->blend = VXGU32(args, 1))
TILE_SETTER(F_LayerTileAlpha, "layer_tile_alpha", e->alpha = VXGF(args, 1))
TILE_SETTER(F_LayerTileX, "layer_tile_x", e->x = VXGF(args, 1))
TILE_SETTER(F_LayerTileY, "layer_tile_y", e->y = VXGF(args, 1))
// NaN is not 0: the tile shows.
TILE_SETTER(F_LayerTileVisible, "layer_tile_visible", e->visible = VXGR(args, 1) != 0)

BUILTIN(F_LayerTileRegion)
{
    Builtin_ResultReal(result, -1);
    if (!Count(argc, 5, "layer_tile_region", false)) return;
    // Argument order is left, top, width, height, the same order in which layer_tile_get_region
    // returns them.
    if (CLayerTileElement* e = TileArg(args, 0)) {
        e->left = VXGI32(args, 1);
        e->top = VXGI32(args, 2);
        e->width = VXGI32(args, 3);
        e->height = VXGI32(args, 4);
    }
}

// expr also names e; the conditional evaluates it only for a found tile, so a null e is never
// dereferenced. A wrong argument count leaves -1, while an unknown tile gives the missing value.
#define TILE_GETTER(fn, name, missing, expr)                               \
    BUILTIN(fn)                                                            \
    {                                                                      \
        Builtin_ResultReal(result, -1);                                    \
        if (!Count(argc, 1, name)) return;                                 \
        const CLayerTileElement* e = TileArg(args, 0);                     \
        Builtin_ResultReal(result, e ? double(expr) : double(missing));    \
    }

// The missing value differs by property: an unknown tile reads as sprite -1, scale 1, and 0 for
// the rest.
TILE_GETTER(F_LayerTileGetSprite, "layer_tile_get_sprite", -1, e->spriteIndex)
TILE_GETTER(F_LayerTileGetXScale, "layer_tile_get_xscale", 1, e->xscale)
TILE_GETTER(F_LayerTileGetYScale, "layer_tile_get_yscale", 1, e->yscale)
TILE_GETTER(F_LayerTileGetBlend, "layer_tile_get_blend", 0, e->blend)
TILE_GETTER(F_LayerTileGetAlpha, "layer_tile_get_alpha", 0, e->alpha)
TILE_GETTER(F_LayerTileGetX, "layer_tile_get_x", 0, e->x)
TILE_GETTER(F_LayerTileGetY, "layer_tile_get_y", 0, e->y)
TILE_GETTER(F_LayerTileGetVisible, "layer_tile_get_visible", 0, e->visible ? 1 : 0)

BUILTIN(F_LayerTileGetRegion)
{
    Builtin_ResultReal(result, -1);
    if (!Count(argc, 1, "layer_tile_get_region", false)) return;
    const CLayerTileElement* e = TileArg(args, 0);
    // An unknown tile yields the number -1 instead of an array, which a script can tell apart
    // before indexing.
    if (!e) return;
    // The result already holds the fallback, so it is released and reset before being turned into
    // an array.
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    // The elements exist only once the length is set; if that fails, the result stays the array
    // made above, not -1.
    if (!RefArray_SetLength(array, 4)) return;
    const int32_t values[4] = {e->left, e->top, e->width, e->height};
    for (int i = 0; i < 4; ++i) array->ElementAt(i)->InitReal(values[i]);
}

}  // namespace

// The counts given here repeat those the handlers check, so change both together.
// layer_tile_exists is the exception: it is entered with 2, but its handler takes one or two.
void TileElement_RegisterBuiltins()
{
    Function_Add("layer_tile_exists", F_LayerTileExists, 2, 0);
    Function_Add("layer_tile_create", F_LayerTileCreate, 8, 0);
    Function_Add("layer_tile_destroy", F_LayerTileDestroy, 1, 0);
    Function_Add("layer_tile_change", F_LayerTileChange, 2, 0);
    Function_Add("layer_tile_xscale", F_LayerTileXScale, 2, 0);
    Function_Add("layer_tile_yscale", F_LayerTileYScale, 2, 0);
    Function_Add("layer_tile_blend", F_LayerTileBlend, 2, 0);
    Function_Add("layer_tile_alpha", F_LayerTileAlpha, 2, 0);
    Function_Add("layer_tile_x", F_LayerTileX, 2, 0);
    Function_Add("layer_tile_y", F_LayerTileY, 2, 0);
    Function_Add("layer_tile_region", F_LayerTileRegion, 5, 0);
    Function_Add("layer_tile_visible", F_LayerTileVisible, 2, 0);
    Function_Add("layer_tile_get_sprite", F_LayerTileGetSprite, 1, 0);
    Function_Add("layer_tile_get_xscale", F_LayerTileGetXScale, 1, 0);
    Function_Add("layer_tile_get_yscale", F_LayerTileGetYScale, 1, 0);
    Function_Add("layer_tile_get_blend", F_LayerTileGetBlend, 1, 0);
    Function_Add("layer_tile_get_alpha", F_LayerTileGetAlpha, 1, 0);
    Function_Add("layer_tile_get_x", F_LayerTileGetX, 1, 0);
    Function_Add("layer_tile_get_y", F_LayerTileGetY, 1, 0);
    Function_Add("layer_tile_get_region", F_LayerTileGetRegion, 1, 0);
    Function_Add("layer_tile_get_visible", F_LayerTileGetVisible, 1, 0);
}
