// CInstance: construction, identity, motion, image state, alarms,
// activation and the path and timeline block (see CInstance.h).
#include "instance/CInstance.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "data/Game_File.h"
#include "instance/CObject.h"
#include "instance/Collision.h"
#include "instance/Instance_Physics.h"
#include "instance/Instance_Skeleton.h"
#include "instance/Instance_Slab.h"
#include "instance/Object_Table.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "script/Code_Table.h"
#include "script/GC_Barrier.h"
#include "script/Object_Family.h"
#include "script/Object_Table.h"
#include "script/Object_Teardown.h"
#include "script/Script_Struct.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_SpritePlayhead.h"
#include "sequence/Sequence_Tracks.h"
#include "sprite/Sprite_Table.h"

namespace {

constexpr float kPi = 3.1415927f;

// The prototype and the keep-alive container it was put in: a restart in
// the same process makes a new container, which must hold it again.
struct SharedPrototype {
    VXObjectBase* object = nullptr;
    GCObjectContainer* container = nullptr;
};

SharedPrototype& Prototype()
{
    static SharedPrototype shared;
    return shared;
}

// Values within 0.0001 of an integer become that integer, so that speed and
// direction turned into hspeed and vspeed and back give the same numbers in
// the axis-aligned cases.
float SnapToInteger(float v)
{
    const float r = std::round(v);
    return std::fabs(v - r) < 0.0001f ? r : v;
}

bool ObjectTakesPartInCollisions(const CObject* object)
{
    return (object->flags & (OBJECT_COLLISION | OBJECT_MADE_COLLIDABLE)) != 0;
}

}  // namespace

// --- Shared prototype.

VXObjectBase* Instance_Prototype()
{
    // The object table's teardown frees the prototype with every other
    // object: it is made again on the next use.
    static const bool hooked = (GCObjectTable_AddFreeAllHook(Instance_ForgetPrototype), true);
    (void)hooked;
    SharedPrototype& shared = Prototype();
    if (!shared.object) {
        VXObjectBase* proto = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        proto->flags |= OBJECT_FLAG_EXTENSIBLE;
        proto->className = "[[Instance]]";
        shared.object = proto;
    }
    if (GCContainer_Get() && shared.container != GCContainer_Get()) {
        GCContainer_Add(shared.object);
        shared.container = GCContainer_Get();
    }
    return shared.object;
}

void Instance_ForgetPrototype() { Prototype() = SharedPrototype{}; }

// --- Slot layouts.

void Instance_LearnSlotLayout(VXObjectBase* self, int32_t objectIndex)
{
    if (!self || self->kind != OBJECT_KIND_INSTANCE) return;
    if (static_cast<const CInstance*>(self)->objectIndex != objectIndex) return;
    if (VXObjectBase_SlotLayoutSettled(objectIndex)) return;
    std::vector<int32_t> ids;
    self->VisitOwnMembers([&](int32_t id, const RValue*) { ids.push_back(id); });
    // A Create event that gave no members tells nothing yet: the next
    // instance's may.
    if (!ids.empty()) VXObjectBase_SetSlotLayout(objectIndex, ids.data(), int32_t(ids.size()));
}

// --- Construction and destruction.

// The walks' two lines (see the fields in CInstance.h): a field added to the
// base or the groups must not push a group across a line.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(alignof(CInstance) == 64);
static_assert(offsetof(CInstance, creationEventPass) / 64 == offsetof(CInstance, pathBlock) / 64);
// The kind, tested before a placed variable is read in place, shares the
// line of x, y and the flags; a member read's fields share another.
static_assert(offsetof(CInstance, kind) / 64 == offsetof(CInstance, pathBlock) / 64);
static_assert(offsetof(CInstance, slots) / 64 == offsetof(CInstance, members) / 64);
static_assert(offsetof(CInstance, members) / 64 == offsetof(CInstance, slotBase) / 64);
static_assert(offsetof(CInstance, hspeed) / 64 == offsetof(CInstance, object) / 64);
static_assert(offsetof(CInstance, bboxLeft) / 64 == offsetof(CInstance, pointerCoverStamp) / 64);
#pragma GCC diagnostic pop

