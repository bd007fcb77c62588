// A room record: the definition rooms of the room table, read from the game
// data, and (with the live-room machinery) the running copies made from
// them. Besides the record's fields it carries the duties the game step asks
// of the running room each frame: freeing the instances destroyed during the
// step and scrolling the legacy backgrounds.
//
// The instance, tile, layer and sequence records of a room read from the
// game data stay in the data file's image and are read in place; the room
// keeps pointers to them, valid as long as the image.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/CHashMap.h"

class CCode;
class CInstance;
class CPhysicsWorld;
class IBuffer;
struct CLayer;
struct CLayerElement;
struct CLayerInstanceElement;

// Rooms have eight legacy background slots and eight view slots.
constexpr int kRoomSlots = 8;

struct RoomBackground {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    float x = 0, y = 0;
    bool tileH = true, tileV = true;
    float hspeed = 0, vspeed = 0;
    float xscale = 1, yscale = 1;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1;
    bool stretch = false;  // scaled to the room once the background's size is known
};

struct RoomView {
    bool enabled = false;
    float viewX = 0, viewY = 0, viewW = 640, viewH = 480;
    int32_t portX = 0, portY = 0, portW = 640, portH = 480;
    float angle = 0;
    int32_t hborder = 32, vborder = 32;
    int32_t hspeed = -1, vspeed = -1;
    int32_t followObject = -1;
    int32_t surfaceId = -1;  // -1: the view draws to the screen
    int32_t cameraId = -1;
};

// A legacy tile of a live room, as drawn and as saved.
struct RoomTile {
    float x = 0, y = 0;
    int32_t index = -1;  // background
    int32_t left = 0, top = 0, width = 0, height = 0;
    float depth = 0;
    int32_t id = 0;
    float xscale = 1, yscale = 1;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1;
    bool visible = true;
};

// One 48-byte instance record as read from the image. The two code fields
// hold positions in the runtime code table (Code_Get), not code indices:
// the room reader replaces them in place.
struct RoomInstanceRecord {
    int32_t x, y;
    int32_t object;  // negative: the record creates nothing
    int32_t id;
    int32_t creationCode;
    float xscale, yscale;
    float imageSpeed;
    int32_t imageIndex;
    uint32_t colour;  // low 24 bits blend colour, top byte alpha
    float angle;
    int32_t preCreateCode;
};

class CRoom {
public:
    CRoom() { Clear(); }
    // Runs Clean Up on the instances that never had their end events and
    // frees the room's instances (those carried to the next room excepted)
    // and layers.
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Back to the defaults of an empty room: its instances and layers are
    // freed. The record pointers are forgotten, not freed: they point into
    // the image.
    void Clear();

    // Fills a definition room from a ROOM record of the image (checked
    // before by the room chunk's check). `base` is the FORM start, to which
    // every offset of the record counts. The record's instance code indices
    // are replaced in place by runtime code table positions, so a record is
    // read once per loaded image.
    bool LoadFromWAD(uint8_t* record, uint8_t* base);

    // Sets the speed from a script value, truncated toward zero (NaN gives
    // 0, numbers past the 32-bit range its ends). A speed below 1 is kept:
    // the frame loop runs such a room at 1.
    void SetSpeed(double value);

    // The instance records, in file order.
    int InstanceRecordCount() const { return int(instanceRecords.size()); }
    RoomInstanceRecord InstanceRecord(int i) const;
    // room_instance_add: a new record {x, y, object} with the next instance
    // id (returned), scales 1, image speed 1, colour 0xFFFFFFFF, no code.
    int32_t AddInstanceRecord(float x, float y, int32_t objectIndex);
    // room_instance_clear: the room creates no instances when it starts.
    void ClearInstances();
    // Copies the instance records into the room's own storage (a room made
    // by room_duplicate or room_assign owns its records).
    void OwnRecords();

