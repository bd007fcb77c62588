// The collision tree's bookkeeping: the one tree of the room, the dirty and
// event work lists, and the instances' entries in the tree.
//
// Boxes are recomputed lazily: a change that can move a box marks the
// instance dirty (flag INSTANCE_BBOX_DIRTY) and links it at the head of the
// dirty list; Collision_FlushDirty, run before every tree search, recomputes
// those boxes and moves their tree entries. An instance's entry is its
// proxy in the tree (collisionProxy); the tree is asked whether the proxy
// still holds the instance before it is moved or removed, so an instance
// whose flag outlived its tree (a replaced tree) never touches another
// instance's entry.
#include <cstddef>

#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Collision.h"
#include "instance/Collision_Lists.h"
#include "instance/Collision_RTree.h"
#include "instance/Instance_Rollback.h"
#include "instance/Object_Table.h"
#include "room/Room.h"
#include "room/Room_Table.h"

namespace {

constexpr int kInitialNodes = 1024;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// CInstance is not standard-layout (it has a virtual table), but its list
// nodes sit at fixed offsets, which is all the lists need.
const size_t kDirtyOffset = offsetof(CInstance, collisionDirtyLink);
const size_t kEventOffset = offsetof(CInstance, collisionEventLink);
#pragma GCC diagnostic pop

RTree* g_tree = nullptr;
bool g_allObjectsAdded = false;
uint32_t g_skipMask = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_DESTROY_PENDING |
                      INSTANCE_IN_COLLISION_TREE;

bool TakesPart(const CInstance* instance)
{
    const CObject* object = instance->object;
    return object && ((object->flags & (OBJECT_COLLISION | OBJECT_MADE_COLLIDABLE)) != 0 ||
                      instance->Has(INSTANCE_SOLID));
}

RTreeRect BoxOf(const CInstance* i)
{
    return RTreeRect_FromCorners(i->bboxLeft, i->bboxTop, i->bboxRight, i->bboxBottom);
}

// The instance's own entry in the tree, or none.
bool HasEntry(const CInstance* instance)
{
    return g_tree && g_tree->InstanceOf(instance->collisionProxy) == instance;
}

// The entry follows the instance's box, made when there is none.
void PlaceEntry(CInstance* instance)
{
    if (HasEntry(instance)) g_tree->Move(instance->collisionProxy, BoxOf(instance));
    else instance->collisionProxy = g_tree->Insert(BoxOf(instance), instance);
    instance->instanceFlags |= INSTANCE_IN_COLLISION_TREE;
}

void NewTree()
{
    delete g_tree;
    g_tree = new RTree(kInitialNodes);
}

}  // namespace

CollisionWorkList& Collision_DirtyList()
{
    static CollisionWorkList list(kDirtyOffset);
    return list;
}

CollisionWorkList& Collision_EventList()
{
    static CollisionWorkList list(kEventOffset);
    return list;
}

RTree* Collision_Tree() { return g_tree; }

RTree& Collision_EnsureTree()
{
    if (!g_tree) NewTree();
    return *g_tree;
}

bool Collision_TreeExists() { return g_tree != nullptr; }
bool& Collision_AllObjectsAdded() { return g_allObjectsAdded; }
uint32_t& Collision_SkipMask() { return g_skipMask; }

void Collision_MarkDirty(CInstance* instance)
{
    if (!TakesPart(instance)) return;
    Collision_DirtyList().LinkAtHead(instance);
    Collision_MarkEventDirty(instance);
}

void Collision_MarkEventDirty(CInstance* instance)
{
    if (instance->object && (instance->object->flags & OBJECT_COLLISION))
        Collision_EventList().LinkAtHead(instance);
}