CInstance::CInstance(float px, float py, int32_t instanceId, int32_t objectIdx, bool addToObjectLists)
    : VXSelfDeletingObject(0, VALUE_UNSET),
      creationEventPass(Instance_EventPassCounter()),
      objectIndex(objectIdx < 0 ? 0 : objectIdx),
      x(px),
      y(py),
      xprevious(px),
      yprevious(py),
      id(instanceId),
      xstart(px),
      ystart(py)
{
    for (int32_t& a : alarm) a = -1;
    SetObjectIndex(objectIdx, addToObjectLists);
    // The kind's members, once its layout is known, in a compact slot array.
    LayOutSlots(VXObjectBase_SlotLayoutFor(objectIndex));
    GCObjectTable_RegisterNew(this);
    kind = OBJECT_KIND_INSTANCE;
    className = "instance";
    VXObjectBase_SetPrototype(this, Instance_Prototype());
}

#ifndef RUNNER_MEMORY_PASSTHROUGH
void* CInstance::operator new(std::size_t size) { return InstanceSlab_Alloc(size); }
void CInstance::operator delete(void* block) noexcept { InstanceSlab_Free(block); }
#endif

CInstance::~CInstance()
{
    delete pathBlock;
    pathBlock = nullptr;
    ReleaseSkeleton();
}

bool CInstance::MarkForGC(uint32_t* markBits, int32_t bitCount, bool force)
{
    if (!VXObjectBase::MarkForGC(markBits, bitCount, force)) return false;
    if (sequenceInstance) sequenceInstance->Mark(false);
    if (sequenceOwner) sequenceOwner->Mark(false);
    return true;
}

void CInstance::ReleaseEngineLinks()
{
    // Once out of the engine's lists the instance stays out: the objects it
    // pointed at may be gone by the time the collector frees it.
    if (!engineLinked) return;
    engineLinked = false;
    Run_ForgetInstance(this);
    Instance_DestroyPhysicsBody(this);
    Collision_RemoveInstance(this);
    if (object) object->RemoveInstance(this);
    if (objectBeforeChange) objectBeforeChange->RemoveInstance(this);
    objectBeforeChange = nullptr;
    ReleaseSkeleton();
    if (idNode) Instance_RemoveFromIdMap(this);
}

void CInstance::BeforeDestroy()
{
    // The sweep runs this on the main thread; an instance let go by its room
    // has already left every list, so this only matters for instances freed
    // while still listed (teardown).
    ReleaseEngineLinks();
    VXObjectBase::BeforeDestroy();
}

void CInstance::Unlink() { ReleaseEngineLinks(); }

// --- Identity and object.

// What an instance takes from its (new) object: solid (leaving the
// collision tree when nothing makes it collide any more), visible,
// persistent and the sprite.
void CInstance::TakeObjectSettings()
{
    if (object->flags & OBJECT_SOLID) {
        instanceFlags |= INSTANCE_SOLID | INSTANCE_BBOX_DIRTY;
        MarkCollisionDirty();
    } else {
        instanceFlags &= ~uint32_t(INSTANCE_SOLID);
        if (!Collision_AllObjectsAdded() && !ObjectTakesPartInCollisions(object)) Collision_RemoveInstance(this);
    }
    if (object->flags & OBJECT_VISIBLE) instanceFlags |= INSTANCE_VISIBLE;
    else instanceFlags &= ~uint32_t(INSTANCE_VISIBLE);
    if (object->flags & OBJECT_PERSISTENT) instanceFlags |= INSTANCE_PERSISTENT;
    else instanceFlags &= ~uint32_t(INSTANCE_PERSISTENT);
    SetSprite(object->sprite);
}

void CInstance::SetObjectIndex(int32_t objectIdx, bool addToObjectLists)
{
    if (object) object->RemoveInstance(this);
    objectIndex = objectIdx < 0 ? 0 : objectIdx;
    object = Object_Data(objectIdx);
    if (!object) return;
    if (addToObjectLists) object->AddInstance(this);
    maskIndex = object->mask;
    depth = float(object->depth);
    TakeObjectSettings();
    if (object->flags & OBJECT_MANAGED) instanceFlags |= INSTANCE_MANAGED;
    else instanceFlags &= ~uint32_t(INSTANCE_MANAGED);
    instanceFlags |= INSTANCE_BBOX_DIRTY;
    MarkCollisionDirty();
}