    std::string name;
    std::string caption;
    int32_t speed = 30;  // steps per second
    int32_t width = 640, height = 480;
    bool persistent = false;
    uint32_t colour = 0xC0C0C0;  // blue-green-red
    bool showColour = true;
    RoomBackground backgrounds[kRoomSlots];
    bool viewsEnabled = false;
    bool clearViewBackground = false;  // flags bit 1
    bool clearDisplayBuffer = false;   // the inverse of flags bit 2
    RoomView views[kRoomSlots];
    // Runs after the instances' creation code at room start; an entry of the
    // runtime code table, which owns it. Null for none.
    CCode* creationCode = nullptr;
    bool physics = false;
    int32_t gravityX = 0, gravityY = 0;
    float pixelsToMetres = 0;
    // The live room's physics world (Instance_Physics.h), owned; none for a
    // room without physics and for definition rooms.
    CPhysicsWorld* physicsWorld = nullptr;
    int16_t recordVersion = 0;  // upper half of the record's flags word

    // The record this room was read from and the base its offsets count
    // from; null for a room not read from the image.
    const uint8_t* record = nullptr;
    const uint8_t* recordBase = nullptr;
    std::vector<uint8_t*> instanceRecords;    // 48-byte records in the image
    // Records added at run time (stable addresses; instanceRecords points
    // at them, and so may the rooms copied from this one).
    std::deque<std::array<uint8_t, 48>> ownedRecords;
    // Per instance record: the runtime code positions of its creation code
    // and pre-creation code (-1: none).
    struct InstanceCode {
        int32_t creation;
        int32_t preCreation;
    };
    std::vector<InstanceCode> instanceCode;
    std::vector<const uint8_t*> tileRecords;  // 48-byte records in the image
    // The live room's legacy tiles, made from the tile records by CopyRoom
    // or read from a save-state.
    std::vector<RoomTile> tiles;
    int32_t lastTile = -1;
    // The layer list (record version 2 and above) and the sequence list
    // (3 and above) in the image, or null; the layer and sequence systems
    // build from them.
    const uint8_t* layerList = nullptr;
    const uint8_t* sequenceList = nullptr;

    // --- The live room (a room that has started): its instances and layers.

    // Makes this (fresh) room a live copy of the definition: its settings
    // and, with createInstances, one instance per instance record (skipping
    // records with a negative object and ids of carried persistent
    // instances), listed in createdInstanceIds. No event runs here.
    void CopyRoom(const CRoom& source, bool createInstances);

    // The room's entry of a save-state's room section. A room with physics
    // is written with an error report and without its world. Reads are
    // checked: on a short or inconsistent entry Deserialise returns false
    // with the room's instances, layers and tiles freed again. Only the
    // room that was current when saving registers its instances (id map,
    // layers).
    void Serialise(IBuffer* buffer);
    bool Deserialise(IBuffer* buffer, bool registerInstances);
    static bool DeserialiseView(RoomView* view, IBuffer* buffer);

    // New instances: the next instance id, appended to the active list, in
    // the id table, on a layer, in the collision tree.
    CInstance* AddInstance(float x, float y, int32_t objectIndex);
    CInstance* AddInstanceAtDepth(float x, float y, int32_t depth, int32_t objectIndex);
    // None when the layer is none.
    CInstance* AddInstanceOnLayer(float x, float y, CLayer* layer, int32_t objectIndex);
    // Enters an instance made elsewhere (instance_copy).
    void AddExistingInstance(CInstance* instance);
    // Takes the instance out of the room (layer, id table, lists) and lets it
    // go: the collector frees it once nothing refers to it.
    void DeleteInstance(CInstance* instance, bool releaseFromCollector);
    // Out of whichever list holds it, nothing else.
    void UnlinkInstance(CInstance* instance);
    void FreeActiveInstances();
    void FreeDeactivatedInstances();
    // Clean Up on every active persistent instance (game end).
    void CleanUpPersistentInstances();
    // Takes every managed instance (active or deactivated) out of the room
    // at once, running no event; the rollback state load then rebuilds them.
    void RemoveManagedInstances();
    // Frees every instance marked destroyed (more than 250 at once rebuild
    // the collision tree instead of leaving it one by one).
    void RemoveDestroyedInstances(bool atRoomEnd);
    // Moves instances between the active and deactivated lists by their
    // deactivated flags, keeping their order.
    void UpdateActiveLists();
    // Advances each legacy background's offset by its speed.
    void ScrollBackgrounds();
    // Layers' scroll offsets (rooms of version-2 data files).
    void UpdateLayers();
    void AddToDepthChangeList(CInstance* instance);

