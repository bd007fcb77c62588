// The query run commands (see Instance_Queries.h).
//
// Tree searches first collect the candidates whose boxes meet the query and
// only then test them: a test may refresh a box, which moves the tree
// entry, and the tree must not change under a running search.
#include "instance/Instance_Queries.h"

#include <algorithm>
#include <cmath>

#include "ds/DS_List.h"
#include "host/Console.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Collision.h"
#include "instance/Collision_RTree.h"
#include "instance/Collision_Tests.h"
#include "instance/Instance_Builtins.h"
#include "instance/Instance_Commands.h"
#include "instance/Instance_ObjectWalk.h"
#include "instance/Instance_Rollback.h"
#include "instance/Object_Table.h"
#include "room/Room.h"
#include "room/Room_Table.h"

namespace {

// The number of entries the collision tree's root holds, which is what an
// object's instance count is weighed against. A root takes up to six
// entries: a tree of six boxes or fewer holds them all in its root; a
// larger one holds its two top nodes there. No tree holds nothing.
int32_t TreeRootCount()
{
    constexpr int32_t kRootEntries = 6;
    const RTree* tree = Collision_Tree();
    if (!tree) return 0;
    const int32_t leaves = tree->LeafCount();
    return leaves <= kRootEntries ? leaves : 2;
}

bool Gather(CInstance* candidate, void* context)
{
    static_cast<InstanceList*>(context)->push_back(candidate);
    return true;
}

// The tree's candidates for a rectangle, after the dirty boxes are brought
// up to date.
void TreeCandidates(const RTreeRect& rect, InstanceList& out)
{
    out.clear();
    Collision_EnsureTree().Search(rect, Gather, &out);
}

bool Matches(const CInstance* c, int32_t target, const char* note)
{
    if (c->Has(kInstanceSkipMask)) return false;
    if (target == kTargetAll) return true;
    if (target >= kFirstInstanceId) return c->id == target;
    if (target < 0) MainConsole.Output("%s\n", note);
    return Instance_MatchesObject(c, target);
}

// Visits a list's instances in order until `visit` answers false. The list
// is read in place while no visit can run code: refreshing the box of an
// instance with skeleton state may run its animation events, which may make
// or destroy instances. From the first such instance on, the walk goes on
// over a copy of the rest of the list taken then, which holds what a copy
// taken at the start would, since nothing has run before it.
template <class Node, class Next, class Item, class Visit>
void WalkInPlace(Node* first, Next next, Item item, Visit& visit)
{
    for (Node* n = first; n; n = next(n)) {
        CInstance* i = item(n);
        if (i->skeleton) {
            InstanceList rest;
            for (Node* m = n; m; m = next(m)) rest.push_back(item(m));
            for (CInstance* r : rest)
                if (!visit(r)) return;
            return;
        }
        if (!visit(i)) return;
    }
}

// Visits what the shape and point queries walk, in list order, until
// `visit` answers false: the room's active list, one instance, or the
// object's instances with descendants.
template <class Visit>
void WalkTarget(int32_t target, Visit visit)
{
    if (target == kTargetAll) {
        if (CRoom* room = Room_Current())
            WalkInPlace(
                room->activeHead, [](CInstance* i) { return i->next; }, [](CInstance* i) { return i; }, visit);
        return;
    }
    if (target >= kFirstInstanceId) {
        if (CInstance* i = CInstance_Find(target)) visit(i);
        return;
    }
    if (const CObject* object = Object_Data(target))
        WalkInPlace(
            object->instancesWithDescendants.first, [](auto* node) { return node->next; },
            [](auto* node) { return node->item; }, visit);
}

// The matches of a target walk: the first is returned; with a list all are
// appended, without one the walk stops at the first.
template <class Test>
CInstance* CollectWalked(int32_t target, InstanceList* list, Test&& test)
{
    CInstance* first = nullptr;
    WalkTarget(target, [&](CInstance* c) {
        if (!test(c)) return true;
        if (!first) first = c;
        if (!list) return false;
        list->push_back(c);
        return true;
    });
    return first;
}

// Collects the matches of a candidate walk: the first is returned; with a
// list all are appended, without one the walk stops at the first.
template <class Test>
CInstance* Collect(const InstanceList& candidates, InstanceList* list, Test&& test)
{
    CInstance* first = nullptr;
    for (CInstance* c : candidates) {
        if (!test(c)) continue;
        if (!first) first = c;
        if (!list) break;
        list->push_back(c);
    }
    return first;
}

void AddToTree(CInstance* i)
{
    // The box goes in as it is now; a stale one is brought up to date first.
    if (i->Has(INSTANCE_BBOX_DIRTY)) Collision_ComputeBox(i, false);
    Collision_InsertInstance(i);
}

// The caller moved to (x, y) with its box computed there, for one place
// test; the position and box exactly as they were afterwards. The box is
// not written to the tree while the caller stands there.
struct TrialPlacement {
    TrialPlacement(CInstance* instance, float x, float y)
        : i(instance), ox(instance->x), oy(instance->y), left(instance->bboxLeft), top(instance->bboxTop),
          right(instance->bboxRight), bottom(instance->bboxBottom), wasDirty(instance->Has(INSTANCE_BBOX_DIRTY))
    {
        i->SetPosition(x, y);
        Collision_ComputeBox(i, false);
    }
    ~TrialPlacement()
    {
        i->SetPosition(ox, oy);
        i->bboxLeft = left;
        i->bboxTop = top;
        i->bboxRight = right;
        i->bboxBottom = bottom;
        // A box that was stale stays marked so (putting the caller back
        // where it stood does not mark it, and the trial cleared the mark).
        if (wasDirty) i->instanceFlags |= INSTANCE_BBOX_DIRTY;
    }
    TrialPlacement(const TrialPlacement&) = delete;
    TrialPlacement& operator=(const TrialPlacement&) = delete;
    RTreeRect Box() const { return RTreeRect_FromCorners(i->bboxLeft, i->bboxTop, i->bboxRight, i->bboxBottom); }