void CInstance::ChangeObject(int32_t objectIdx)
{
    Instance_ChangedObjectList().AddUnique(this);
    instanceFlags |= INSTANCE_OBJECT_CHANGED;
    if (!objectBeforeChange) objectBeforeChange = object;
    objectIndex = objectIdx;
    object = Object_Data(objectIdx);
    if (!object) return;
    const bool legacy = g_GameFile.header.majorVersion <= 1;
    maskIndex = object->mask;
    if (legacy) depth = float(object->depth);
    TakeObjectSettings();
    if (legacy) {
        if (CRoom* room = Room_Current()) room->AddToDepthChangeList(this);
    }
    // The body goes with the old object; the new object's physics makes
    // the new one.
    Instance_RebuildPhysicsBody(this, Room_Current());
    instanceFlags |= INSTANCE_BBOX_DIRTY;
    MarkCollisionDirty();
}

void CInstance::CopyFrom(const CInstance& other, bool addToObjectLists)
{
    if (object) object->RemoveInstance(this);
    frameCountSeen = -1;
    id = other.id;
    spriteIndex = other.spriteIndex;
    sequencePlayhead = other.sequencePlayhead;
    sequenceSpeedFactor = other.sequenceSpeedFactor;
    imageIndex = other.imageIndex;
    imageSpeed = other.imageSpeed;
    imageXScale = other.imageXScale;
    imageYScale = other.imageYScale;
    imageAngle = other.imageAngle;
    imageAlpha = other.imageAlpha;
    imageBlend = other.imageBlend;
    maskIndex = other.maskIndex;
    depth = other.depth;
    x = other.x;
    y = other.y;
    xstart = other.xstart;
    ystart = other.ystart;
    xprevious = other.xprevious;
    yprevious = other.yprevious;
    direction = other.direction;
    speed = other.speed;
    friction = other.friction;
    gravityDirection = other.gravityDirection;
    gravity = other.gravity;
    hspeed = other.hspeed;
    vspeed = other.vspeed;
    if (other.Has(INSTANCE_BBOX_DIRTY)) {
        instanceFlags |= INSTANCE_BBOX_DIRTY;
        MarkCollisionDirty();
    }
    bboxLeft = other.bboxLeft;
    bboxTop = other.bboxTop;
    bboxRight = other.bboxRight;
    bboxBottom = other.bboxBottom;
    objectIndex = other.objectIndex;
    object = other.object;
    if (object && addToObjectLists) object->AddInstance(this);
    std::memcpy(alarm, other.alarm, sizeof alarm);

    // Instance variables: a deep copy of each value, the reference counts
    // kept as assignment keeps them. This instance is the write parent of
    // every reference copied (it may have been made while a pass marks, and
    // such a pass never traces it).
    ReleaseMembers(false, nullptr);
    LayOutSlots(VXObjectBase_SlotLayoutFor(objectIndex));
    GCRootScope parent(this);
    if (other.slots) {
        for (uint32_t i = 0; i < other.slotCount; ++i) {
            const RValue& v = other.slots[i];
            if (v.Kind() == VALUE_UNSET) continue;
            RValue* cell = SlotAt(other.SlotId(i));
            RValue_Assign(cell, &v);
        }
    }
    if (other.members) {
        for (auto& e : *other.members) {
            RValue* cell = SlotAt(e.key);
            RValue_Assign(cell, e.value);
        }
    }
    prototype = other.prototype;
    if (prototype) GC_WriteBarrier(this, prototype);

    instanceFlags = other.instanceFlags;
    NoteMotion();
    if (const InstancePathBlock* b = other.pathBlock) {
        SetPathIndex(b->pathIndex);
        SetPathPosition(b->pathPosition);
        SetPathSpeed(b->pathSpeed);
        SetPathScale(b->pathScale);
        SetPathOrientation(b->pathOrientation);
        SetPathEndAction(b->pathEndAction);
        PathBlock()->pathPositionPrevious = b->pathPositionPrevious;
        SetTimelineIndex(b->timelineIndex);
        SetTimelinePreviousPosition(b->timelinePrevious);
        SetTimelinePosition(b->timelinePosition);
        SetTimelineSpeed(b->timelineSpeed);
    }
    creationCode = other.creationCode;
    preCreateCode = other.preCreateCode;
    layer = other.layer;
    Instance_CopySkeleton(this, other);
}

