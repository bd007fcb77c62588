// The background-element (layer_background_*) and sprite-element
// (layer_sprite_*) builtins of the target room.
//
// Setters and getters act only on an element of their own kind; any other
// id leaves the default result without a word. Getters write -1 before the
// count check and their missing-element default after it. Destroying takes
// any element with the id, whatever its kind.
#include <algorithm>
#include <cmath>

#include "host/Error.h"
#include "instance/Game_Builtin_Args.h"
#include "room/Layer.h"
#include "room/Layer_Builtins.h"
#include "room/Room.h"
#include "room/Room_Builtins.h"
#include "room/Room_Table.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "sprite/Sprite_Table.h"

namespace {

// The two object pointers stay unnamed because no builtin in this unit reads them. Each body fills
// result before its first early return.
#define BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

// Layer_ElementArg hands back only an element of the background kind, which makes the static_cast
// valid. The settings live in a separate LayerBackground, so null stands both for no such element
// and for an element without one, and callers need a single test.
LayerBackground* BackgroundArg(RValue* args, int n)
{
    auto* e = static_cast<CLayerBackgroundElement*>(
        Layer_ElementArg(Layer_GetTargetRoom(), args, n, LAYER_ELEMENT_BACKGROUND));
    return e ? e->background : nullptr;
}

// A sprite element holds its fields itself, so the element is returned directly. The kind passed
// here must match the cast, or the fields would be read through the wrong type.
CLayerSpriteElement* SpriteArg(RValue* args, int n)
{
    return static_cast<CLayerSpriteElement*>(Layer_ElementArg(Layer_GetTargetRoom(), args, n, LAYER_ELEMENT_SPRITE));
}

// The first element of the layer with the id is of the kind (a missing
// layer: no).
void ExistsOnLayer(RValue& result, int argc, RValue* args, const char* name, uint32_t kind)
{
    Builtin_ResultReal(result, 0);
    if (!Layer_ArgCount(argc, 2, name)) return;
    const CLayer* layer = Layer_FromArg(Layer_GetTargetRoom(), args, 0);
    // The id is read once the layer is known. An element of another kind gives 0 too, so
    // layer_sprite_exists on a background's id says no.
    if (layer) Builtin_ResultReal(result, Layer_ElementOnLayerIs(layer, VXGI32(args, 1), kind) ? 1 : 0);
}

// Shared by both destroy builtins, which differ only in the name a wrong count is reported under.
// The result is -1 whether or not an element was found.
void DestroyAny(RValue& result, int argc, RValue* args, const char* name)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 1, name)) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayerManager::RemoveElement(room, VXGI32(args, 0), true, false);
}

// --- Backgrounds.

BUILTIN(F_LayerBackgroundGetId)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 1, "layer_background_get_id")) return;
    const CLayer* layer = Layer_FromArg(Layer_GetTargetRoom(), args, 0);
    // No element name is passed: the layer's own name is looked up among its elements, so a layer
    // called "Sky" finds a background element called "Sky". A layer without a name is skipped and
    // keeps -1.
    if (layer && !layer->name.empty())
        Builtin_ResultReal(result, Layer_ElementIdByName(layer, layer->name.c_str(), LAYER_ELEMENT_BACKGROUND));
}

BUILTIN(F_LayerBackgroundExists)
{
    ExistsOnLayer(result, argc, args, "layer_background_exists", LAYER_ELEMENT_BACKGROUND);
}

BUILTIN(F_LayerBackgroundCreate)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 2, "layer_background_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FromArg(room, args, 0);
    // The layer is checked before anything is allocated, so the error path has no element or
    // background to give back. Unlike the setters, which ignore a missing target, creation raises
    // an error.
    if (!layer) {
        Error_Raise("layer_background_create() - could not find specified layer in current room");
        return;
    }
    auto* e = static_cast<CLayerBackgroundElement*>(CLayerManager::NewElement(LAYER_ELEMENT_BACKGROUND));
    // The background is allocated on its own and handed to the element. It is filled before the
    // element goes on the layer, so nothing finds the element there with a null or half-set
    // background.
    auto* b = new LayerBackground;
    b->spriteIndex = VXGI32(args, 1);
    // This is also what layer_background_blend stores for -1, as its cast to uint32_t turns -1
    // into 0xFFFFFFFF.
    b->blend = 0xFFFFFFFF;
    b->imageSpeed = 1;
    e->background = b;
    // The return value of AddElementToLayer becomes the script's element id. The last argument
    // tells whether the target room is the running one, because layer_set_target_room can point
    // creation at another room.
    Builtin_ResultReal(result, CLayerManager::AddElementToLayer(room, layer, e, room == Room_Current()));
}

