// Layers of a live room (see Layer.h).
#include "room/Layer.h"

#include <algorithm>
#include <strings.h>

#include "data/GameFile_Image.h"
#include "instance/CInstance.h"
#include "room/Room.h"

// One counter for the layers of all rooms. AddLayer raises it before use, and BuildRoomLayers
// lifts it to the highest id it reads.
int32_t& Layer_IdCounter()
{
    static int32_t counter = 0;
    return counter;
}

namespace CLayerManager {

CLayer* GetLayerFromID(CRoom* room, int32_t id)
{
    if (!room) return nullptr;
    for (CLayer* layer : room->layers)
        if (layer->id == id) return layer;
    return nullptr;
}

// The list is in ascending depth, so among layers of the same name the one with the smallest depth
// wins.
CLayer* GetLayerFromName(CRoom* room, const char* name)
{
    if (!room || !name) return nullptr;
    for (CLayer* layer : room->layers)
        if (strcasecmp(layer->name.c_str(), name) == 0) return layer;
    return nullptr;
}

CLayer* AddLayer(CRoom* room, int32_t depth, const char* name, bool dynamic)
{
    auto* layer = new CLayer;
    layer->id = ++Layer_IdCounter();
    layer->depth = depth;
    layer->dynamic = dynamic;
    if (name) layer->name = name;
    else layer->name = "_layer_" + std::to_string(layer->id);
    // The search relies on the list being sorted by depth, and inserting at its result keeps it
    // so.
    auto at = std::lower_bound(room->layers.begin(), room->layers.end(), depth,
                               [](const CLayer* l, int32_t d) { return l->depth < d; });
    room->layers.insert(at, layer);
    return layer;
}

// Gives the instance the layer's depth in place of its own. It neither looks for an earlier layer
// nor for a duplicate id, so the instance has to be off its old layer first.
void AddInstanceToLayer(CRoom*, CLayer* layer, CInstance* instance)
{
    if (!layer) return;
    layer->instances.push_back(instance->id);
    instance->layer = layer->id;
    instance->instanceFlags |= INSTANCE_ON_LAYER;
    instance->depth = float(layer->depth);
}

void AddInstance(CRoom* room, CInstance* instance)
{
    if (!room) return;
    // A layer the instance already names wins over its depth. Only when that layer is not found is
    // a dynamic one searched for, or made, by depth.
    CLayer* layer = instance->layer >= 0 ? GetLayerFromID(room, instance->layer) : nullptr;
    if (!layer) {
        // Layers have whole depths, so the fraction is cut off: an instance at 100.7 shares the
        // dynamic layer at 100.
        const int32_t depth = int32_t(instance->depth);
        for (CLayer* l : room->layers) {
            if (l->dynamic && l->depth == depth) {
                layer = l;
                break;
            }
        }
        if (!layer) layer = AddLayer(room, depth, nullptr, true);
    }
    const float keptDepth = instance->depth;
    AddInstanceToLayer(room, layer, instance);
    // A dynamic layer stands for the instance's own depth; keep the
    // fraction.
    if (layer->dynamic) instance->depth = keptDepth;
}

// Removes the first match and keeps the order of the rest; an id that is not listed is ignored.
static void EraseId(CLayer* layer, int32_t id)
{
    auto it = std::find(layer->instances.begin(), layer->instances.end(), id);
    if (it != layer->instances.end()) layer->instances.erase(it);
}

void RemoveInstance(CRoom* room, CInstance* instance)
{
    if (CLayer* layer = GetLayerFromID(room, instance->layer)) EraseId(layer, instance->id);
    instance->instanceFlags &= ~uint32_t(INSTANCE_ON_LAYER);
    instance->layer = -1;
}

// Leaves instance->layer as it is, unlike RemoveInstance, so a later AddInstance puts the instance
// back on the same layer if the room still has it.
void DetachInstance(CRoom* room, CInstance* instance)
{
    if (CLayer* layer = GetLayerFromID(room, instance->layer)) EraseId(layer, instance->id);
    instance->instanceFlags &= ~uint32_t(INSTANCE_ON_LAYER);
}

void UpdateInstanceDepth(CRoom* room, CInstance* instance)
{
    CLayer* layer = GetLayerFromID(room, instance->layer);
    if (!layer) return;
    const int32_t depth = int32_t(instance->depth);
    // Compared as whole numbers: going from 100.2 to 100.9 changes nothing here.
    if (layer->depth == depth) return;
    const float keptDepth = instance->depth;
    // Only a short move takes the layer along: from depth 100 it follows to 119, but at 120 the
    // instance leaves it for another layer.
    if (layer->dynamic && layer->instances.size() == 1 && std::abs(layer->depth - depth) < 20) {
        // The layer exists for this instance alone: move the layer.
        room->layers.erase(std::find(room->layers.begin(), room->layers.end(), layer));
        // Changed only while the layer is out of the list; a wrong depth inside it would break the
        // sorted search that follows.
        layer->depth = depth;
        auto at = std::lower_bound(room->layers.begin(), room->layers.end(), depth,
                                   [](const CLayer* l, int32_t d) { return l->depth < d; });
        room->layers.insert(at, layer);
        return;
    }
    EraseId(layer, instance->id);
    instance->instanceFlags &= ~uint32_t(INSTANCE_ON_LAYER);
    // Without this reset AddInstance would find the old layer by its id and put the instance
    // straight back.
    instance->layer = -1;
    AddInstance(room, instance);
    instance->depth = keptDepth;
}

// Searches the layers' own lists, not the instance's layer field, so a detached instance gives -1
// although it still remembers its layer.
int32_t GetInstanceLayerID(CRoom* room, int32_t instanceId)
{
    if (!room) return -1;
    for (CLayer* layer : room->layers)
        if (std::find(layer->instances.begin(), layer->instances.end(), instanceId) != layer->instances.end())
            return layer->id;
    return -1;
}

// The list holds a count and then that many 32-bit offsets, taken from the record base. An offset
// of 0 marks an empty entry and is skipped.
void BuildRoomLayers(CRoom* room)
{
    const uint8_t* list = room->layerList;
    const uint8_t* base = room->recordBase;
    if (!list || !base) return;
    const uint32_t count = Image_U32(list);
    for (uint32_t n = 0; n < count; ++n) {
        const uint32_t offset = Image_U32(list + 4 + 4 * n);
        if (!offset) continue;
        const uint8_t* r = base + offset;
        const uint32_t nameOffset = Image_U32(r);
        auto* layer = new CLayer;
        layer->name = nameOffset ? reinterpret_cast<const char*>(base + nameOffset) : "";
        layer->id = Image_I32(r + 4);
        layer->kind = Image_U32(r + 8);
        layer->depth = Image_I32(r + 12);
        layer->xoffset = Image_F32(r + 16);
        layer->yoffset = Image_F32(r + 20);
        layer->hspeed = Image_F32(r + 24);
        layer->vspeed = Image_F32(r + 28);
        layer->visible = Image_U32(r + 32) != 0;
        // Keeps later ids unique: after records with ids 3 and 7 the counter stands at 7 or more,
        // so AddLayer hands out at least 8.
        if (layer->id > Layer_IdCounter()) Layer_IdCounter() = layer->id;
        if (layer->kind == 2) {
            // After the effect parameters (12 bytes each): the ids.
            const uint8_t* ids = r + 48 + 12 * uint64_t(Image_U32(r + 44));
            const uint32_t idCount = Image_U32(ids);
            layer->instances.reserve(idCount);
            for (uint32_t k = 0; k < idCount; ++k) layer->instances.push_back(Image_I32(ids + 4 + 4 * k));
        }
        // upper_bound places a layer behind those of equal depth, so records with the same depth
        // keep their order from the data.
        auto at = std::upper_bound(room->layers.begin(), room->layers.end(), layer->depth,
                                   [](int32_t d, const CLayer* l) { return d < l->depth; });
        room->layers.insert(at, layer);
    }
}

// The room owns its layers. Clearing the list drops the dead pointers, so a second call finds
// nothing to delete.
void FreeLayers(CRoom* room)
{
    for (CLayer* layer : room->layers) delete layer;
    room->layers.clear();
}

}  // namespace CLayerManager
