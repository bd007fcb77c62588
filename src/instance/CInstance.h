// CInstance: one live instance of an object inside the running room, the
// thing game code calls "self" and "other". It carries its identity,
// position and motion, sprite and image state, bounding box, twelve alarms,
// an optional path and timeline block, depth and layer, state flags and the
// links that put it into the engine's lists (its object's instance lists,
// the room's active or deactivated list, the collision work lists).
//
// Ownership: an instance is a script object (kind 1) registered in the
// collector's object table. While a room holds it, the collector's keep-alive
// container holds it too; when the room lets it go (CRoom::DeleteInstance)
// it first leaves every engine list (Unlink) and the container, and the
// collector frees it once no script value refers to it. Its destructor may
// therefore run on the collector's thread: it touches only the instance's
// own storage, never the engine's lists.
//
// Every operation that can change the bounding box sets INSTANCE_BBOX_DIRTY
// and calls MarkCollisionDirty; the box itself is recomputed lazily by
// Compute_BoundingBox when a test or a getter needs it.
//
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "script/VXObjectBase.h"

class CCode;
class CObject;
class CRoom;

// Instance flag bits.
enum : uint32_t {
    INSTANCE_DESTROYED = 0x1,
    INSTANCE_DEACTIVATED = 0x2,
    INSTANCE_CREATE_DONE = 0x4,
    INSTANCE_BBOX_DIRTY = 0x8,
    INSTANCE_VISIBLE = 0x10,
    INSTANCE_SOLID = 0x20,
    INSTANCE_PERSISTENT = 0x40,
    INSTANCE_END_EVENTS_STARTED = 0x80,
    INSTANCE_SKIP_CREATION_ONCE = 0x100,
    INSTANCE_PRECISE_TEST = 0x200,
    INSTANCE_ON_LAYER = 0x400,
    INSTANCE_TIMELINE_RUNNING = 0x800,
    INSTANCE_TIMELINE_LOOPS = 0x1000,
    INSTANCE_OUTSIDE_ROOM = 0x2000,
    INSTANCE_SIMPLE_DRAW = 0x4000,
    INSTANCE_IN_COLLISION_TREE = 0x8000,
    INSTANCE_SEQUENCE_CREATED = 0x10000,
    INSTANCE_IN_SEQUENCE = 0x20000,
    INSTANCE_OBJECT_CHANGED = 0x40000,
    INSTANCE_IN_DEACTIVATED_LIST = 0x80000,
    INSTANCE_DESTROY_PENDING = 0x100000,
    INSTANCE_MANAGED = 0x200000,
    INSTANCE_PENDING_RUNS_DESTROY = 0x400000,
    INSTANCE_SEQUENCE_CONTROLLED = 0x800000,
    INSTANCE_DRAWN_BY_SEQUENCE = 0x1000000,
    // hspeed, vspeed, friction or gravity may not be 0, or the instance has
    // skeleton state: raised by whatever writes them (the speed and
    // direction operations, SetFriction, SetGravity, copies and restores;
    // whoever gives an instance skeleton state raises it too), cleared by
    // the motion step once it finds them all 0. The motion step passes over
    // an instance without it and without a path block on the first line of
    // its fields. Not saved with the instance.
    INSTANCE_MAY_MOVE = 0x2000000,
    // Gathered by the `with` statement being set up (Instance_WithList.h):
    // set and cleared again within the gathering, never seen otherwise.
    INSTANCE_WITH_GATHERED = 0x4000000,
};
// Instances no test, query, count or event pass considers.
constexpr uint32_t kInstanceSkipMask = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_DESTROY_PENDING;
// Instances that can no longer be activated.
constexpr uint32_t kInstanceGoneMask = INSTANCE_DESTROYED | INSTANCE_DESTROY_PENDING;

constexpr int32_t kInstanceAlarms = 12;
constexpr int32_t kFirstInstanceId = 100000;

// A node of an intrusive list: {next, previous, owning list}. An unlinked
// node points to itself and has no owner.
struct InstanceListNode {
    InstanceListNode* next = this;
    InstanceListNode* previous = this;
    void* owner = nullptr;
    bool Linked() const { return owner != nullptr; }
};