void Collision_UpdateTree(CInstance* instance, float oldLeft, float oldTop, float oldRight, float oldBottom)
{
    const bool inTree = instance->Has(INSTANCE_IN_COLLISION_TREE);
    if (!inTree && (instance->Has(kInstanceSkipMask) || !instance->EngineLinked())) return;
    const CObject* object = instance->object;
    if (!object || !(object->flags & OBJECT_COLLIDABLE)) return;
    if (!g_allObjectsAdded && !TakesPart(instance)) return;
    // A rollback session finds the collisions of managed instances over the
    // object pairs instead, in an order every peer shares.
    if (instance->Has(INSTANCE_MANAGED) && Instance_RollbackFrames().active) return;
    Collision_EnsureTree();
    // A box that did not change (a speed change, a place test that put the
    // instance back) keeps its entry.
    if (inTree && oldLeft == instance->bboxLeft && oldTop == instance->bboxTop && oldRight == instance->bboxRight &&
        oldBottom == instance->bboxBottom)
        return;
    PlaceEntry(instance);
}

void Collision_AddInstance(CInstance* instance)
{
    Collision_EnsureTree();
    Collision_ComputeBox(instance, true);
    Collision_MarkEventDirty(instance);
}

void Collision_RemoveInstance(CInstance* instance)
{
    if (instance->Has(INSTANCE_IN_COLLISION_TREE) && HasEntry(instance)) g_tree->Remove(instance->collisionProxy);
    instance->instanceFlags &= ~uint32_t(INSTANCE_IN_COLLISION_TREE);
    instance->collisionProxy = -1;
    Collision_DirtyList().Unlink(instance);
    Collision_EventList().Unlink(instance);
}

void Collision_InsertInstance(CInstance* instance)
{
    Collision_EnsureTree();
    PlaceEntry(instance);
}

bool Collision_InTree(const CInstance* instance)
{
    return instance->Has(INSTANCE_IN_COLLISION_TREE) && HasEntry(instance);
}

void Collision_FlushDirty()
{
    CollisionWorkList& dirty = Collision_DirtyList();
    while (!dirty.Empty()) {
        CInstance* instance = dirty.InstanceOf(dirty.head.next);
        dirty.Unlink(instance);
        if (!instance->Has(kInstanceSkipMask)) Collision_ComputeBox(instance, true);
    }
}

void Collision_ResetTree()
{
    NewTree();
    Collision_DirtyList().Clear();
    Collision_EventList().Clear();
    // The room's instances are no longer in the (new) tree; their flags say
    // so, which keeps an unchanged box from skipping its re-entry.
    if (CRoom* room = Room_Current()) {
        for (CInstance* i = room->activeHead; i; i = i->next) i->instanceFlags &= ~uint32_t(INSTANCE_IN_COLLISION_TREE);
        for (CInstance* i = room->deactivatedHead; i; i = i->next)
            i->instanceFlags &= ~uint32_t(INSTANCE_IN_COLLISION_TREE);
    }
}

void Collision_RebuildTree(bool clearCollidable)
{
    NewTree();
    g_allObjectsAdded = false;
    CRoom* room = Room_Current();
    if (!room) return;
    if (clearCollidable) Object_ForEach([](CObject* object) { object->flags &= ~uint32_t(OBJECT_MADE_COLLIDABLE); });
    for (CInstance* i = room->activeHead; i; i = i->next) {
        i->instanceFlags = (i->instanceFlags & ~uint32_t(INSTANCE_IN_COLLISION_TREE)) | INSTANCE_BBOX_DIRTY;
        if (TakesPart(i)) {
            Collision_DirtyList().LinkAtHead(i);
            Collision_MarkEventDirty(i);
        }
        if (!i->Has(g_skipMask) && i->object && (i->object->flags & OBJECT_COLLIDABLE))
            Collision_ComputeBox(i, true);
    }
    for (CInstance* i = room->deactivatedHead; i; i = i->next)
        i->instanceFlags &= ~uint32_t(INSTANCE_IN_COLLISION_TREE);
}

void Collision_Free()
{
    delete g_tree;
    g_tree = nullptr;
    g_allObjectsAdded = false;
    Collision_DirtyList().Clear();
    Collision_EventList().Clear();
}