void CInstance::RelinkObjectLists()
{
    if (objectBeforeChange) objectBeforeChange->RemoveInstance(this);
    objectBeforeChange = nullptr;
    if (object) {
        object->RemoveInstance(this);  // never listed twice
        // An instance deactivated this step stands in no object list; its
        // activation puts it back (listed now, it would be listed twice).
        if (!Has(INSTANCE_IN_DEACTIVATED_LIST)) object->AddInstance(this);
    }
}

void CInstance::RecreatePhysicsBody(CRoom* room) { Instance_RebuildPhysicsBody(this, room); }

// --- Position and motion.

void CInstance::SetPosition(float newX, float newY)
{
    if (!skeleton && newX == x && newY == y) return;
    if (skeleton) GetSkeleton();
    // The motion step sets a position that is not a number again each step.
    if (std::isnan(newX) || std::isnan(newY)) Instance_MotionNoted() = true;
    instanceFlags |= INSTANCE_BBOX_DIRTY;
    x = newX;
    y = newY;
    MarkCollisionDirty();
}

void CInstance::SetDirection(float d)
{
    d = std::fmod(d, 360.0f);
    if (d < 0) d += 360.0f;
    direction = d;
    UpdateHVSpeed();
}

void CInstance::SetSpeed(float s)
{
    if (s == speed) return;
    speed = s;
    UpdateHVSpeed();
}

void CInstance::SetHSpeed(float h)
{
    if (h == hspeed) return;
    hspeed = h;
    UpdateDirectionAndSpeed();
}

void CInstance::SetVSpeed(float v)
{
    if (v == vspeed) return;
    vspeed = v;
    UpdateDirectionAndSpeed();
}

void CInstance::AddMotion(float dir, float spd)
{
    const float r = dir * kPi / 180.0f;
    hspeed += std::cos(r) * spd;
    vspeed -= std::sin(r) * spd;
    UpdateDirectionAndSpeed();
}

void CInstance::SetFriction(float f)
{
    friction = f;
    NoteMotion();
}

void CInstance::SetGravity(float g)
{
    gravity = g;
    NoteMotion();
}

void CInstance::UpdateHVSpeed()
{
    const float r = direction * kPi / 180.0f;
    hspeed = SnapToInteger(std::cos(r) * speed);
    vspeed = SnapToInteger(-std::sin(r) * speed);
    instanceFlags |= INSTANCE_BBOX_DIRTY;
    NoteMotion();
    MarkCollisionDirty();
}

void CInstance::UpdateDirectionAndSpeed()
{
    NoteMotion();
    float d;
    if (hspeed == 0) {
        d = vspeed > 0 ? 270.0f : (vspeed < 0 ? 90.0f : 0.0f);
    } else {
        const float a = std::atan2(vspeed, hspeed) * 180.0f / kPi;
        d = a <= 0 ? -a : 360.0f - a;
    }
    direction = std::fmod(SnapToInteger(d), 360.0f);
    speed = SnapToInteger(std::sqrt(hspeed * hspeed + vspeed * vspeed));
    instanceFlags |= INSTANCE_BBOX_DIRTY;
    MarkCollisionDirty();
}

// --- Image and sprite.

void CInstance::SetImageXScale(float v)
{
    if (v == imageXScale) return;
    imageXScale = v;
    UpdateSimpleDrawFlag();
    instanceFlags |= INSTANCE_BBOX_DIRTY;
    MarkCollisionDirty();
}

void CInstance::SetImageYScale(float v)
{
    if (v == imageYScale) return;
    imageYScale = v;
    UpdateSimpleDrawFlag();
    instanceFlags |= INSTANCE_BBOX_DIRTY;
    MarkCollisionDirty();
}

void CInstance::SetImageAngle(float v)
{
    if (v == imageAngle) return;
    imageAngle = v;
    UpdateSimpleDrawFlag();
    instanceFlags |= INSTANCE_BBOX_DIRTY;
    MarkCollisionDirty();
}

void CInstance::UpdateSimpleDrawFlag()
{
    const bool simple =
        imageXScale == 1 && imageYScale == 1 && imageAngle == 0 && imageBlend == 0xFFFFFF && imageAlpha == 1;
    if (simple) instanceFlags |= INSTANCE_SIMPLE_DRAW;
    else instanceFlags &= ~uint32_t(INSTANCE_SIMPLE_DRAW);
}

