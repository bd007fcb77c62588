// The movement commands: move_and_collide's steps and slides, contact and
// outside motion, bounces, wrapping and snapping.
#include <gtest/gtest.h>

#include <cmath>

#include "Builtin_Caller.h"
#include "Collision_World.h"
#include "instance/CInstance.h"
#include "instance/Instance_Move.h"
#include "room/Room.h"
#include "script/RefArray.h"

namespace {

std::vector<int32_t> Ids(const ScriptVar& array)
{
    std::vector<int32_t> ids;
    EXPECT_EQ(array.Kind(), VALUE_ARRAY);
    if (array.Kind() != VALUE_ARRAY) return ids;
    RefDynamicArrayOfRValue* a = array.Value().arr;
    for (int32_t k = 0; k < a->Length(); ++k) {
        EXPECT_EQ(a->ElementAt(k)->Kind(), VALUE_REF);
        ids.push_back(int32_t(uint32_t(a->ElementAt(k)->v64)));
    }
    return ids;
}

class InstanceMoveTest : public CollisionWorld {
protected:
    void SetUp() override
    {
        CollisionWorld::SetUp();
        small = AddSprite(0, 4, 4);
        mover = AddObject(small);
        wall = AddObject(small, true);
        tall = AddObject(AddSprite(0, 4, 64), true);
    }
    int32_t small = -1, mover = -1, wall = -1, tall = -1;
};

TEST_F(InstanceMoveTest, MoveAndCollideStepsAndSlides)
{
    CInstance* me = Add(0, 0, mover);
    // Nothing to do: an empty array at once.
    ScriptVar none = CallBuiltin("move_and_collide", me, {0, 0, double(wall)});
    EXPECT_TRUE(Ids(none).empty());

    // Steps of 2.5: 2.5 and 5 are free, 7.5 meets the wall's left edge at
    // 11; the first slide, up and to the right (by 2.5 x 0.7071 on each
    // axis), is free; the last step meets the wall again and slides up once
    // more.
    CInstance* block = Add(11, 0, wall);
    ScriptVar met = CallBuiltin("move_and_collide", me, {10, 0, double(wall)});
    EXPECT_EQ(Ids(met), std::vector<int32_t>{block->id});
    constexpr float kSlide = 2.5f * 0.70710677f;
    EXPECT_NEAR(me->x, 5 + 2 * kSlide, 1e-4);
    EXPECT_NEAR(me->y, -2 * kSlide, 1e-4);

    // Already overlapping: no motion.
    me->SetPosition(12, 1);
    EXPECT_TRUE(Ids(CallBuiltin("move_and_collide", me, {10, 0, double(wall)})).empty());
    EXPECT_EQ(me->x, 12);
}

TEST_F(InstanceMoveTest, MoveAndCollideDownWhenUpIsBlockedAndListsABlockerOnce)
{
    CInstance* me = Add(0, 10, mover);
    CInstance* right = Add(11, 10, wall);
    CInstance* above = Add(6, 5, wall);  // in the way of the upward slide
    std::vector<CInstance*> met = Move_AndCollide(me, {10, 0, wall});
    // The third step meets `right`, slides down past `above`; the fourth
    // meets `right` again and slides down once more.
    ASSERT_EQ(met.size(), 2u);
    EXPECT_EQ(met[0], right);
    EXPECT_EQ(met[1], above);
    constexpr float kSlide = 2.5f * 0.70710677f;
    EXPECT_NEAR(me->x, 5 + 2 * kSlide, 1e-4);
    EXPECT_NEAR(me->y, 10 + 2 * kSlide, 1e-4);

    // A wall too tall to slide past: stopped at 5, listed once however often
    // it blocked.
    CInstance* other = Add(100, 100, mover);
    CInstance* barrier = Add(110, 70, tall);
    met = Move_AndCollide(other, {10, 0, tall});
    EXPECT_EQ(met, std::vector<CInstance*>{barrier});
    EXPECT_EQ(other->x, 105);
    EXPECT_EQ(other->y, 100);
}

TEST_F(InstanceMoveTest, MoveAndCollideSlideHintOfAnySmallSizeIsADirection)
{
    // The hint only gives the slide's direction: one far below a pixel
    // (whose square is lost in single precision) still means "down".
    CInstance* me = Add(0, 0, mover);
    CInstance* block = Add(11, 0, wall);
    MoveAndCollideArgs args;
    args.dx = 10;
    args.target = wall;
    args.yoff = 1e-25f;
    EXPECT_EQ(Move_AndCollide(me, args), std::vector<CInstance*>{block});
    constexpr float kSlide = 2.5f * 0.70710677f;
    EXPECT_NEAR(me->x, 5 + 2 * kSlide, 1e-4);
    EXPECT_NEAR(me->y, 2 * kSlide, 1e-4);
}

TEST_F(InstanceMoveTest, ContactAndOutside)
{
    CInstance* me = Add(0, 0, mover);
    Add(500, 0, tall);
    Move_Contact(me, 0, 0, false);  // up to 1000 steps
    EXPECT_EQ(me->x, 496);
    Move_Contact(me, 0, 0, false);  // already in contact
    EXPECT_EQ(me->x, 496);
    me->SetPosition(0, 0);
    Move_Contact(me, 0, 10, false);
    EXPECT_EQ(me->x, 10);
    // Against all instances, a non-solid one stops it too.
    Add(20, 0, mover);
    Move_Contact(me, 0, 0, true);
    EXPECT_EQ(me->x, 16);
    Move_Contact(me, 0, 0, false);  // solid only: on to the tall wall
    EXPECT_EQ(me->x, 496);

    me->SetPosition(498, 0);
    Move_Outside(me, 180, 0, false);
    EXPECT_EQ(me->x, 496);
}

TEST_F(InstanceMoveTest, BouncesAgainstWallsAndCorners)
{
    CInstance* me = Add(100, 100, mover);
    Add(106, 60, tall);  // a vertical wall to the right
    me->SetHSpeed(3);
    me->SetVSpeed(1);
    Move_Bounce(me, false, false);
    EXPECT_EQ(me->hspeed, -3);
    EXPECT_EQ(me->vspeed, 1);

    // A corner: blocked both ways.
    CInstance* cornered = Add(300, 300, mover);
    Add(306, 260, tall);
    Add(300, 306, wall);
    Add(302, 306, wall);
    cornered->SetHSpeed(3);
    cornered->SetVSpeed(3);
    Move_Bounce(cornered, false, false);
    EXPECT_EQ(cornered->hspeed, -3);
    EXPECT_EQ(cornered->vspeed, -3);

    // Advanced: straight into the wall comes straight back; in the open,
    // nothing changes.
    CInstance* head = Add(200, 100, mover);
    Add(206, 60, tall);
    head->SetHSpeed(3);
    Move_Bounce(head, true, false);
    EXPECT_NEAR(head->direction, 180, 1e-3);
    CInstance* free = Add(400, 400, mover);
    free->SetHSpeed(3);
    Move_Bounce(free, true, false);
    EXPECT_EQ(free->direction, 0);
}

TEST_F(InstanceMoveTest, WrapSnapAndTowards)
{
    CInstance* me = Add(-10, 0, mover);
    Move_Wrap(me, true, false, 0);
    EXPECT_EQ(me->x, 630);  // a 640-wide room
    me->SetPosition(650, 0);
    Move_Wrap(me, true, false, 0);
    EXPECT_EQ(me->x, 10);
    me->SetPosition(10, -30);
    Move_Wrap(me, true, true, 20);
    EXPECT_EQ(me->y, 480 - 30 + 40);

    me->SetPosition(13, 27);
    Move_Snap(me, 8, 0);
    EXPECT_EQ(me->x, 16);
    EXPECT_EQ(me->y, 27);

    me->SetPosition(0, 0);
    Move_TowardsPoint(me, 30, 40, 5);
    EXPECT_FLOAT_EQ(me->hspeed, 3);
    EXPECT_FLOAT_EQ(me->vspeed, 4);
}

}  // namespace