    CInstance* i;
    float ox, oy, left, top, right, bottom;
    bool wasDirty;
};

CInstance* SelfInstance(VXObjectBase* caller)
{
    CInstance* me = Instance_Cast(caller);
    if (!me) Error_Raise("current self is not an instance");
    return me;
}

}  // namespace

void Instance_TargetWalk(VXObjectBase* self, VXObjectBase* other, int32_t target, InstanceList& out)
{
    out.clear();
    if (target == -1 || target == -2) {
        if (CInstance* i = Instance_Cast(target == -1 ? self : other)) out.push_back(i);
        return;
    }
    if (target == kTargetAll) {
        if (CRoom* room = Room_Current())
            for (CInstance* i = room->activeHead; i; i = i->next) out.push_back(i);
        return;
    }
    if (target >= kFirstInstanceId) {
        if (CInstance* i = CInstance_Find(target)) out.push_back(i);
        return;
    }
    const CObject* object = target >= 0 ? Object_Data(target) : nullptr;
    if (!object) return;
    Instance_WalkObjectOnce(*object, [&out](CInstance* i) {
        out.push_back(i);
        return true;
    });
}

// --- Choosing tree or lists.

int32_t Collision_AddObjectInstances(int32_t target, CObject** objectOut)
{
    CObject* object = (target >= 0 && target < kFirstInstanceId) ? Object_Data(target) : nullptr;
    if (objectOut) *objectOut = object;
    // A rollback game keeps managed instances out of the tree.
    if (target >= kFirstInstanceId || (object && (object->flags & OBJECT_MANAGED) && RollbackMode_Get()))
        return kQueryLists;
    const uint32_t skip = Collision_SkipMask();
    if (target == kTargetAll) {
        if (Collision_AllObjectsAdded()) return kQueryTree;
        Collision_AllObjectsAdded() = true;
        Object_ForEach([skip](CObject* o) {
            if (o->flags & (OBJECT_COLLISION | OBJECT_MADE_COLLIDABLE)) return;
            o->flags |= OBJECT_MADE_COLLIDABLE;
            for (auto* node = o->instances.first; node; node = node->next) {
                CInstance* i = node->item;
                if (i->Has(skip) || !Instance_MaskSprite(i)) continue;
                AddToTree(i);
            }
        });
        return kQueryTree;
    }
    if (!object || object->instancesWithDescendants.count == 0) return kQueryNothing;
    // An object with fewer instances than the tree's root holds entries is
    // walked (see the header).
    if (object->instancesWithDescendants.count < TreeRootCount()) return kQueryLists;
    if ((object->flags & (OBJECT_COLLISION | OBJECT_MADE_COLLIDABLE)) || Collision_AllObjectsAdded())
        return kQueryTree;
    object->MarkCollidable();
    for (auto* node = object->instancesWithDescendants.first; node; node = node->next)
        if (!node->item->Has(skip)) AddToTree(node->item);
    return kQueryTree;
}

// --- Shape queries.

