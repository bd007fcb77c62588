// Layers of a live room: named, depth-ordered holders of the room's
// instances. A layer made by the runtime for a depth that had none is a
// dynamic layer; carried persistent instances keep the names of the
// layers they stood on, never of dynamic ones.
//
// Layers belong to their room (CRoom::layers, ascending depth). Main
// thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CInstance;
class CRoom;

struct CLayer {
    int32_t id = 0;
    std::string name;
    int32_t depth = 0;
    bool dynamic = false;  // made by the runtime for a depth
    uint32_t kind = 2;     // 1 background, 2 instances, 3 assets, 4 tilemap, 6 effect
    bool visible = true;
    float xoffset = 0, yoffset = 0;
    float hspeed = 0, vspeed = 0;
    // Ids of the instances standing on the layer, in the order they came.
    std::vector<int32_t> instances;
};

// Layer ids are unique for the run.
int32_t& Layer_IdCounter();

namespace CLayerManager {
CLayer* GetLayerFromID(CRoom* room, int32_t id);
// Names compare ignoring case; the first in list order wins.
CLayer* GetLayerFromName(CRoom* room, const char* name);
// A new layer at the depth, kept in depth order (a new layer goes before
// the layers of the same depth).
CLayer* AddLayer(CRoom* room, int32_t depth, const char* name, bool dynamic = false);
// Puts the instance on the layer its layer id names, else on the first
// dynamic layer at its depth, else on a new dynamic layer at that depth.
void AddInstance(CRoom* room, CInstance* instance);
// Puts the instance on this layer: layer id, on-layer flag and depth.
void AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance);
// Takes the instance off the layer its id names; without such a layer the
// on-layer flag is cleared and the layer id becomes -1.
void RemoveInstance(CRoom* room, CInstance* instance);
// Off its layer, keeping its layer id (a persistent room storing its
// instances).
void DetachInstance(CRoom* room, CInstance* instance);
// Moves an instance whose depth changed to the layer of its new depth.
void UpdateInstanceDepth(CRoom* room, CInstance* instance);
// The layer whose elements name the instance id, -1 when none.
int32_t GetInstanceLayerID(CRoom* room, int32_t instanceId);
// Frees every layer of the room.
void FreeLayers(CRoom* room);
// The room's layers from its layer list in the game data (name, id, kind,
// depth, offsets, speeds, visibility; an instance layer's instance ids).
// Layers of other kinds are made as plain layers until their elements
// exist. Layer ids made later come after the highest id read.
void BuildRoomLayers(CRoom* room);
}  // namespace CLayerManager
