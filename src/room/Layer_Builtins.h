// What the layer builtins share: the target room, layer and element
// arguments, and the drawing the frame services lend draw_tilemap and
// draw_tile.
#pragma once
#include <cstdint>

#include "script/RValue.h"
#include "sequence/Sequence_LayerInstance.h"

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
// The first element of the layer with the id is of the kind.
bool Layer_ElementOnLayerIs(const CLayer* layer, int32_t id, uint32_t kind);
// The id of the element the name finds, front to back: the first of that
// name ends the walk, which finds something only when it is of the kind
// (-1: nothing).
int32_t Layer_ElementIdByName(const CLayer* layer, const char* name, uint32_t kind);
// argc is the wanted count; else raises "name() - wrong number of
// arguments".
bool Layer_ArgCount(int argc, int wanted, const char* name);

struct LayerDrawHooks {
    void (*drawTilemap)(const CLayerTilemapElement* e, float x, float y) = nullptr;
    void (*drawTile)(const CBackground* tileset, uint32_t word, int64_t frame, float x, float y) = nullptr;
};
LayerDrawHooks& Layer_DrawHooks();
// The depth draw_tilemap and draw_tile draw at when forced (-1e9: not
// forced).
bool& Layer_DrawDepthForced();
float& Layer_ForcedDrawDepth();

// What the sequence-element builtins see of a live sequence instance:
// LayerSequenceInstance (sequence/Sequence_LayerInstance.h).

// The sequence player lends these; unset, no sequence is ever found and a
// sprite never has a frame sequence.
struct LayerSequenceHooks {
    // The sequence a value names (an asset object, a name or an index), or
    // -1.
    int32_t (*sequenceFromValue)(const RValue* value) = nullptr;
    // The length in frames; false when there is no such sequence.
    bool (*sequenceLength)(int32_t sequence, float* length) = nullptr;
    LayerSequenceInstance* (*findInstance)(int32_t instanceId) = nullptr;
    // Pausing and playing the instance with its sounds and instances;
    // unset, only the paused flag changes.
    void (*pause)(LayerSequenceInstance* instance) = nullptr;
    void (*play)(LayerSequenceInstance* instance) = nullptr;
    // Runs the instance's destroy event.
    void (*destroyEvent)(int32_t instanceId) = nullptr;
    // The asset object of a sequence and the object of a live instance.
    void (*sequenceObject)(int32_t sequence, RValue& out) = nullptr;
    void (*instanceObject)(int32_t instanceId, RValue& out) = nullptr;
    // A sprite's frame sequence: the keyframe count of its frames track (0:
    // none) and keyframe k's start and length.
    int32_t (*spriteFrameKeyCount)(int32_t sprite) = nullptr;
    void (*spriteFrameKey)(int32_t sprite, int32_t k, float* key, float* length) = nullptr;
};
LayerSequenceHooks& Layer_SequenceHooks();

// The registrars of the families, called by Layer_RegisterBuiltins in
// table order.
void Layer_RegisterLayerBuiltins();
void Layer_RegisterGeneralBuiltins();
void Layer_RegisterQueryBuiltins();
void Layer_RegisterDepthBuiltins();
void Layer_RegisterBackgroundBuiltins();
void Layer_RegisterSpriteBuiltins();
void Layer_RegisterActivationBuiltins();
void Layer_RegisterInstanceElementBuiltins();
void Layer_RegisterSequenceBuiltins();
void Tilemap_RegisterBuiltins();
void TileElement_RegisterBuiltins();