// The path and timeline block, made on the first write of any field.
struct InstancePathBlock {
    int32_t pathIndex = -1;
    float pathPosition = 0;
    float pathPositionPrevious = 0;
    float pathSpeed = 0;
    float pathScale = 0;
    float pathOrientation = 0;
    int32_t pathEndAction = 0;
    float pathOriginX = 0, pathOriginY = 0;
    int32_t timelineIndex = -1;
    float timelinePrevious = 0;
    float timelinePosition = 0;
    float timelineSpeed = 1;
};

class CPhysicsObject;
class CSkeletonInstance;

// Raised whenever an instance may have gained work for the motion step
// (INSTANCE_MAY_MOVE raised, a path block made, a position set that is not
// a number); the motion step lowers it as it walks, and passes over a room
// whose active list is unchanged since a walk found nothing to move while
// it stays low.
bool& Instance_MotionNoted();

class alignas(64) CInstance final : public VXSelfDeletingObject {
public:
    // A new instance of objectIndex at (x, y) with the given id; joins the
    // object's instance lists when asked. Registered with the collector.
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectLists);
    ~CInstance() override;

#ifndef RUNNER_MEMORY_PASSTHROUGH
    // Instances live in the instance slabs (Instance_Slab.h).
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, std::align_val_t) { return operator new(size); }
    static void operator delete(void* block) noexcept;
    static void operator delete(void* block, std::align_val_t) noexcept { operator delete(block); }