void CInstance::SetSprite(int32_t sprite)
{
    if (sprite == spriteIndex) return;
    frameCountSeen = -1;
    spriteIndex = sprite;
    ReleaseSkeleton();
    const CSprite* data = Sprite_Data(sprite);
    if (data) GetSkeleton();
    const int32_t frames = data ? data->frameCount : 0;
    if (int32_t(imageIndex) >= frames) {
        // A sprite playing its own sequence starts at its first frame's key.
        const CSequence* own = data ? Sequence_ForSprite(sprite) : nullptr;
        CSequenceBaseTrack* track = own ? SpriteSequence_FramesTrack(*own) : nullptr;
        if (track && track->GetNumKeyframes() > 0) sequencePlayhead = track->GetKeyframeStore()->keyframes[0]->frame;
        imageIndex = 0;
    }
    instanceFlags |= INSTANCE_BBOX_DIRTY;
    MarkCollisionDirty();
}

void CInstance::SetMask(int32_t mask)
{
    if (mask == maskIndex) return;
    instanceFlags |= INSTANCE_BBOX_DIRTY;
    maskIndex = mask;
    MarkCollisionDirty();
}

int32_t CInstance::GetImageNumber() const
{
    if (skeleton && Sprite_Data(spriteIndex)) return Instance_SkeletonFrameCount(this);
    return Sprite_GetAnimFrameCount(spriteIndex);
}

// --- Activation.

void CInstance::SetDeactivated(bool on)
{
    const bool was = Has(INSTANCE_DEACTIVATED);
    if (!on && was) MarkCollisionDirty();
    if (on) instanceFlags |= INSTANCE_DEACTIVATED;
    else instanceFlags &= ~uint32_t(INSTANCE_DEACTIVATED);
    if (was != on) Instance_ActiveListsDirty() = true;
}

void CInstance::Activate()
{
    if (Has(INSTANCE_IN_DEACTIVATED_LIST)) Instance_ActivationChangeList().AddUnique(this);
    const bool was = Has(INSTANCE_DEACTIVATED);
    if (was) MarkCollisionDirty();
    instanceFlags &= ~uint32_t(INSTANCE_DEACTIVATED);
    if (was) Instance_ActiveListsDirty() = true;
}

void CInstance::Deactivate()
{
    if (!Has(INSTANCE_IN_DEACTIVATED_LIST)) Instance_ActivationChangeList().AddUnique(this);
    const bool was = Has(INSTANCE_DEACTIVATED);
    instanceFlags |= INSTANCE_DEACTIVATED;
    if (!was) Instance_ActiveListsDirty() = true;
}

// --- The path and timeline block.

InstancePathBlock* CInstance::PathBlock()
{
    if (!pathBlock) {
        pathBlock = new InstancePathBlock;
        Instance_MotionNoted() = true;
    }
    return pathBlock;
}

static float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

void CInstance::SetPathIndex(int32_t v) { PathBlock()->pathIndex = v; }
void CInstance::SetPathPosition(float v) { PathBlock()->pathPosition = Clamp01(v); }
void CInstance::SetPathPositionPrevious(float v) { PathBlock()->pathPositionPrevious = Clamp01(v); }
void CInstance::SetPathSpeed(float v) { PathBlock()->pathSpeed = v; }
void CInstance::SetPathScale(float v) { PathBlock()->pathScale = v; }
void CInstance::SetPathOrientation(float v) { PathBlock()->pathOrientation = v; }
void CInstance::SetPathEndAction(int32_t v) { PathBlock()->pathEndAction = v; }
void CInstance::SetPathOriginX(float v) { PathBlock()->pathOriginX = v; }
void CInstance::SetPathOriginY(float v) { PathBlock()->pathOriginY = v; }
void CInstance::SetTimelineIndex(int32_t v) { PathBlock()->timelineIndex = v; }
void CInstance::SetTimelinePreviousPosition(float v) { PathBlock()->timelinePrevious = v; }
void CInstance::SetTimelinePosition(float v) { PathBlock()->timelinePosition = v; }
void CInstance::SetTimelineSpeed(float v) { PathBlock()->timelineSpeed = v; }

void CInstance::MarkCollisionDirty()
{
    // An instance its room has let go never re-enters the collision lists:
    // nothing would take it out again before the collector frees it.
    if (engineLinked) Collision_MarkDirty(this);
}
