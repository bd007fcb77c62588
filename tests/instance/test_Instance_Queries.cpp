// The collision, place and position queries: the tree and list searches
// agree, the caller comes back exactly as it was, targets filter by object,
// parent and id, and the builtins answer references, noone, counts and
// ordered lists.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "Builtin_Caller.h"
#include "Collision_World.h"
#include "ds/DS_List.h"
#include "ds/DS_Table.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Collision.h"
#include "instance/Collision_RTree.h"
#include "instance/Instance_Commands.h"
#include "instance/Instance_Queries.h"
#include "instance/Instance_Rollback.h"
#include "instance/Object_Table.h"
#include "room/Room.h"
#include "script/Code_Frame.h"

namespace {

int32_t RefId(const ScriptVar& v)
{
    EXPECT_EQ(v.Kind(), VALUE_REF);
    return int32_t(uint32_t(v.Value().v64));
}

class InstanceQueriesTest : public CollisionWorld {
protected:
    void SetUp() override
    {
        CollisionWorld::SetUp();
        sprite = AddSprite();
        mover = AddObject(sprite);
        wall = AddObject(sprite, true);
        few = AddObject(sprite);
        many = AddObject(sprite);
        me = Add(0, 0, mover);
    }
    int32_t sprite = -1, mover = -1, wall = -1, few = -1, many = -1;
    CInstance* me = nullptr;
};

TEST_F(InstanceQueriesTest, PlaceTestsThroughTheTreeAndTheListsAgree)
{
    // `many` has enough instances to be searched in the tree; `few` has
    // fewer than the tree's root then holds entries (two), and is walked.
    for (int k = 0; k < 8; ++k) Add(100 + 40 * k, 0, many);
    Add(100, 100, few);
    EXPECT_EQ(Collision_AddObjectInstances(many, nullptr), kQueryTree);
    EXPECT_TRUE(Object_Data(many)->flags & OBJECT_MADE_COLLIDABLE);
    EXPECT_EQ(Collision_AddObjectInstances(few, nullptr), kQueryLists);
    EXPECT_EQ(Collision_AddObjectInstances(wall, nullptr), kQueryNothing);  // no instances
    EXPECT_EQ(Collision_AddObjectInstances(me->id, nullptr), kQueryLists);

    Compute_BoundingBox(me, false);
    const float box[4] = {me->bboxLeft, me->bboxTop, me->bboxRight, me->bboxBottom};
    struct Case {
        int32_t target;
        float x, y;
        bool hit;
    } const cases[] = {{many, 90, 0, true},  {many, 83, 0, false}, {many, 130, 0, true},
                       {few, 90, 100, true}, {few, 83, 100, false}, {few, 90, 0, false},
                       {kTargetAll, 90, 100, true}, {kTargetAll, 50, 50, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(Place_Meeting(me, c.target, c.x, c.y), c.hit) << c.target << " at " << c.x << "," << c.y;
        EXPECT_EQ(Place_Empty(me, c.x, c.y, c.target), !c.hit);
        // The caller is back where it was, and so is its box (once brought
        // up to date: the list walk leaves it marked dirty).
        EXPECT_EQ(me->x, 0);
        EXPECT_EQ(me->y, 0);
        Compute_BoundingBox(me, false);
        EXPECT_EQ(me->bboxLeft, box[0]);
        EXPECT_EQ(me->bboxRight, box[2]);
    }
    EXPECT_TRUE(Place_Free(me, 90, 0));  // nothing there is solid
    CInstance* block = Add(200, 200, wall);
    EXPECT_FALSE(Place_Free(me, 190, 200));
    EXPECT_EQ(Instance_Place(me, 190, 200, wall, nullptr), block);
    EXPECT_EQ(Instance_Place(me, 190, 200, block->id, nullptr), block);

    Add(300, 300, many);
    Add(310, 300, many);
    InstanceList all;
    EXPECT_NE(Instance_Place(me, 305, 300, many, &all), nullptr);
    EXPECT_EQ(all.size(), 2u);

    // Not an instance: the error, and nothing found.
    ErrorSuppressScope guard;
    EXPECT_EQ(Instance_Place(nullptr, 0, 0, many, nullptr), nullptr);
    EXPECT_TRUE(guard.Failed());
}

// An object is walked while it has fewer instances than the collision
// tree's root holds entries: every box of a tree of six or fewer, two in a
// larger tree. An object searched in the tree joins it.
TEST_F(InstanceQueriesTest, ObjectsWithFewerInstancesThanTheTreeRootHoldsAreWalked)
{
    const int32_t one = AddObject(sprite), two = AddObject(sprite), three = AddObject(sprite);
    Add(0, 200, one);
    for (int k = 0; k < 2; ++k) Add(40 * k, 240, two);
    for (int k = 0; k < 3; ++k) Add(40 * k, 280, three);
    for (int k = 0; k < 3; ++k) Add(40 * k, 320, wall);  // solid: in the tree from the start
    ASSERT_EQ(Collision_EnsureTree().LeafCount(), 3);
    struct Case {
        int32_t object;
        int32_t where;
        int32_t leavesAfter;
    } const cases[] = {
        {one, kQueryLists, 3},  {two, kQueryLists, 3}, {three, kQueryTree, 6},  // a root of three
        {two, kQueryLists, 6},                                                  // a root of six
        {-1, 0, 7},                                                             // one more wall
        {one, kQueryLists, 7},  {two, kQueryTree, 9},                           // a root of two
    };
    for (const Case& c : cases) {
        if (c.object < 0) {
            Add(200, 320, wall);
        } else {
            EXPECT_EQ(Collision_AddObjectInstances(c.object, nullptr), c.where) << c.object;
            EXPECT_EQ(Place_Meeting(me, c.object, 0, 200), c.object == one) << c.object;
        }
        EXPECT_EQ(Collision_EnsureTree().LeafCount(), c.leavesAfter) << c.object;
    }
}

// A rollback game keeps managed instances out of the collision tree: the
// queries walk a managed object's list instead, and place_free walks the
// room's solid instances, so managed walls are still met.
TEST_F(InstanceQueriesTest, RollbackGamesFindManagedInstancesOutsideTheTree)
{
    for (int k = 0; k < 8; ++k) Add(100 + 40 * k, 0, wall);
    Object_Data(wall)->flags |= OBJECT_MANAGED;
    for (CInstance* i = room->activeHead; i; i = i->next)
        if (i->objectIndex == wall) i->instanceFlags |= INSTANCE_MANAGED;
    RollbackMode_Set(true);
    Run_ExcludeManagedInstances();
    struct Restore {
        ~Restore()
        {
            RollbackMode_Set(false);
            Run_IncludeManagedInstances();
        }
    } restore;
    EXPECT_EQ(Collision_AddObjectInstances(wall, nullptr), kQueryLists);
    EXPECT_TRUE(Place_Meeting(me, wall, 90, 0));
    EXPECT_FALSE(Place_Meeting(me, wall, 83, 0));
    EXPECT_FALSE(Place_Free(me, 90, 0));
    EXPECT_TRUE(Place_Free(me, 83, 0));
    EXPECT_EQ(me->x, 0);
}

TEST_F(InstanceQueriesTest, PlaceTestsWhereTheCallerStandsLeaveAStaleBoxStale)
{
    // The caller takes no part in collisions, so its box goes stale without
    // a tree entry to follow it. A place test at its own position computes
    // the box there and puts the old one back: the old one must still be
    // known to be stale.
    for (int k = 0; k < 8; ++k) Add(40 + 40 * k, 0, many);  // searched in the tree
    Add(40, 40, wall);
    for (const char* name : {"place_free", "place_meeting"}) {
        const bool meeting = std::string(name) == "place_meeting";
        me->SetImageXScale(1);
        me->SetImageYScale(1);
        Compute_BoundingBox(me, false);
        ASSERT_EQ(me->bboxRight, 16);
        me->SetImageXScale(4);  // 64 pixels: the instance at (40, 0) and the wall at (40, 40)
        me->SetImageYScale(4);
        EXPECT_TRUE(meeting ? Place_Meeting(me, many, me->x, me->y) : !Place_Free(me, me->x, me->y)) << name;
        Compute_BoundingBox(me, false);
        EXPECT_EQ(me->bboxRight, 64) << name;
        EXPECT_EQ(me->bboxBottom, 64) << name;
    }
}

TEST_F(InstanceQueriesTest, ShapeQueriesTargetsAndNotMe)
{
    const int32_t child = AddObject(sprite, false, false, many);
    CInstance* parentOne = Add(100, 0, many);
    CInstance* kid = Add(200, 0, child);
    // The parent's target finds the child's instance too.
    EXPECT_EQ(Collision_Point(me, 205, 5, many, false, false, nullptr), kid);
    EXPECT_EQ(Collision_Point(me, 205, 5, child, false, false, nullptr), kid);
    EXPECT_EQ(Collision_Point(me, 105, 5, child, false, false, nullptr), nullptr);
    // Several matches: the first the tree gives (its order is its own).
    InstanceList both;
    CInstance* first = Collision_Rectangle(me, 90, 0, 210, 4, kTargetAll, false, false, &both);
    EXPECT_EQ((std::set<CInstance*>{both.begin(), both.end()}), (std::set<CInstance*>{parentOne, kid}));
    EXPECT_EQ(first, both.front());
    EXPECT_EQ(Collision_Line(me, 0, 8, 300, 8, child, false, false, nullptr), kid);
    EXPECT_EQ(Collision_Shape(me, 95, -5, 125, 25, many, false, false, nullptr), parentOne);
    // Not-me leaves the caller out, and its own id finds nothing.
    EXPECT_EQ(Collision_Point(me, 5, 5, kTargetAll, false, true, nullptr), nullptr);
    EXPECT_EQ(Collision_Point(me, 5, 5, kTargetAll, false, false, nullptr), me);
    EXPECT_EQ(Collision_Rectangle(me, 0, 0, 300, 10, me->id, false, true, nullptr), nullptr);

    InstanceList found;
    CInstance* crossed = Collision_Line(me, 0, 8, 300, 8, kTargetAll, false, false, &found);
    EXPECT_EQ((std::set<CInstance*>{found.begin(), found.end()}), (std::set<CInstance*>{me, parentOne, kid}));
    EXPECT_EQ(crossed, found.front());

    // Positions: through the tree or the lists, the same answer.
    EXPECT_TRUE(Position_MeetingTree(205, 5, many));
    EXPECT_TRUE(Position_Meeting(205, 5, many));
    EXPECT_FALSE(Position_MeetingTree(150, 5, many));
    EXPECT_EQ(Instance_Position(205, 5, kTargetAll, nullptr), kid);
    kid->instanceFlags |= INSTANCE_DEACTIVATED;
    EXPECT_FALSE(Position_MeetingTree(205, 5, many));
    EXPECT_EQ(Instance_Position(205, 5, kTargetAll, nullptr), nullptr);
}

TEST_F(InstanceQueriesTest, BuiltinsAnswerReferencesNooneCountsAndOrderedLists)
{
    CInstance* far = Add(8, 0, many);  // older in the list, farther from (20, 4)
    CInstance* near = Add(20, 0, many);
    EXPECT_EQ(RefId(CallBuiltin("instance_place", me, {10, 0, double(many)})), far->id);
    EXPECT_EQ(CallBuiltin("instance_place", me, {500, 0, double(many)}).Real(), -4);
    EXPECT_EQ(CallBuiltin("place_meeting", me, {10, 0, -4}).Real(), 0);  // noone: no test
    EXPECT_EQ(CallBuiltin("place_meeting", me, {10, 0, double(many)}).Real(), 1);
    EXPECT_EQ(CallBuiltin("place_empty", me, {10, 0}).Real(), 0);   // two arguments: all instances
    EXPECT_EQ(CallBuiltin("place_empty", me, {500, 0}).Real(), 1);
    EXPECT_EQ(CallBuiltin("collision_point", me, {21, 4, double(many), 0, 0}).Real() != -4, true);

    const ScriptVar meeting = CallBuiltin("position_meeting", me, {500, 500, double(wall)});
    EXPECT_EQ(meeting.Kind(), VALUE_BOOL);
    EXPECT_FALSE(meeting.Bool());

    const int32_t list = DsList_CreateIndex();
    // Ordered: nearest to the point first; unordered: as found.
    EXPECT_EQ(CallBuiltin("collision_point_list", me, {20, 4, double(many), 0, 0, double(list), 1}).Real(), 2);
    CDS_List* l = DsList_Table().Get(list);
    ASSERT_EQ(l->Size(), 2);
    EXPECT_EQ(int32_t(uint32_t(l->Get(0)->v64)), near->id);
    EXPECT_EQ(int32_t(uint32_t(l->Get(1)->v64)), far->id);
    l->Clear();
    EXPECT_EQ(CallBuiltin("collision_point_list", me, {20, 4, double(many), 0, 0, double(list), 0}).Real(), 2);
    EXPECT_EQ(int32_t(uint32_t(l->Get(0)->v64)), far->id);
    {
        ErrorSuppressScope guard;  // a missing list: reported, result undefined
        EXPECT_EQ(CallBuiltin("collision_point_list", me, {20, 4, double(many), 0, 0, 99, 0}).Kind(),
                  VALUE_UNDEFINED);
        EXPECT_TRUE(guard.Failed());
    }
    DsAll_Destroy();
}

TEST_F(InstanceQueriesTest, Distances)
{
    EXPECT_EQ(CallBuiltin("distance_to_object", me, {double(wall)}).Real(), 1000000);
    Add(10, 0, wall);
    EXPECT_EQ(CallBuiltin("distance_to_object", me, {double(wall)}).Real(), 0);  // overlapping
    Add(40, 30, wall);
    EXPECT_EQ(CallBuiltin("distance_to_object", me, {double(mover)}).Real(), 1000000);  // itself only
    EXPECT_EQ(CallBuiltin("distance_to_point", me, {5, 5}).Real(), 0);
    EXPECT_EQ(CallBuiltin("distance_to_point", me, {19, 20}).Real(), 5);  // from (16, 16)
    EXPECT_FLOAT_EQ(Instance_BoxDistance(Add(40, 30, many), me), std::sqrt(24.0f * 24 + 14 * 14));
}

}  // namespace