CInstance* Collision_Shape(VXObjectBase* caller, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                           bool notMe, InstanceList* list)
{
    return CollectWalked(target, list, [&](CInstance* c) {
        return !c->Has(kInstanceSkipMask) && !(notMe && c == caller) &&
               Instance_CollisionEllipse(c, x1, y1, x2, y2, precise);
    });
}

namespace {

// The candidates of a shape query: the tree's (brought up to date first)
// when the target is searched there, else the target's lists. False when
// nothing can match.
template <class SearchTree>
bool ShapeCandidates(int32_t target, InstanceList& out, SearchTree&& searchTree)
{
    const int32_t where = Collision_AddObjectInstances(target, nullptr);
    if (where == kQueryTree) {
        Collision_FlushDirty();
        searchTree(out);
        return true;
    }
    if (where != kQueryLists) return false;
    Instance_TargetWalk(nullptr, nullptr, target, out);
    return true;
}

}  // namespace

CInstance* Collision_Line(VXObjectBase* caller, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                          bool notMe, InstanceList* list)
{
    InstanceList candidates;
    if (!ShapeCandidates(target, candidates, [&](InstanceList& out) {
            Collision_EnsureTree().SearchLine(x1, y1, x2, y2, Gather, &out);
        }))
        return nullptr;
    return Collect(candidates, list, [&](CInstance* c) {
        return Matches(c, target, "not sure if this should happen") && !(notMe && c == caller) &&
               Instance_CollisionLine(c, x1, y1, x2, y2, precise);
    });
}

CInstance* Collision_Rectangle(VXObjectBase* caller, float x1, float y1, float x2, float y2, int32_t target,
                               bool precise, bool notMe, InstanceList* list)
{
    const CInstance* me = Instance_Cast(caller);
    if (notMe && me && target == me->id) return nullptr;
    InstanceList candidates;
    if (!ShapeCandidates(target, candidates,
                         [&](InstanceList& out) { TreeCandidates(RTreeRect_FromCorners(x1, y1, x2, y2), out); }))
        return nullptr;
    return Collect(candidates, list, [&](CInstance* c) {
        return Matches(c, target, "not sure if this should happen") && !(notMe && c == caller) &&
               Instance_CollisionRectangle(c, x1, y1, x2, y2, precise);
    });
}

CInstance* Collision_Point(VXObjectBase* caller, float x, float y, int32_t target, bool precise, bool notMe,
                           InstanceList* list)
{
    CollisionPointTest point(x, y, precise);
    return CollectWalked(target, list, [&](CInstance* c) {
        return !c->Has(kInstanceSkipMask) && !(notMe && c == caller) && point.Hits(c);
    });
}

// --- Place tests.

CInstance* Instance_Place(VXObjectBase* caller, float x, float y, int32_t target, InstanceList* list)
{
    CInstance* me = SelfInstance(caller);
    if (!me || !Room_Current()) return nullptr;
    const int32_t where = Collision_AddObjectInstances(target, nullptr);
    if (where != kQueryTree && where != kQueryLists) return nullptr;
    InstanceList candidates;
    if (where == kQueryTree) {
        Collision_FlushDirty();
        TrialPlacement trial(me, x, y);
        TreeCandidates(trial.Box(), candidates);
        return Collect(candidates, list, [&](CInstance* c) {
            return c != me && Matches(c, target, "Not sure if this should happen") && Collision_Instance(c, me, false);
        });
    }
    const float ox = me->x, oy = me->y;
    me->SetPosition(x, y);
    Instance_TargetWalk(nullptr, nullptr, target, candidates);
    CInstance* found = Collect(candidates, list, [&](CInstance* c) {
        return !c->Has(kInstanceSkipMask) && Collision_Instance(c, me, true);
    });
    me->SetPosition(ox, oy);
    return found;
}

bool Place_Meeting(VXObjectBase* caller, int32_t target, float x, float y)
{
    return Instance_Place(caller, x, y, target, nullptr) != nullptr;
}

bool Place_Empty(VXObjectBase* caller, float x, float y, int32_t target)
{
    if (!SelfInstance(caller) || !Room_Current()) return true;
    return Instance_Place(caller, x, y, target, nullptr) == nullptr;
}

