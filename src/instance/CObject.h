// CObject: one object kind of the game. Its name, sprite, mask, depth,
// parent, flags and physics settings come from the object chunk; its event
// map holds its own handlers and, copied at load, those it inherits from its
// ancestors (the nearest definition wins), so running an event never walks
// the parents. Its two instance lists hold the live instances whose object
// is exactly this one, and those of this object and every descendant.
//
// Objects belong to the object table (Object_Table.h). Main thread only.
#pragma once
#include <cstdint>

#include "instance/CEvent.h"
#include "instance/SLinkedList.h"
#include "script/CHashMap.h"

class CInstance;

// Object flags.
enum : uint32_t {
    OBJECT_SOLID = 0x1,
    OBJECT_VISIBLE = 0x2,
    OBJECT_PERSISTENT = 0x4,
    OBJECT_COLLISION = 0x8,        // owns a Collision event or is named by one
    OBJECT_COLLIDABLE = 0x10,      // instances may enter the collision tree
    OBJECT_MADE_COLLIDABLE = 0x20, // made collidable on demand (MarkCollidable)
    OBJECT_EXPANDED = 0x40,        // collision events already expanded
    OBJECT_MANAGED = 0x80,
};

struct PhysicsVertex {
    float x;
    float y;
};

class CObject {
public:
    explicit CObject(int32_t objectIndex);
    // Clears the object and frees its maps and vertices; the CEvents are
    // the table's (see CEvent.h).
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    char* name = nullptr;
    CObject* parent = nullptr;
    CHashMap<int32_t, CObject*, CHashMapKey<int32_t>, ObjectMapStorage> children{4};  // direct children by index
    EventMap events{8};                       // own and inherited handlers
    PhysicsVertex* physicsVertices = nullptr; // system allocator
    bool usesPhysics = false;
    bool physicsSensor = false;
    bool physicsAwake = false;
    bool physicsKinematic = false;
    int32_t physicsShape = 0;  // 0 circle, 1 box, 2 polygon
    int32_t physicsGroup = 0;
    float physicsDensity = 0;
    float physicsRestitution = 0;
    float physicsLinearDamping = 0;
    float physicsAngularDamping = 0;
    float physicsFriction = 0;
    int32_t physicsVertexCount = 0;
    SLinkedList<CInstance*> instances;
    SLinkedList<CInstance*> instancesWithDescendants;
    uint32_t flags = OBJECT_VISIBLE | OBJECT_COLLIDABLE;
    int32_t sprite = -1;
    int32_t depth = 0;
    int32_t parentIndex = -1;
    int32_t mask = -1;
    int32_t index;
    bool inLoadPieces = false;  // made in the object table's load pieces (not with new)

    // Back to the defaults: name freed, instance lists and event map
    // emptied (the CEvents themselves stay; see CEvent.h).
    void Clear();
    // Fills the object from its record of the object chunk (offsets trusted,
    // already checked); base is the start of the data file.
    void LoadFromChunk(const uint8_t* record, const uint8_t* base);
    void SetName(const char* text);  // copies
    void SetNameOwned(char* text);   // takes a malloc'd text

    CEvent* GetEvent(int32_t type, int32_t subtype) const;
    bool HasEvent(int32_t type, int32_t subtype) const { return GetEvent(type, subtype); }
    // The event only when this object defines it itself.
    CEvent* GetOwnEvent(int32_t type, int32_t subtype) const;
    // Adds every ancestor's event (nearest ancestor first) whose key this
    // map lacks.
    void CopyInheritedEvents();
    // Adds every event of the parent's map whose key this map lacks: once
    // the parent's own inherited events are in its map, the same as
    // CopyInheritedEvents.
    void CopyParentEvents();
    void RemoveInheritedEvents();
    // Makes a Collision event with an object also apply to its descendants,
    // and takes over the parent's Collision events (parents first; once).
    void ExpandCollisionEvents();
    // Marks this object and its descendants collidable on demand, unless it
    // already takes part in collisions.
    void MarkCollidable();

    // The instance goes to the end of `instances` and of the
    // instances-with-descendants lists of this object and every ancestor.
    void AddInstance(CInstance* instance);
    void RemoveInstance(CInstance* instance);
};
