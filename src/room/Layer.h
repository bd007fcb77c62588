// Room layers and their elements.
//
// A room owns a list of layers in ascending depth; a layer owns a list of
// elements of eight kinds (backgrounds, instances, old tilemaps, sprites,
// tilemaps, particle systems, tiles, sequences). Layers and elements are
// taken from per-kind pools and given back to them; nothing is freed while
// the game runs, so making and dropping elements every frame allocates
// nothing once the pools have grown. The room finds them by id through three
// maps (layer id, element id, instance id) and a one-entry element cache.
//
// Lifetimes: a CLayer or element pointer stays valid until the layer or
// element goes back to its pool (FreeElement, RemoveElement,
// RemoveInstanceFromLayer, DestroyLayer, ClearRoomLayers). Pool items are
// reset on return, so a kept pointer then reads pool values, never freed
// memory. Element names and tile words of data-file rooms point into the
// game data image, which outlives every room.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "script/RValue.h"

class CInstance;
class CRoom;
class IBuffer;
class Layer_GCProxy;

enum LayerElementKind : uint32_t {
    LAYER_ELEMENT_BACKGROUND = 1,
    LAYER_ELEMENT_INSTANCE = 2,
    LAYER_ELEMENT_OLD_TILEMAP = 3,
    LAYER_ELEMENT_SPRITE = 4,
    LAYER_ELEMENT_TILEMAP = 5,
    LAYER_ELEMENT_PARTICLE = 6,
    LAYER_ELEMENT_TILE = 7,
    LAYER_ELEMENT_SEQUENCE = 8,
};

// Layer kinds of the data file's layer records.
enum LayerKind : uint32_t {
    LAYER_KIND_BACKGROUND = 1,
    LAYER_KIND_INSTANCES = 2,
    LAYER_KIND_ASSETS = 3,
    LAYER_KIND_TILEMAP = 4,
    LAYER_KIND_EFFECT = 6,
};

// Value types of an effect parameter slot.
enum LayerEffectValueType : int32_t {
    LAYER_EFFECT_NUMBER = 1,
    LAYER_EFFECT_SAMPLER = 4,
};

struct LayerEffectParameter {
    std::string name;
    int32_t type = LAYER_EFFECT_NUMBER;
    int32_t count = 0;
    std::vector<float> floats;         // numbers and colours
    std::vector<std::string> samplers;  // sampler texts
};

// The effect a layer record names, with its parameters gathered into one
// slot per name.
struct LayerEffectInfo {
    std::string type;
    int32_t slotCount = 0;
    std::vector<LayerEffectParameter> slots;
    bool affectsSingleLayerOnly = true;
};

struct CLayerElement;

struct CLayer {
    int32_t id = -1;
    int32_t depth = 0;  // larger is further back
    float xoffset = 0, yoffset = 0;
    float hspeed = 0, vspeed = 0;
    bool visible = true;
    bool destroying = false;  // DestroyLayer re-entry guard
    bool dynamic = false;     // made for instances placed by depth; goes when empty
    // Empty: the layer has none (dynamic layers, unnamed records).
    std::string name;
    RValue beginScript = RealValue(-1);
    RValue endScript = RealValue(-1);
    bool effectEnabled = true;
    bool effectEnabledRequested = true;
    RValue effect = RValue_Undefined();
    LayerEffectInfo* effectInfo = nullptr;  // owned
    int32_t shader = -1;
    CLayerElement* first = nullptr;
    CLayerElement* last = nullptr;
    int32_t count = 0;
    // Elements the frame's layer update animates (backgrounds, sprites,
    // tilemaps); a layer without any is passed over by it.
    int32_t animatedCount = 0;
    CLayer* next = nullptr;
    CLayer* previous = nullptr;
    Layer_GCProxy* proxy = nullptr;

    // Store a script value: a number, integer, boolean or method; anything
    // else raises "<builtin> :: invalid script reference" and is stored all
    // the same (it names no script).
    void SetBeginScript(const RValue* value);
    void SetEndScript(const RValue* value);
    // A room copy's scripts: a value that is no script raises the same
    // error and is not copied.
    void CopyScripts(const CLayer& source);
    // A script index of 0 or more, or a method (Layer_IsScript).
    bool HasBeginScript() const;
    bool HasEndScript() const;
    // Stores the effect value (an object keeps the layer's proxy).
    void SetEffect(const RValue* value);

    static RValue RealValue(double d)
    {
        RValue v = RValue_Undefined();
        v.InitReal(d);
        return v;
    }
};

struct CLayerElement {
    uint32_t kind = 0;
    int32_t id = -1;
    bool instantiated = false;
    const char* name = nullptr;  // shared, never freed by the element
    CLayer* layer = nullptr;
    CLayerElement* next = nullptr;
    CLayerElement* previous = nullptr;
};