BUILTIN(F_LayerBackgroundDestroy) { DestroyAny(result, argc, args, "layer_background_destroy"); }

// In the statement, b is the background of argument 0 and the new value is argument 1. A comma
// outside parentheses would be taken as a further macro argument. The result is -1 even when the
// value was stored.
#define BACKGROUND_SETTER(fn, name, statement)                   \
    BUILTIN(fn)                                                  \
    {                                                            \
        Builtin_ResultReal(result, -1);                          \
        if (!Layer_ArgCount(argc, 2, name)) return;              \
        if (LayerBackground* b = BackgroundArg(args, 0)) { statement; } \
    }

// The conversion to double lets one macro serve flags, integers and floats. For
// layer_background_get_xscale a wrong count gives -1, a missing element gives 1, and otherwise the
// stored scale is returned.
#define BACKGROUND_GETTER(fn, name, fallback, expr)              \
    BUILTIN(fn)                                                  \
    {                                                            \
        Builtin_ResultReal(result, -1);                          \
        if (!Layer_ArgCount(argc, 1, name)) return;              \
        Builtin_ResultReal(result, fallback);                    \
        if (const LayerBackground* b = BackgroundArg(args, 0))   \
            Builtin_ResultReal(result, double(expr));            \
    }

// These store the argument as converted, except layer_background_index, which wraps it over the
// frame count of the background's present sprite: with 4 frames, 5.5 is kept as 1.5.
// layer_background_sprite doesn't touch the stored index, so a script that changes both has to set
// the sprite first for the wrap to use the new frame count.
BACKGROUND_SETTER(F_LayerBackgroundVisible, "layer_background_visible", b->visible = VXGB(args, 1))
BACKGROUND_SETTER(F_LayerBackgroundHtiled, "layer_background_htiled", b->tileH = VXGB(args, 1))
BACKGROUND_SETTER(F_LayerBackgroundVtiled, "layer_background_vtiled", b->tileV = VXGB(args, 1))
BACKGROUND_SETTER(F_LayerBackgroundXscale, "layer_background_xscale", b->xscale = VXGF(args, 1))
BACKGROUND_SETTER(F_LayerBackgroundYscale, "layer_background_yscale", b->yscale = VXGF(args, 1))
BACKGROUND_SETTER(F_LayerBackgroundStretch, "layer_background_stretch", b->stretch = VXGB(args, 1))
BACKGROUND_SETTER(F_LayerBackgroundBlend, "layer_background_blend", b->blend = uint32_t(VXGI32(args, 1)))
BACKGROUND_SETTER(F_LayerBackgroundAlpha, "layer_background_alpha", b->alpha = VXGF(args, 1))
BACKGROUND_SETTER(F_LayerBackgroundIndex, "layer_background_index",
                  b->imageIndex = WrapFloat(VXGF(args, 1), float(Sprite_GetAnimFrameCount(b->spriteIndex))))
BACKGROUND_SETTER(F_LayerBackgroundSpeed, "layer_background_speed", b->imageSpeed = VXGF(args, 1))
BACKGROUND_SETTER(F_LayerBackgroundSprite, "layer_background_sprite", b->spriteIndex = VXGI32(args, 1))

BACKGROUND_GETTER(F_LayerBackgroundGetVisible, "layer_background_get_visible", 1, b->visible ? 1 : 0)
BACKGROUND_GETTER(F_LayerBackgroundGetSprite, "layer_background_get_sprite", -1, b->spriteIndex)
BACKGROUND_GETTER(F_LayerBackgroundGetHtiled, "layer_background_get_htiled", 0, b->tileH ? 1 : 0)
BACKGROUND_GETTER(F_LayerBackgroundGetVtiled, "layer_background_get_vtiled", 0, b->tileV ? 1 : 0)
BACKGROUND_GETTER(F_LayerBackgroundGetXscale, "layer_background_get_xscale", 1, b->xscale)
BACKGROUND_GETTER(F_LayerBackgroundGetYscale, "layer_background_get_yscale", 1, b->yscale)
BACKGROUND_GETTER(F_LayerBackgroundGetStretch, "layer_background_get_stretch", 0, b->stretch ? 1 : 0)
BACKGROUND_GETTER(F_LayerBackgroundGetBlend, "layer_background_get_blend", 0, b->blend)
BACKGROUND_GETTER(F_LayerBackgroundGetAlpha, "layer_background_get_alpha", 0, b->alpha)
BACKGROUND_GETTER(F_LayerBackgroundGetIndex, "layer_background_get_index", -1, b->imageIndex)
BACKGROUND_GETTER(F_LayerBackgroundGetSpeed, "layer_background_get_speed", 0, b->imageSpeed)