    // Active list helpers.
    void AppendActive(CInstance* instance);
    void AppendDeactivated(CInstance* instance);
    // Drops the nulls of activeOrder when they outnumber the instances and
    // no walk runs.
    void PackActiveOrder();

    CInstance* activeHead = nullptr;
    CInstance* activeTail = nullptr;
    int32_t activeCount = 0;
    // The active list's order once more, in an array, so that a walk over
    // every active instance can fetch instances ahead of their turn
    // (ActiveInstanceWalk, Room_ActiveWalk.h). Invariant: the entries that
    // are not null are the active list from head to tail, and an active
    // instance's activeSlot is its entry. Unlinking leaves a null; the
    // array is packed once the nulls outnumber the instances, never while
    // a walk over it runs.
    std::vector<CInstance*> activeOrder;
    int32_t activeOrderHoles = 0;
    int32_t activeOrderWalks = 0;
    // Changes with every link or unlink of the active list.
    uint32_t activeVersion = 0;
    // The active list's version when the motion step last found no active
    // instance with work (Instance_MotionNoted); -1: none.
    int64_t motionRestVersion = -1;
    CInstance* deactivatedHead = nullptr;
    CInstance* deactivatedTail = nullptr;
    int32_t deactivatedCount = 0;
    bool activeListChanged = false;
    bool deactivatedListChanged = false;
    // Ids of the instances CopyRoom made, in record order; consumed by the
    // room start.
    std::vector<int32_t> createdInstanceIds;
    std::vector<CInstance*> depthChangeList;
    // Layers in ascending depth, linked through their next and previous;
    // owned (pooled, Layer.h), with the maps that find layers, elements
    // and the elements of instances by id, and the element last found.
    CLayer* firstLayer = nullptr;
    CLayer* lastLayer = nullptr;
    int32_t layerCount = 0;
    CHashMap<int32_t, CLayer*> layerMap{128};
    // Named layers by their name folded to lower case (names compare without
    // case), each name's first layer in the list; made again on the first
    // lookup after a named layer joined, left or moved in the list or a
    // layer of the list was renamed (layerNamesStale).
    std::unordered_map<std::string, CLayer*> layerNames;
    bool layerNamesStale = true;
    // Elements by id and instance elements by instance id. A room read from
    // the image has them made on their first use: most definition rooms are
    // only copied from, which reads their layers, never their maps.
    CHashMap<int32_t, CLayerElement*>& ElementMap()
    {
        if (layerMapsPending) MakeLayerMaps();
        return elementMapData;
    }
    CHashMap<int32_t, CLayerInstanceElement*>& InstanceMap()
    {
        if (layerMapsPending) MakeLayerMaps();
        return instanceMapData;
    }
    // The elements on the layers are not in the maps yet (set by the layer
    // build, cleared by MakeLayerMaps and by clearing the layers).
    bool layerMapsPending = false;
    CHashMap<int32_t, CLayerElement*> elementMapData{128};
    CHashMap<int32_t, CLayerInstanceElement*> instanceMapData{128};
    CLayerElement* elementCache = nullptr;
    int32_t elementCacheId = -1;  // the cached element's id, read without touching it
    // Element ids of the active sequence elements, ids of the layers that
    // carry an effect object.
    std::vector<int32_t> sequenceElementIds;
    std::vector<int32_t> effectLayerIds;

private:
    // Frees the live part: instances (handed to the collector) and layers.
    void ReleaseLive();
    // Enters every element of the layers into the maps, in the order the
    // layer build made them (element id order), as it would have.
    void MakeLayerMaps();
};

// The count of instances marked destroyed and not yet freed, and of those
// whose destroy the rollback layer deferred.
int32_t& Instance_DestroyedCount();
int32_t& Instance_DeferredDestroyCount();