// The element kinds the frame's layer update animates.
inline bool Layer_ElementAnimates(const CLayerElement* element)
{
    return element->kind == LAYER_ELEMENT_BACKGROUND || element->kind == LAYER_ELEMENT_SPRITE ||
           element->kind == LAYER_ELEMENT_TILEMAP;
}

struct LayerBackground {
    bool visible = true;
    bool foreground = false;
    int32_t spriteIndex = -1;
    bool tileH = false, tileV = false;
    float xscale = 1, yscale = 1;
    bool stretch = false;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1;
    float imageIndex = 0;
    float imageSpeed = 0;
    int32_t speedType = 0;
};

struct CLayerBackgroundElement : CLayerElement {
    LayerBackground* background = nullptr;  // owned
};

struct CLayerInstanceElement : CLayerElement {
    int32_t instanceId = -1;
    CInstance* instance = nullptr;  // bound when instantiated
};

// A legacy tile in its in-memory form.
struct LegacyTile {
    float x = 0, y = 0;
    int32_t index = -1;
    int32_t left = 0, top = 0, width = 0, height = 0;
    float depth = 0;
    int32_t id = 0;
    float xscale = 1, yscale = 1;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1;
    bool visible = true;
};

struct LegacyTileBlock {
    LegacyTile tiles[32];
    int32_t used = 0;
    LegacyTileBlock* next = nullptr;
    LegacyTileBlock* previous = nullptr;
};

struct CLayerOldTilemapElement : CLayerElement {
    // Owned: count, then pointers to 48-byte tile records.
    std::vector<const uint8_t*>* records = nullptr;
    int32_t unused = 0;
    LegacyTileBlock* firstBlock = nullptr;
    LegacyTileBlock* lastBlock = nullptr;
    int32_t blockCount = 0;
};

struct CLayerSpriteElement : CLayerElement {
    int32_t spriteIndex = -1;
    float headPosition = 0;
    float sequenceSpeedFactor = 1;
    float imageIndex = 0;
    float imageSpeed = 1;
    int32_t speedType = 0;
    float xscale = 1, yscale = 1;
    float angle = 0;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1;
    float x = 0, y = 0;
};

struct CLayerTilemapElement : CLayerElement {
    int32_t tileset = -1;
    float x = 0, y = 0;
    int32_t width = 0, height = 0;
    float frame = 0;
    // width x height little-endian words, row by row: in the image (read
    // in place, maybe unaligned) or owned (ownsTiles).
    uint8_t* tiles = nullptr;
    bool ownsTiles = false;
    uint32_t mask = 0x7FFFFFFF;
};

struct CLayerParticleElement : CLayerElement {
    int32_t systemId = -1;
    int32_t assetIndex = -1;
    float xscale = 1, yscale = 1;
    float angle = 0;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1;
    float x = 0, y = 0;
};

struct CLayerTileElement : CLayerElement {
    bool visible = false;
    int32_t spriteIndex = -1;
    float x = 0, y = 0;
    int32_t width = 0, height = 0;
    float xscale = 1, yscale = 1;
    float unnamed = 0;  // copied and saved, never drawn
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1;
    int32_t left = 0, top = 0;
};

struct CLayerSequenceElement : CLayerElement {
    int32_t sequenceIndex = -1;
    int32_t instanceId = -1;
    float speed = 1;
    int32_t speedType = 0;
    float xscale = 1, yscale = 1;
    float angle = 0;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1;
    float x = 0, y = 0;
    float headPosition = 0;
    uint32_t changedMask = 0;
};

// Work other subsystems do for elements; unset hooks leave the element as
// it is (particle systems and sequence instances come with their owners).
struct LayerHooks {
    // Returns the id of a particle system made from the asset, or -1.
    int32_t (*createParticleSystem)(int32_t asset, CLayerParticleElement* element) = nullptr;
    // Ends the system that createParticleSystem made for the element.
    void (*releaseParticleSystem)(CLayerParticleElement* element) = nullptr;
    // Makes the element's sequence instance and stores its id; false when
    // none could be had.
    bool (*createSequenceInstance)(CRoom* room, CLayerSequenceElement* element) = nullptr;
    // Runs once the element is in the room's sequence list (the instance's
    // create event).
    void (*sequenceInstanceReady)(CRoom* room, CLayerSequenceElement* element) = nullptr;
    // Runs the instance's clean-up event and ends it.
    void (*releaseSequenceInstance)(CRoom* room, CLayerSequenceElement* element) = nullptr;
};
LayerHooks& Layer_Hooks();