// --- Sprites.

BUILTIN(F_LayerSpriteGetId)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 2, "layer_sprite_get_id")) return;
    const CLayer* layer = Layer_FromArg(Layer_GetTargetRoom(), args, 0);
    const char* name = VXGS(args, 1);
    // The element name comes from argument 1 here, not from the layer as for backgrounds. A null
    // text or a missing layer leaves -1.
    if (layer && name) Builtin_ResultReal(result, Layer_ElementIdByName(layer, name, LAYER_ELEMENT_SPRITE));
}

BUILTIN(F_LayerSpriteExists) { ExistsOnLayer(result, argc, args, "layer_sprite_exists", LAYER_ELEMENT_SPRITE); }

BUILTIN(F_LayerSpriteCreate)
{
    Builtin_ResultReal(result, -1);
    if (!Layer_ArgCount(argc, 4, "layer_sprite_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FromArg(room, args, 0);
    if (!layer) {
        Error_Raise("layer_sprite_create() - could not find specified layer in current room\n");
        return;
    }
    auto* e = static_cast<CLayerSpriteElement*>(CLayerManager::NewElement(LAYER_ELEMENT_SPRITE));
    // The script's order is layer, x, y, sprite, so the sprite index is argument 3. Fields not set
    // here keep what NewElement gives them.
    e->spriteIndex = VXGI32(args, 3);
    e->x = VXGF(args, 1);
    e->y = VXGF(args, 2);
    Builtin_ResultReal(result, CLayerManager::AddElementToLayer(room, layer, e, room == Room_Current()));
}

BUILTIN(F_LayerSpriteDestroy) { DestroyAny(result, argc, args, "layer_sprite_destroy"); }

// With a frame sequence the index wraps over its keyframes and moves the
// sequence head to the same place inside the keyframe; without one it is
// stored as given.
void SpriteIndex(CLayerSpriteElement* e, float v)
{
    const LayerSequenceHooks& hooks = Layer_SequenceHooks();
    // The key count is asked for only when the hook is set and the sprite has data; otherwise n is
    // 0 and the index is stored without wrapping.
    const int32_t n = hooks.spriteFrameKeyCount && Sprite_Data(e->spriteIndex)
                          ? hooks.spriteFrameKeyCount(e->spriteIndex)
                          : 0;
    if (n > 0 && hooks.spriteFrameKey) {
        // With 4 keyframes an index of 5.5 wraps to 1.5: whole is 1 and the fraction 0.5. If
        // keyframe 1 starts at 10 and lasts 8, the head goes to 10 + 0.5 * 8 = 14.
        v = WrapFloat(v, float(n));
        const float whole = std::floor(v);
        float key = 0, length = 0;
        // Should float rounding bring the wrapped value up to n itself, the cap keeps the keyframe
        // number at n - 1, the last one there is. key and length start at 0, so a hook that writes
        // neither puts the head at 0.
        hooks.spriteFrameKey(e->spriteIndex, std::min(int32_t(whole), n - 1), &key, &length);
        e->headPosition = key + (v - whole) * length;
    }
    e->imageIndex = v;
}

BUILTIN(F_LayerSpriteIndex)
{
    // The answer is 0 whatever happens, where the setters built by the macro below answer -1.
    Builtin_ResultReal(result, 0);
    if (!Layer_ArgCount(argc, 2, "layer_sprite_index")) return;
    if (CLayerSpriteElement* e = SpriteArg(args, 0)) SpriteIndex(e, VXGF(args, 1));
}

// The statement works on the element itself, named e, and -1 stays the result after a successful
// store. A new setter also needs its line in Layer_RegisterSpriteBuiltins.
#define SPRITE_SETTER(fn, name, statement)                      \
    BUILTIN(fn)                                                 \
    {                                                           \
        Builtin_ResultReal(result, -1);                         \
        if (!Layer_ArgCount(argc, 2, name)) return;             \
        if (CLayerSpriteElement* e = SpriteArg(args, 0)) { statement; } \
    }

// The fallback is what a script sees for a missing element, so it differs by field: 1 for the
// scales, -1 for the sprite and the index, 0 for the rest.
#define SPRITE_GETTER(fn, name, fallback, expr)                 \
    BUILTIN(fn)                                                 \
    {                                                           \
        Builtin_ResultReal(result, -1);                         \
        if (!Layer_ArgCount(argc, 1, name)) return;             \
        Builtin_ResultReal(result, fallback);                   \
        if (const CLayerSpriteElement* e = SpriteArg(args, 0))  \
            Builtin_ResultReal(result, double(expr));           \
    }

// layer_sprite_change swaps the sprite index alone and leaves the image index and the sequence
// head as worked out for the former sprite. Calling layer_sprite_index afterwards works both out
// again from the new sprite's keyframes, if it has any.
SPRITE_SETTER(F_LayerSpriteChange, "layer_sprite_change", e->spriteIndex = VXGI32(args, 1))
SPRITE_SETTER(F_LayerSpriteSpeed, "layer_sprite_speed", e->imageSpeed = VXGF(args, 1))
SPRITE_SETTER(F_LayerSpriteXscale, "layer_sprite_xscale", e->xscale = VXGF(args, 1))
SPRITE_SETTER(F_LayerSpriteYscale, "layer_sprite_yscale", e->yscale = VXGF(args, 1))
SPRITE_SETTER(F_LayerSpriteAngle, "layer_sprite_angle", e->angle = VXGF(args, 1))
SPRITE_SETTER(F_LayerSpriteBlend, "layer_sprite_blend", e->blend = uint32_t(VXGI32(args, 1)))
SPRITE_SETTER(F_LayerSpriteAlpha, "layer_sprite_alpha", e->alpha = VXGF(args, 1))
SPRITE_SETTER(F_LayerSpriteX, "layer_sprite_x", e->x = VXGF(args, 1))
SPRITE_SETTER(F_LayerSpriteY, "layer_sprite_y", e->y = VXGF(args, 1))

SPRITE_GETTER(F_LayerSpriteGetSprite, "layer_sprite_get_sprite", -1, e->spriteIndex)
SPRITE_GETTER(F_LayerSpriteGetIndex, "layer_sprite_get_index", -1, e->imageIndex)
SPRITE_GETTER(F_LayerSpriteGetSpeed, "layer_sprite_get_speed", 0, e->imageSpeed)
SPRITE_GETTER(F_LayerSpriteGetXscale, "layer_sprite_get_xscale", 1, e->xscale)
SPRITE_GETTER(F_LayerSpriteGetYscale, "layer_sprite_get_yscale", 1, e->yscale)
SPRITE_GETTER(F_LayerSpriteGetAngle, "layer_sprite_get_angle", 0, e->angle)
SPRITE_GETTER(F_LayerSpriteGetBlend, "layer_sprite_get_blend", 0, e->blend)
SPRITE_GETTER(F_LayerSpriteGetAlpha, "layer_sprite_get_alpha", 0, e->alpha)
SPRITE_GETTER(F_LayerSpriteGetX, "layer_sprite_get_x", 0, e->x)
SPRITE_GETTER(F_LayerSpriteGetY, "layer_sprite_get_y", 0, e->y)

}  // namespace

// The number after each function is the argument count that function checks for itself, so the two
// have to be changed together.
void Layer_RegisterBackgroundBuiltins()
{
    Function_Add("layer_background_get_id", F_LayerBackgroundGetId, 1, 0);
    Function_Add("layer_background_exists", F_LayerBackgroundExists, 2, 0);
    Function_Add("layer_background_create", F_LayerBackgroundCreate, 2, 0);
    Function_Add("layer_background_destroy", F_LayerBackgroundDestroy, 1, 0);
    Function_Add("layer_background_visible", F_LayerBackgroundVisible, 2, 0);
    Function_Add("layer_background_htiled", F_LayerBackgroundHtiled, 2, 0);
    Function_Add("layer_background_vtiled", F_LayerBackgroundVtiled, 2, 0);
    Function_Add("layer_background_xscale", F_LayerBackgroundXscale, 2, 0);
    Function_Add("layer_background_yscale", F_LayerBackgroundYscale, 2, 0);
    Function_Add("layer_background_stretch", F_LayerBackgroundStretch, 2, 0);
    Function_Add("layer_background_blend", F_LayerBackgroundBlend, 2, 0);
    Function_Add("layer_background_alpha", F_LayerBackgroundAlpha, 2, 0);
    Function_Add("layer_background_index", F_LayerBackgroundIndex, 2, 0);
    Function_Add("layer_background_speed", F_LayerBackgroundSpeed, 2, 0);
    Function_Add("layer_background_sprite", F_LayerBackgroundSprite, 2, 0);
    // A second script name for the layer_background_sprite function; a wrong count is therefore
    // reported under that name.
    Function_Add("layer_background_change", F_LayerBackgroundSprite, 2, 0);
    Function_Add("layer_background_get_visible", F_LayerBackgroundGetVisible, 1, 0);
    Function_Add("layer_background_get_sprite", F_LayerBackgroundGetSprite, 1, 0);
    Function_Add("layer_background_get_htiled", F_LayerBackgroundGetHtiled, 1, 0);
    Function_Add("layer_background_get_vtiled", F_LayerBackgroundGetVtiled, 1, 0);
    Function_Add("layer_background_get_xscale", F_LayerBackgroundGetXscale, 1, 0);
    Function_Add("layer_background_get_yscale", F_LayerBackgroundGetYscale, 1, 0);
    Function_Add("layer_background_get_stretch", F_LayerBackgroundGetStretch, 1, 0);
    Function_Add("layer_background_get_blend", F_LayerBackgroundGetBlend, 1, 0);
    Function_Add("layer_background_get_alpha", F_LayerBackgroundGetAlpha, 1, 0);
    Function_Add("layer_background_get_index", F_LayerBackgroundGetIndex, 1, 0);
    Function_Add("layer_background_get_speed", F_LayerBackgroundGetSpeed, 1, 0);
}

// The names here match the text each builtin gives Layer_ArgCount, so that a count error names the
// function the script called.
void Layer_RegisterSpriteBuiltins()
{
    Function_Add("layer_sprite_get_id", F_LayerSpriteGetId, 2, 0);
    Function_Add("layer_sprite_exists", F_LayerSpriteExists, 2, 0);
    Function_Add("layer_sprite_create", F_LayerSpriteCreate, 4, 0);
    Function_Add("layer_sprite_destroy", F_LayerSpriteDestroy, 1, 0);
    Function_Add("layer_sprite_change", F_LayerSpriteChange, 2, 0);
    Function_Add("layer_sprite_index", F_LayerSpriteIndex, 2, 0);
    Function_Add("layer_sprite_speed", F_LayerSpriteSpeed, 2, 0);
    Function_Add("layer_sprite_xscale", F_LayerSpriteXscale, 2, 0);
    Function_Add("layer_sprite_yscale", F_LayerSpriteYscale, 2, 0);
    Function_Add("layer_sprite_angle", F_LayerSpriteAngle, 2, 0);
    Function_Add("layer_sprite_blend", F_LayerSpriteBlend, 2, 0);
    Function_Add("layer_sprite_alpha", F_LayerSpriteAlpha, 2, 0);
    Function_Add("layer_sprite_x", F_LayerSpriteX, 2, 0);
    Function_Add("layer_sprite_y", F_LayerSpriteY, 2, 0);
    Function_Add("layer_sprite_get_sprite", F_LayerSpriteGetSprite, 1, 0);
    Function_Add("layer_sprite_get_index", F_LayerSpriteGetIndex, 1, 0);
    Function_Add("layer_sprite_get_speed", F_LayerSpriteGetSpeed, 1, 0);
    Function_Add("layer_sprite_get_xscale", F_LayerSpriteGetXscale, 1, 0);
    Function_Add("layer_sprite_get_yscale", F_LayerSpriteGetYscale, 1, 0);
    Function_Add("layer_sprite_get_angle", F_LayerSpriteGetAngle, 1, 0);
    Function_Add("layer_sprite_get_blend", F_LayerSpriteGetBlend, 1, 0);
    Function_Add("layer_sprite_get_alpha", F_LayerSpriteGetAlpha, 1, 0);
    Function_Add("layer_sprite_get_x", F_LayerSpriteGetX, 1, 0);
    Function_Add("layer_sprite_get_y", F_LayerSpriteGetY, 1, 0);
}