bool Place_Free(VXObjectBase* caller, float x, float y)
{
    CInstance* me = SelfInstance(caller);
    CRoom* room = Room_Current();
    if (!me || !room) return true;
    if (RollbackMode_Get()) {
        // Managed instances are out of the tree: the room's active list,
        // solid instances only.
        InstanceList solids;
        for (CInstance* c = room->activeHead; c; c = c->next)
            if (c != me && c->Has(INSTANCE_SOLID) && !c->Has(kInstanceSkipMask)) solids.push_back(c);
        if (solids.empty()) return true;
        const float ox = me->x, oy = me->y;
        me->SetPosition(x, y);
        bool free = true;
        for (CInstance* c : solids)
            if (Collision_Instance(c, me, true)) {
                free = false;
                break;
            }
        me->SetPosition(ox, oy);
        return free;
    }
    Collision_FlushDirty();
    TrialPlacement trial(me, x, y);
    InstanceList candidates;
    TreeCandidates(trial.Box(), candidates);
    for (CInstance* c : candidates) {
        if (c == me || !c->Has(INSTANCE_SOLID) || c->Has(kInstanceSkipMask)) continue;
        if (Collision_Instance(c, me, false)) return false;
    }
    return true;
}

// --- Position tests.

CInstance* Instance_Position(float x, float y, int32_t target, InstanceList* list)
{
    CollisionPointTest point(x, y, true);
    return CollectWalked(target, list, [&](CInstance* c) { return !c->Has(kInstanceSkipMask) && point.Hits(c); });
}

bool Position_Meeting(float x, float y, int32_t target) { return Instance_Position(x, y, target, nullptr) != nullptr; }

bool Position_MeetingTree(float x, float y, int32_t target)
{
    const int32_t where = Collision_AddObjectInstances(target, nullptr);
    if (where == kQueryLists) return Position_Meeting(x, y, target);
    if (where != kQueryTree) return false;
    Collision_FlushDirty();
    if (Options_IntegerCollision()) {
        x = std::trunc(x);
        y = std::trunc(y);
    }
    InstanceList candidates;
    TreeCandidates({x, y, x, y}, candidates);
    for (CInstance* c : candidates)
        if (Matches(c, target, "not sure if this should happen") && Instance_CollisionPoint(c, x, y, true)) return true;
    return false;
}

namespace {

// The active instances covering the point, collected before anything runs
// events.
InstanceList Covering(float x, float y)
{
    InstanceList out;
    if (CRoom* room = Room_Current())
        for (CInstance* i = room->activeHead; i; i = i->next)
            if (!i->Has(kInstanceSkipMask) && Instance_CollisionPoint(i, x, y, true)) out.push_back(i);
    return out;
}

}  // namespace

void Position_Destroy(float x, float y)
{
    for (CInstance* i : Covering(x, y)) Instance_Destroy(i);
}

void Position_Change(float x, float y, int32_t objectIndex, bool perform)
{
    if (!Object_Exists(objectIndex)) {
        Error_Raise("Asking to change into non-existing object: %d", objectIndex);
        return;
    }
    for (CInstance* i : Covering(x, y))
        if (i->objectIndex != objectIndex) Instance_Change(i, objectIndex, perform);
}

// --- Distances and lists.

float Instance_BoxDistance(CInstance* a, CInstance* b)
{
    if (!a || a == b || a->Has(kInstanceSkipMask)) return 1000000.0f;
    Compute_BoundingBox(a, false);
    Compute_BoundingBox(b, false);
    float dx = 0, dy = 0;
    if (a->bboxRight < b->bboxLeft) dx = a->bboxRight - b->bboxLeft;
    else if (a->bboxLeft > b->bboxRight) dx = a->bboxLeft - b->bboxRight;
    if (a->bboxBottom < b->bboxTop) dy = a->bboxBottom - b->bboxTop;
    else if (a->bboxTop > b->bboxBottom) dy = a->bboxTop - b->bboxBottom;
    return std::sqrt(dx * dx + dy * dy);
}

void Collision_FillList(InstanceList& found, CDS_List* list, float x, float y, bool ordered)
{
    if (ordered) {
        auto distance = [x, y](const CInstance* i) {
            const float dx = i->x - x, dy = i->y - y;
            return dx * dx + dy * dy;
        };
        std::sort(found.begin(), found.end(),
                  [&](const CInstance* a, const CInstance* b) { return distance(a) < distance(b); });
    }
    for (const CInstance* i : found) {
        RValue ref = RValue_Undefined();
        RValue_SetInstanceRef(ref, i->id);
        list->Add(&ref);
    }
}

// --- Managed instances and the tree.

void Run_ExcludeManagedInstances()
{
    Collision_SkipMask() |= INSTANCE_MANAGED;
    Collision_RebuildTree(true);
}

void Run_IncludeManagedInstances()
{
    Collision_SkipMask() &= ~uint32_t(INSTANCE_MANAGED);
    Collision_RebuildTree(true);
}