// Pool accounting, for the benchmarks and the tests: items each pool has
// made and holds free, and the allocations all pools have made.
struct LayerPoolStats {
    int64_t made = 0;
    int64_t free = 0;
    int64_t growth = 0;
};
LayerPoolStats Layer_PoolStats(uint32_t kind);  // 0 layers, 1-8 elements, 9 tile blocks
int64_t& Layer_PoolAllocations();

// Fills the pools once per process (later calls do nothing).
void InitLayerPools();

// The process-wide id counters (never reset, not saved).
int32_t& Layer_NextElementId();
int32_t& Layer_LastRuntimeLayerId();
int32_t& Layer_HighestStaticLayerId();

// The instance that layer scripts run in: made on need, released at room
// end (left to the collector).
CInstance* Layer_ScriptInstance(bool make);
void Layer_ReleaseScriptInstance();
// Whether a layer's begin or end script value names a script to run: a
// method, or a number whose int32 value is not negative.
bool Layer_IsScript(const RValue& value);
// The layer whose begin or end script runs, -1 outside them.
int32_t& Layer_CurrentLayerId();
// The layer depth of an instance's depth: truncated toward zero, clamped to
// the int32 range, NaN as 0 (a script may store any number as a depth).
int32_t Layer_DepthOf(double depth);

namespace CLayerManager {

// --- Lookups.
CLayer* GetLayerFromID(CRoom* room, int32_t id);
// Names compare ignoring case; the first in list order wins; unnamed
// layers are skipped.
CLayer* GetLayerFromName(CRoom* room, const char* name);
// A layer of the room's list was given another name.
void LayerRenamed(CRoom* room);
CLayerElement* GetElementFromID(CRoom* room, int32_t id, CLayer** layer = nullptr);
int32_t GetInstanceLayerID(CRoom* room, int32_t instanceId);

// --- Layers.
// A new static layer after the layers of equal depth, with a private copy of
// the name; without a room it is returned unlinked.
CLayer* AddLayer(CRoom* room, int32_t depth, const char* name);
CLayer* AddDynamicLayer(CRoom* room, int32_t depth);
// Frees every element (destroying instances), then the layer.
void DestroyLayer(CRoom* room, int32_t layerId);
void FreeLayer(CLayer* layer);
void SetHighestStaticLayerID(int32_t id);

// --- Elements.
CLayerElement* NewElement(uint32_t kind);
CLayerParticleElement* NewParticleElement();
CLayerSequenceElement* NewSequenceElement();
void AttachElement(CRoom* room, CLayer* layer, CLayerElement* element, bool append);
int32_t AddElementToLayer(CRoom* room, CLayer* layer, CLayerElement* element, bool instantiate);
int32_t AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool instantiate,
                          bool dynamicOnly);
void InstantiateElement(CRoom* room, CLayer* layer, CLayerElement* element);
void ReleaseElementRuntime(CRoom* room, CLayerElement* element);
// Runs the create script of a set-up sequence element found by its id
// (sequenceInstanceReady); nothing for any other.
void SequenceElementReady(CRoom* room, int32_t elementId);
void FreeElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstance);
void RemoveElement(CRoom* room, int32_t elementId, bool destroyEmptyDynamic, bool destroyInstance);

// --- Building, copying, clearing, save-states.
// The room's layers from the layer list of its ROOM record (record version
// 2 and above), checked before by the room chunk's check.
void BuildRoomLayers(CRoom* room, const uint8_t* list);
void CopyRoomLayers(CRoom* destination, const CRoom* source);
void ClearRoomLayers(CRoom* room);
// One layer record; elements kept in a save are written, their ids are not.
void SerialiseLayer(const CLayer* layer, IBuffer* buffer);
// Reads one layer record and adds the layer to the room; false (and no
// layer added) when the record is short or its counts do not fit the bytes
// left.
bool DeserialiseRoomLayers(CRoom* room, IBuffer* buffer);

// --- Instances on layers (games of major version 2 and above).
void AddInstance(CRoom* room, CInstance* instance);
void AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance);
void RemoveInstance(CRoom* room, CInstance* instance);
void RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance);
// Off its layer's run-time binding, keeping its element and layer id (the
// instances a persistent room keeps while it is not current).
void DetachInstance(CRoom* room, CInstance* instance);
// Frees the element a room's record made for the id while no instance
// stands on it (a persistent instance carried in takes its own layer).
void DropUnboundInstanceElement(CRoom* room, int32_t instanceId);
void RepositionInstanceElement(CRoom* room, CInstance* instance);
void UpdateInstanceDepth(CRoom* room, CInstance* instance);
void ChangeLayerDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge);
void StartRoomLayers(CRoom* room);
void EndRoomLayers(CRoom* room);

}  // namespace CLayerManager