#endif

    // --- The collector's operations.
    bool MarkForGC(uint32_t* markBits, int32_t bitCount, bool force) override;
    void BeforeDestroy() override;

    // --- Identity and object.
    void SetObjectIndex(int32_t objectIndex, bool addToObjectLists);
    // The object change of instance_change: the instance stays in the old
    // object's lists until RelinkObjectLists (the step's list update).
    void ChangeObject(int32_t objectIndex);
    void CopyFrom(const CInstance& other, bool addToObjectLists);
    // Out of the engine's lists, the collision tree and the object's lists
    // (before the instance is let go).
    void Unlink();
    void RelinkObjectLists();
    void RecreatePhysicsBody(CRoom* room);

    // --- Position and motion.
    void SetPosition(float newX, float newY);
    void SetDirection(float d);
    void SetSpeed(float s);
    void SetHSpeed(float h);
    void SetVSpeed(float v);
    void AddMotion(float dir, float spd);
    void UpdateHVSpeed();
    void UpdateDirectionAndSpeed();
    void SetFriction(float f);
    void SetGravity(float g);
    // INSTANCE_MAY_MOVE, for writers of the motion fields other than the
    // operations above.
    void NoteMotion()
    {
        instanceFlags |= INSTANCE_MAY_MOVE;
        Instance_MotionNoted() = true;
    }

    // --- Image and sprite.
    void SetImageXScale(float v);
    void SetImageYScale(float v);
    void SetImageAngle(float v);
    void UpdateSimpleDrawFlag();
    void SetSprite(int32_t sprite);
    void SetMask(int32_t mask);
    // With skeleton state, a change of the animation's length in frames
    // since the last read scales image_index (and the skeleton's own frame)
    // by new / old, so the relative position is kept (reading may so
    // change a const instance's index, as the variable's getter does).
    float GetImageIndex() const;
    int32_t GetImageNumber() const;
    // The skeleton state matching the sprite: made for a skeleton sprite
    // that has none, dropped when the sprite is no longer one (Instance_
    // Skeleton.cpp).
    CSkeletonInstance* GetSkeleton();
    // True when the instance has skeleton state and its sprite still is a
    // skeleton sprite; a stale state is dropped (false).
    bool FreeSkeleton();
    // Drops the state, whatever the sprite.
    void ReleaseSkeleton();
    void SetImageIndex(float v) { imageIndex = v; }

    // --- Alarms and activation.
    int32_t GetAlarm(int32_t i) const { return uint32_t(i) < uint32_t(kInstanceAlarms) ? alarm[i] : -1; }
    void SetAlarm(int32_t i, int32_t value)
    {
        if (uint32_t(i) < uint32_t(kInstanceAlarms)) alarm[i] = value;
    }
    void SetDeactivated(bool on);
    void Activate();
    void Deactivate();

    // --- The path and timeline block (created by the setters).
    InstancePathBlock* PathBlock();  // creates when missing
    void SetPathIndex(int32_t v);
    void SetPathPosition(float v);
    void SetPathPositionPrevious(float v);
    void SetPathSpeed(float v);
    void SetPathScale(float v);
    void SetPathOrientation(float v);
    void SetPathEndAction(int32_t v);
    void SetPathOriginX(float v);
    void SetPathOriginY(float v);
    void SetTimelineIndex(int32_t v);
    void SetTimelinePreviousPosition(float v);
    void SetTimelinePosition(float v);
    void SetTimelineSpeed(float v);

    // --- Collision bookkeeping (the collision tree's work lists).
    void MarkCollisionDirty();

    bool Has(uint32_t flag) const { return (instanceFlags & flag) != 0; }
    // False once the instance has left the engine's lists for good (Unlink):
    // it may still be reached through script values until the collector
    // frees it, but it joins no list or tree again.
    bool EngineLinked() const { return engineLinked; }

    // --- Fields.
    //
    // The first two groups are what the walks over every instance of a step
    // read; the class is aligned to a cache line, so that each group is one
    // line right after the base, instead of five lines spread over the
    // record. The first line serves the event passes' test, the animation
    // step and the motion step of an instance at rest (INSTANCE_MAY_MOVE),
    // the second adds what the motion step reads of the others.
    int64_t creationEventPass;
    uint32_t instanceFlags = INSTANCE_DRAWN_BY_SEQUENCE;
    int32_t objectIndex;
    int32_t spriteIndex = -1;
    float imageIndex = 0;
    float imageSpeed = 1;
    float x, y;
    float xprevious, yprevious;
    InstancePathBlock* pathBlock = nullptr;

    float hspeed = 0, vspeed = 0;
    // Written through SetFriction and SetGravity (INSTANCE_MAY_MOVE).
    float friction = 0;
    float gravity = 0;
    CSkeletonInstance* skeleton = nullptr;  // owned; see INSTANCE_MAY_MOVE
    CInstance* next = nullptr;
    CObject* object = nullptr;

    // The instance's body in its room's physics world (Instance_Physics.h).
    CPhysicsObject* physicsObject = nullptr;
    VXObjectBase* sequenceInstance = nullptr;
    int32_t id;
    float sequencePlayhead = 0;
    float sequencePlayheadPrevious = 0;
    float sequenceSpeedFactor = 1;
    float imageXScale = 1, imageYScale = 1;
    float imageAngle = 0;
    float imageAlpha = 1;
    uint32_t imageBlend = 0xFFFFFF;
    float xstart, ystart;
    float direction = 0;
    float speed = 0;
    float gravityDirection = 270;
    int64_t deferredDestroyFrame = -1;
    CCode* creationCode = nullptr;
    // The box starts a line that also holds the mouse pass's fields: the
    // pass over every instance reads that line and the first.
    float bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
    // The mouse pass's enter and leave test, beside the box it reads: bits
    // 0-1 the last result (1 over, 2 not over, 0 never tested), bits 2-3
    // which of them changed; and the pass that last tested the instance.
    uint16_t pointerState = 0;
    int64_t pointerTestedPass = -1;
    // The mouse pass's pointer test of the stamp, while no event has run
    // since (bit 4 of pointerState holds its result).
    int64_t pointerCoverStamp = -1;
    int32_t alarm[kInstanceAlarms];
    CCode* preCreateCode = nullptr;
    CObject* objectBeforeChange = nullptr;
    int32_t layer = -1;
    int32_t maskIndex = -1;
    CInstance* previous = nullptr;
    int32_t activeSlot = -1;  // entry in the room's activeOrder, -1 when none
    InstanceListNode collisionEventLink;
    InstanceListNode collisionDirtyLink;
    float depth = 0;
    float frameCountSeen = -1;
    int32_t collisionStamp = -1;
    // The instance's leaf in the collision tree while INSTANCE_IN_COLLISION_TREE
    // is set; the tree is asked whether the leaf is still the instance's
    // before it is used (a replaced tree reuses ids).
    int32_t collisionProxy = -1;
    // The instance's place among the instances querying in the collision
    // pass of its stamp (collisionStamp).
    int32_t collisionQueryIndex = -1;
    // The owner object a sequence layer gave the instance it made, kept
    // alive with it.
    VXObjectBase* sequenceOwner = nullptr;
    // Node of the instance-id table while the instance is listed there.
    struct IdNode* idNode = nullptr;

