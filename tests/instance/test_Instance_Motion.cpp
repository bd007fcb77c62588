// The motion step: friction and gravity, and following paths with their
// end actions, scales and orientations; the path records they follow.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "instance/CInstance.h"
#include "instance/Instance_Motion.h"
#include "path/Path_Table.h"

namespace {

struct MotionTest : ::testing::Test {
    CInstance* Make(float x = 0, float y = 0) { return made.emplace_back(new CInstance(x, y, 100001, -1, false)); }
    // A straight path through the points, every point at normal speed.
    int32_t Path(std::vector<std::pair<float, float>> points, bool closed = false, int32_t kind = PATH_KIND_STRAIGHT)
    {
        const int32_t index = Path_Add();
        CPath* p = Path_Data(index);
        p->SetKind(kind);
        p->SetClosed(closed);
        for (auto [x, y] : points) p->AddPoint(x, y, 100);
        return index;
    }
    void TearDown() override
    {
        for (CInstance* i : made) i->FreeObject(false);
        Path_FreeAll();
    }
    std::vector<CInstance*> made;
};

TEST_F(MotionTest, FrictionStopsWithoutReversingAndGravityAddsMotion)
{
    struct {
        float speed, friction, after;
    } const cases[] = {{0.3f, 0.5f, 0}, {-2, 0.5f, -1.5f}, {4, 1, 3}, {0, 1, 0}};
    for (auto c : cases) {
        CInstance* i = Make();
        i->SetSpeed(c.speed);
        i->friction = c.friction;
        Instance_ApplyFrictionAndGravity(i);
        EXPECT_FLOAT_EQ(i->speed, c.after) << c.speed << " - " << c.friction;
    }

    CInstance* resting = Make();
    resting->gravity = 1;
    Instance_ApplyFrictionAndGravity(resting);
    EXPECT_EQ(resting->vspeed, 1);
    EXPECT_EQ(resting->speed, 1);
    EXPECT_EQ(resting->direction, 270);

    // hspeed 3 with 4 of upward gravity: speed 5 at 53.13 degrees.
    CInstance* thrown = Make();
    thrown->SetHSpeed(3);
    thrown->gravity = 4;
    thrown->gravityDirection = 90;
    Instance_ApplyFrictionAndGravity(thrown);
    EXPECT_FLOAT_EQ(thrown->vspeed, -4);
    EXPECT_FLOAT_EQ(thrown->speed, 5);
    EXPECT_NEAR(thrown->direction, 53.13, 0.01);
}

TEST_F(MotionTest, PathRecords)
{
    CPath* square = Path_Data(Path({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true));
    EXPECT_FLOAT_EQ(square->GetLength(), 400);
    EXPECT_FLOAT_EQ(square->GetX(0.5f), 100);
    EXPECT_FLOAT_EQ(square->GetY(0.5f), 100);
    EXPECT_FLOAT_EQ(square->GetX(0.875f), 0);
    EXPECT_FLOAT_EQ(square->GetY(0.875f), 50);

    CPath* smooth = Path_Data(Path({{0, 0}, {100, 0}, {100, 100}}, false, PATH_KIND_SMOOTH));
    EXPECT_FLOAT_EQ(smooth->GetX(0), 0);
    EXPECT_FLOAT_EQ(smooth->GetX(1), 100);
    EXPECT_FLOAT_EQ(smooth->GetY(1), 100);
    EXPECT_GT(smooth->GetLength(), 141.4f);  // it bends inside the corner
    EXPECT_LT(smooth->GetLength(), 200.0f);

    CPath* single = Path_Data(Path({{5, 6}}));
    EXPECT_EQ(single->GetLength(), 0);
    EXPECT_EQ(single->GetX(0.5f), 5);
    EXPECT_EQ(single->GetPoint(3).speed, 1);  // out of range: the shared point
}

TEST_F(MotionTest, FollowingAdvancesByLengthSpeedAndScale)
{
    const int32_t line = Path({{0, 0}, {100, 0}});
    for (float scale : {1.0f, 2.0f}) {
        CInstance* i = Make(50, 50);
        Instance_StartPath(i, line, 5, scale, 0, true, 0);
        EXPECT_FALSE(Instance_FollowPath(i));
        EXPECT_FLOAT_EQ(i->pathBlock->pathPosition, 0.05f / scale);
        EXPECT_FLOAT_EQ(i->x, 50 + 5);  // relative: the path starts where the instance stood
        EXPECT_EQ(i->speed, 0);         // the movement phase adds nothing
        EXPECT_EQ(i->direction, 0);     // pointing along the path
    }

    // Absolute, backwards: the instance starts on the path's end point.
    CInstance* back = Make(7, 7);
    Instance_StartPath(back, line, -5, 1, 0, false, 0);
    EXPECT_EQ(back->x, 100);
    EXPECT_EQ(back->y, 0);
    EXPECT_EQ(back->pathBlock->pathPosition, 1);

    // A negative scale stops at once, after speed and position were set.
    CInstance* negative = Make();
    Instance_StartPath(negative, line, 5, -1, 0, true, 0);
    EXPECT_EQ(negative->pathBlock->pathIndex, -1);
    EXPECT_EQ(negative->pathBlock->pathSpeed, 5);

    // A path of no length cannot be followed.
    CInstance* none = Make();
    Instance_StartPath(none, Path({{3, 3}}), 5, 1, 0, true, 0);
    EXPECT_EQ(none->pathBlock->pathIndex, -1);
}

TEST_F(MotionTest, EndActions)
{
    const int32_t line = Path({{0, 0}, {100, 0}});
    auto at = [&](int32_t endAction, float position, float speed) {
        CInstance* i = Make();
        Instance_StartPath(i, line, speed, 1, 0, false, endAction);
        i->SetPathPosition(position);
        return i;
    };
    CInstance* restart = at(1, 0.98f, 5);
    EXPECT_TRUE(Instance_FollowPath(restart));  // clamped to 1, then restarted at 0
    EXPECT_EQ(restart->pathBlock->pathPosition, 0);
    EXPECT_EQ(restart->x, 0);

    CInstance* reverse = at(3, 0.98f, 5);
    EXPECT_TRUE(Instance_FollowPath(reverse));
    EXPECT_EQ(reverse->pathBlock->pathSpeed, -5);
    EXPECT_EQ(reverse->pathBlock->pathPosition, 1);
    EXPECT_FALSE(Instance_FollowPath(reverse));
    EXPECT_FLOAT_EQ(reverse->pathBlock->pathPosition, 0.95f);
    EXPECT_EQ(reverse->direction, 180);

    CInstance* onward = at(2, 0.98f, 5);
    EXPECT_TRUE(Instance_FollowPath(onward));
    EXPECT_EQ(onward->pathBlock->pathOriginX, 100);
    EXPECT_EQ(onward->pathBlock->pathPosition, 0);
    EXPECT_EQ(onward->x, 100);  // the path's start, shifted to where it ended
    EXPECT_FALSE(Instance_FollowPath(onward));
    EXPECT_FLOAT_EQ(onward->x, 105);

    CInstance* stop = at(0, 0.98f, 5);
    EXPECT_TRUE(Instance_FollowPath(stop));
    EXPECT_EQ(stop->pathBlock->pathIndex, -1);
    EXPECT_EQ(stop->x, 100);  // placed on the end in the step that ended it
    EXPECT_FALSE(Instance_FollowPath(stop));

    CInstance* other = at(7, 0.98f, 5);
    EXPECT_TRUE(Instance_FollowPath(other));
    EXPECT_EQ(other->pathBlock->pathIndex, -1);
    EXPECT_EQ(other->pathBlock->pathPosition, 1);

    // Reaching an end without speed is no End Of Path.
    CInstance* still = at(0, 1, 0);
    EXPECT_FALSE(Instance_FollowPath(still));
}

TEST_F(MotionTest, ScaleZeroKeepsThePositionANumber)
{
    const int32_t line = Path({{0, 0}, {100, 0}});
    CInstance* moving = Make();
    Instance_StartPath(moving, line, 5, 1, 0, true, 0);
    moving->SetPathScale(0);
    EXPECT_TRUE(Instance_FollowPath(moving));  // no length in the room: the end at once
    EXPECT_EQ(moving->pathBlock->pathPosition, 1);
    EXPECT_FALSE(std::isnan(moving->x));

    // A block made by writing one field has scale 0 and speed 0.
    CInstance* written = Make(3, 4);
    written->SetPathIndex(line);
    written->SetPathPosition(0.5f);
    EXPECT_FALSE(Instance_FollowPath(written));
    EXPECT_EQ(written->pathBlock->pathPosition, 0.5f);
    EXPECT_FALSE(std::isnan(written->x));
    EXPECT_FALSE(std::isnan(written->y));
}

TEST_F(MotionTest, OrientationTurnsThePath)
{
    const int32_t line = Path({{0, 0}, {100, 0}});
    CInstance* i = Make(10, 10);
    Instance_StartPath(i, line, 10, 1, 90, true, 0);
    Instance_FollowPath(i);
    EXPECT_NEAR(i->x, 10, 1e-4);
    EXPECT_NEAR(i->y, 0, 1e-4);  // 90 degrees: the path runs upwards
    EXPECT_NEAR(i->direction, 90, 1e-3);
}

}  // namespace