private:
    void ReleaseEngineLinks();
    void TakeObjectSettings();
    bool engineLinked = true;
};

// The instance kind check every caller makes before treating a script
// object as an instance.
inline bool Instance_Is(const VXObjectBase* object)
{
    return object && object->kind == OBJECT_KIND_INSTANCE;
}
inline CInstance* Instance_Cast(VXObjectBase* object)
{
    return Instance_Is(object) ? static_cast<CInstance*>(object) : nullptr;
}

// Walks over many instances are bound by fetching them: a walk starts on
// the instances ahead while it works on this one. This fetches the first
// line of the step's fields (what the event passes' test, the animation
// step and the motion step of most instances read).
inline void Instance_PrefetchPassFields(const CInstance* instance)
{
    __builtin_prefetch(&instance->creationEventPass);
}

// --- The event-pass counter: every pass takes its value and increments it;
// a new instance records the value current at its construction.
int64_t& Instance_EventPassCounter();

// --- Instance ids: the last id handed out (new instances get one more).
int32_t& Instance_IdCounter();

// --- The instance-id table (512 chained buckets).
struct IdNode {
    IdNode* previous;
    IdNode* next;
    int32_t id;
    CInstance* instance;
};
CInstance* CInstance_Find(int32_t id);
void Instance_AddToIdMap(CInstance* instance);
void Instance_RemoveFromIdMap(CInstance* instance);
int32_t Instance_IdMapCount();
// Shutdown: frees every listed instance and empties the table.
void Instance_IdMapFreeAll();
// Empties the table without freeing the instances.
void Instance_IdMapClear();

// --- The step's pointer lists: instances whose activation, object or layer
// changed, each listed once. Applied by UpdateActiveLists.
struct InstancePointerList {
    std::vector<CInstance*> items;
    // The index of the instance, appending it when missing.
    int32_t AddUnique(CInstance* instance);
    bool Remove(CInstance* instance);
    bool Contains(const CInstance* instance) const;
    bool Empty() const { return items.empty(); }
    void Clear() { items.clear(); }
};
InstancePointerList& Instance_ActivationChangeList();
InstancePointerList& Instance_ChangedObjectList();
InstancePointerList& Instance_LayerChangeList();
// Raised whenever an instance's deactivated bit changes.
bool& Instance_ActiveListsDirty();

// The instance's object is the object or a descendant of it.
bool Instance_MatchesObject(const CInstance* instance, int32_t objectIndex);

// The first instance of the walk for an id target (self -1, other -2, all
// -3, an object index, an instance id), the room's deactivated list left
// out; flags are not checked, so an instance id finds its instance even
// while it is deactivated.
CInstance* Instance_FindFirstById(VXObjectBase* self, VXObjectBase* other, int32_t id);

// Installs the instance layer's answers into the variable and `with` code
// (instance lookups by id and object, flags, object names).
void Instance_InstallHooks();

// The shared prototype "[[Instance]]" (made on first use; forgotten at
// shutdown, when the object table frees it).
VXObjectBase* Instance_Prototype();
void Instance_ForgetPrototype();

// Learns the slot layout of an object kind from an instance of it once its
// own Create event has run (objectIndex: the object whose event ran; an
// ancestor's event run alone teaches nothing): the members that the kind's
// code, with its parents', gave the instance (VXObjectBase_SetSlotLayout).
// Later instances of the kind keep those members in a compact slot array;
// the kind's first instances, made before, keep theirs in the map. A kind
// settled already (made, or refused for the limits) is left as it is.
void Instance_LearnSlotLayout(VXObjectBase* self, int32_t objectIndex);
