// Motion-planning grids and planners: cells and rectangles (clipped), grid
// sizes, the route search point by point, and the straight planners
// against solid instances.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Builtin_Caller.h"
#include "Collision_World.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/Instance_Commands.h"
#include "instance/Motion_Planning.h"
#include "path/MPGrid.h"
#include "path/Path_Table.h"
#include "script/Code_Frame.h"

namespace {

using MotionPlanningTest = CollisionWorld;

TEST_F(MotionPlanningTest, GridCellsRectanglesAndSlots)
{
    const int32_t g = MPGrid_Create(0, 0, 10, 5, 32, 32);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(MPGrid_GetCell(g, 10, 0), -1);  // outside the grid
    EXPECT_EQ(MPGrid_GetCell(g, 0, -1), -1);
    EXPECT_EQ(MPGrid_GetCell(g, 9, 4), 0);
    MPGrid_AddRectangle(g, 70, 40, 33, 100);  // corners in any order: columns 1-2, rows 1-3
    for (int h = 0; h < 10; ++h)
        for (int v = 0; v < 5; ++v)
            EXPECT_EQ(MPGrid_GetCell(g, h, v), (h >= 1 && h <= 2 && v >= 1 && v <= 3) ? -1 : 0) << h << "," << v;
    MPGrid_ClearCell(g, 1, 1);
    EXPECT_EQ(MPGrid_GetCell(g, 1, 1), 0);
    MPGrid_AddCell(g, 99, 0);  // nothing outside
    MPGrid_ClearAll(g);
    EXPECT_EQ(MPGrid_GetCell(g, 2, 2), 0);

    EXPECT_EQ(MPGrid_Create(0, 0, 1, 1, 0, 0), 1);  // a cell size of 0 cannot divide by zero
    MPGrid_AddRectangle(1, 0, 0, 5, 5);
    EXPECT_EQ(MPGrid_GetCell(1, 0, 0), -1);
    MPGrid_Destroy(0);
    EXPECT_EQ(MPGrid_GetCell(0, 0, 0), -1);
    EXPECT_EQ(MPGrid_Create(0, 0, 2, 2, 8, 8), 0);  // the freed slot again
}

TEST_F(MotionPlanningTest, GridRoutesGoAroundBlockedCells)
{
    const int32_t g = MPGrid_Create(0, 0, 5, 5, 10, 10);
    for (int v = 0; v < 4; ++v) MPGrid_AddCell(g, 2, v);  // a wall with a gap at the bottom
    CPath* path = Path_Data(Path_Add());
    ASSERT_TRUE(MPGrid_Path(g, path, 5, 5, 45, 5, false));
    EXPECT_EQ(path->GetPoint(0).x, 5);
    EXPECT_EQ(path->GetPoint(path->GetNumPoints() - 1).x, 45);
    bool throughGap = false;
    for (int k = 0; k < path->GetNumPoints(); ++k) {
        const PathPoint p = path->GetPoint(k);
        EXPECT_NE(MPGrid_GetCell(g, int(p.x) / 10, int(p.y) / 10), -1) << k;
        throughGap |= p.y > 40;
    }
    EXPECT_TRUE(throughGap);
    // Straight routes: 4 steps along the bottom row need 2 + 4 + 2 points
    // without diagonals; with them the route is shorter.
    const float straightLength = path->GetLength();
    ASSERT_TRUE(MPGrid_Path(g, path, 5, 5, 45, 5, true));
    EXPECT_LT(path->GetLength(), straightLength);

    MPGrid_AddCell(g, 2, 4);  // closed
    EXPECT_FALSE(MPGrid_Path(g, path, 5, 5, 45, 5, true));
    EXPECT_FALSE(MPGrid_Path(g, path, 25, 5, 45, 5, true));  // starting on a blocked cell
    EXPECT_FALSE(MPGrid_Path(7, path, 5, 5, 45, 5, true));   // no such grid
}

// The routes of a grid of 4 x 3 cells of 32 x 32 at (0, 0), point by point.
TEST_F(MotionPlanningTest, GridRoutesRunThroughTheCellCentresTheSearchFinds)
{
    using Points = std::vector<std::pair<float, float>>;
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> blocked;
        int xs, ys, xg, yg;
        bool diagonal;
        Points want;  // empty: no route
    } cases[] = {
        {"open", {}, 16, 16, 112, 80, false, {{16, 16}, {16, 48}, {16, 80}, {48, 80}, {80, 80}, {112, 80}}},
        {"open diagonal", {}, 16, 16, 112, 80, true, {{16, 16}, {48, 48}, {80, 80}, {112, 80}}},
        {"one cell", {}, 10, 10, 20, 20, false, {{10, 10}, {20, 20}}},
        {"wall",
         {{1, 0}, {1, 1}},
         16, 16, 112, 16, false,
         {{16, 16}, {16, 48}, {16, 80}, {48, 80}, {80, 80}, {80, 48}, {80, 16}, {112, 16}}},
        {"wall diagonal",
         {{1, 0}, {1, 1}},
         16, 16, 112, 16, true,
         {{16, 16}, {16, 48}, {16, 80}, {48, 80}, {80, 80}, {112, 48}, {112, 16}}},
        {"blocked goal", {{3, 2}}, 16, 16, 112, 80, true, {}},
        {"walled off", {{2, 0}, {2, 1}, {2, 2}}, 16, 16, 112, 80, true, {}},
        {"goal right of the grid", {}, 16, 16, 140, 16, false, {}},
        // Below the last row: by the combined index this would be the next
        // column's first cell.
        {"goal below the grid", {}, 16, 16, 16, 100, false, {}},
        {"start left of the grid", {}, -40, 16, 16, 16, false, {}},
    };
    CPath* path = Path_Data(Path_Add());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t g = MPGrid_Create(0, 0, 4, 3, 32, 32);
        for (const auto& [h, v] : c.blocked) MPGrid_AddCell(g, h, v);
        path->Clear();
        path->AddPoint(1, 2, 3);
        ASSERT_EQ(MPGrid_Path(g, path, c.xs, c.ys, c.xg, c.yg, c.diagonal), !c.want.empty());
        Points got;
        for (int k = 0; k < path->GetNumPoints(); ++k) {
            const PathPoint p = path->GetPoint(k);
            got.emplace_back(p.x, p.y);
            EXPECT_EQ(p.speed, c.want.empty() ? 3 : 100);
        }
        const Points want = c.want.empty() ? Points{{1, 2}} : c.want;
        EXPECT_EQ(got, want);
        EXPECT_EQ(path->GetKind(), PATH_KIND_STRAIGHT);
        EXPECT_FALSE(path->GetClosed());
        // The labels are gone: every cell is -1 or 0 again.
        for (int h = 0; h < 4; ++h)
            for (int v = 0; v < 3; ++v) {
                const int32_t cell = MPGrid_GetCell(g, h, v);
                EXPECT_TRUE(cell == 0 || cell == -1) << h << "," << v;
            }
        MPGrid_Destroy(g);
    }
}

TEST_F(MotionPlanningTest, GridRectanglesAreClippedAndSizesChecked)
{
    const int32_t g = MPGrid_Create(0, 0, 4, 3, 32, 32);
    // -5 / 32 is 0: columns 0 and 1, rows 0 and 1.
    MPGrid_AddRectangle(g, 40, 40, -5, 10);
    for (int h = 0; h < 4; ++h)
        for (int v = 0; v < 3; ++v) EXPECT_EQ(MPGrid_GetCell(g, h, v), h <= 1 && v <= 1 ? -1 : 0) << h << "," << v;
    MPGrid_ClearAll(g);
    // Wholly left of or above the grid: the last index stays below 0 and
    // nothing changes (it is not raised to 0).
    MPGrid_AddRectangle(g, -100, 0, -40, 90);
    MPGrid_AddRectangle(g, 0, -100, 90, -40);
    // Past the right edge: lowered to the last column.
    MPGrid_AddRectangle(g, 100, 70, 5000, 70);
    for (int h = 0; h < 4; ++h)
        for (int v = 0; v < 3; ++v) EXPECT_EQ(MPGrid_GetCell(g, h, v), h == 3 && v == 2 ? -1 : 0) << h << "," << v;
    MPGrid_AddCell(g, 4, 0);
    MPGrid_AddCell(g, 0, 3);
    EXPECT_EQ(MPGrid_GetCell(g, 4, 0), -1);
    EXPECT_EQ(MPGrid_GetCell(g, 0, 0), 0);
    // Negative counts make an empty grid; one of more than 2^31 - 1 cells
    // none.
    const int32_t empty = MPGrid_Create(0, 0, -3, 5, 8, 8);
    ASSERT_GE(empty, 0);
    EXPECT_EQ(MPGrid_GetCell(empty, 0, 0), -1);
    CPath* path = Path_Data(Path_Add());
    EXPECT_FALSE(MPGrid_Path(empty, path, 0, 0, 0, 0, false));
    static std::vector<std::string> s_errors;
    s_errors.clear();
    Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                     const std::vector<std::string>&) { s_errors.emplace_back(message); });
    EXPECT_EQ(MPGrid_Create(0, 0, 65536, 65536, 1, 1), -1);
    Error_SetScriptHooks(nullptr, nullptr);
    EXPECT_EQ(s_errors, std::vector<std::string>{"mp_grid_create: grid too large"});
}

TEST_F(MotionPlanningTest, GridBlocksWhatInstancesCover)
{
    const int32_t g = MPGrid_Create(0, 0, 4, 4, 16, 16);
    CInstance* i = Add(16, 16, AddObject(AddSprite()));  // exactly one cell
    MPGrid_AddInstance(g, i, false);
    for (int h = 0; h < 4; ++h)
        for (int v = 0; v < 4; ++v) EXPECT_EQ(MPGrid_GetCell(g, h, v), (h == 1 && v == 1) ? -1 : 0);

    // mp_grid_add_instances passes over instances that are deactivated or
    // being destroyed (a destroy a rollback frame holds back).
    MPGrid_ClearAll(g);
    const int32_t object = AddObject(AddSprite());
    const struct {
        float x, y;
        uint32_t flags;
    } instances[] = {{0, 0, 0}, {16, 0, INSTANCE_DEACTIVATED}, {32, 0, INSTANCE_DESTROY_PENDING}};
    for (const auto& made : instances) Add(made.x, made.y, object)->instanceFlags |= made.flags;
    CallBuiltin("mp_grid_add_instances", i, {double(g), double(object), 0});
    for (int h = 0; h < 4; ++h)
        for (int v = 0; v < 4; ++v) EXPECT_EQ(MPGrid_GetCell(g, h, v), (h == 0 && v == 0) ? -1 : 0) << h << "," << v;
}

TEST_F(MotionPlanningTest, PlannersFollowTheirStepRules)
{
    const struct {
        float x, y, want;
    } directions[] = {{0, 10, 270}, {0, -10, 90}, {10, 0, 0}, {-10, 0, 180}, {10, -10, 45}, {0, 0, 0}};
    for (const auto& d : directions) EXPECT_FLOAT_EQ(MP_PointDirection(0, 0, d.x, d.y), d.want) << d.x << "," << d.y;

    const int32_t small = AddSprite(0, 4, 4);
    const int32_t wall = AddObject(small, true);
    CInstance* me = Add(0, 0, AddObject(small));
    // A goal within the step: onto it, true; occupied: no move, still true.
    EXPECT_TRUE(MP_LinearStep(me, 3, 0, 5, kTargetAll, false));
    EXPECT_EQ(me->x, 3);
    Add(50, 50, wall);
    me->SetPosition(0, 0);
    EXPECT_TRUE(MP_LinearStep(me, 50, 50, 100, kTargetAll, false));
    EXPECT_EQ(me->x, 0);
    // A step size of 0: no move, direction 0.
    me->SetDirection(45);
    EXPECT_FALSE(MP_LinearStep(me, 30, 0, 0, kTargetAll, false));
    EXPECT_EQ(me->x, 0);
    EXPECT_EQ(me->direction, 0);

    // 25 away in steps of 10: start, 10, 20, the goal; the instance back
    // where and as it was.
    CPath* path = Path_Data(Path_Add());
    me->SetPosition(0, 100);
    me->SetDirection(123);
    ASSERT_TRUE(MP_LinearPath(me, path, 25, 100, 10, kTargetAll, false));
    ASSERT_EQ(path->GetNumPoints(), 4);
    const float xs[4] = {0, 10, 20, 25};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(path->GetPoint(k).x, xs[k]) << k;
    EXPECT_EQ(path->GetKind(), PATH_KIND_STRAIGHT);
    EXPECT_FALSE(path->GetClosed());
    EXPECT_EQ(me->x, 0);
    EXPECT_EQ(me->y, 100);
    EXPECT_EQ(me->direction, 123);
    // The first step blocked: false, the start alone.
    Add(10, 200, wall);
    me->SetPosition(0, 200);
    EXPECT_FALSE(MP_LinearPath(me, path, 100, 200, 10, kTargetAll, false));
    EXPECT_EQ(path->GetNumPoints(), 1);
    // A factor below 1: false, the path untouched.
    EXPECT_FALSE(MP_PotentialPath(me, path, 100, 0, 5, 0.5f, kTargetAll, false));
    EXPECT_EQ(path->GetNumPoints(), 1);

    // Facing the goal with everything within 30 degrees blocked: a turn on
    // the spot by 30.
    MP_PotentialSettings(30, 10, 1, true);
    for (float y : {290.0f, 294.0f, 298.0f, 302.0f, 306.0f}) Add(6, y, wall);
    me->SetPosition(0, 300);
    me->SetDirection(0);
    EXPECT_FALSE(MP_PotentialStep(me, 100, 300, 5, kTargetAll, false));
    EXPECT_EQ(me->x, 0);
    EXPECT_EQ(me->direction, 30);
    // Settings below 1 become 1: facing 0, the goal straight up, the only
    // turn allowed is to 1 degree (a = 89 of the goal's 90).
    MP_PotentialSettings(0, 0, 0, false);
    me->SetPosition(300, 300);
    me->SetDirection(0);
    EXPECT_FALSE(MP_PotentialStep(me, 300, 200, 5, kTargetAll, false));
    EXPECT_FLOAT_EQ(me->direction, 1);
    EXPECT_GT(me->x, 300);
    // Neither moving nor turning: false after 101 stalled rounds, the start
    // point 102 times.
    for (float x : {292.0f, 296.0f, 300.0f, 304.0f, 308.0f})
        for (float y : {492.0f, 496.0f, 500.0f, 504.0f, 508.0f})
            if (x != 300 || y != 500) Add(x, y, wall);
    me->SetPosition(300, 500);
    EXPECT_FALSE(MP_PotentialPath(me, path, 400, 500, 5, 4, kTargetAll, false));
    EXPECT_EQ(path->GetNumPoints(), 102);
    EXPECT_EQ(path->GetPoint(101).x, 300);
    MP_PotentialSettings(30, 10, 3, true);
}

TEST_F(MotionPlanningTest, LinearPlannersStopAtSolids)
{
    const int32_t sprite = AddSprite(0, 4, 4);
    CInstance* me = Add(0, 0, AddObject(sprite));
    Add(20, 0, AddObject(sprite, true));

    EXPECT_FALSE(MP_LinearStep(me, 100, 0, 5, kTargetAll, false));
    EXPECT_EQ(me->x, 5);
    EXPECT_EQ(me->direction, 0);
    EXPECT_FALSE(MP_LinearStep(me, 100, 0, 5, kTargetAll, false));
    EXPECT_FALSE(MP_LinearStep(me, 100, 0, 5, kTargetAll, false));
    EXPECT_FALSE(MP_LinearStep(me, 100, 0, 5, kTargetAll, false));  // 20 would meet the wall
    EXPECT_EQ(me->x, 15);
    EXPECT_TRUE(MP_LinearStep(me, 12, 0, 5, kTargetAll, false));  // within the step
    EXPECT_EQ(me->x, 12);

    CPath* path = Path_Data(Path_Add());
    EXPECT_FALSE(MP_LinearPath(me, path, 100, 0, 4, kTargetAll, false));
    EXPECT_TRUE(MP_LinearPath(me, path, 12, 60, 4, kTargetAll, false));
    EXPECT_EQ(path->GetNumPoints(), 1 + 15);
    EXPECT_EQ(me->y, 0);  // planning a route does not move the instance
    EXPECT_FALSE(MP_LinearPath(me, path, 12, 60, 0, kTargetAll, false));

    // A step too small to move the instance at all where it stands (below
    // the spacing of single-precision values there) makes no route.
    CInstance* farAway = Add(100000, 500, AddObject(sprite));
    EXPECT_FALSE(MP_LinearPath(farAway, path, 200000, 500, 0.001f, kTargetAll, false));

    // The potential planner walks around the wall to the goal behind it.
    bool reached = false;
    for (int k = 0; k < 200 && !reached; ++k) reached = MP_PotentialStep(me, 60, 0, 3, kTargetAll, false);
    EXPECT_TRUE(reached);
    EXPECT_EQ(me->x, 60);

    // A path index that names no path: the message, no result.
    ErrorSuppressScope guard;
    EXPECT_EQ(CallBuiltin("mp_linear_path", me, {42, 0, 0, 4, 0}).Kind(), VALUE_UNDEFINED);
    EXPECT_TRUE(guard.Failed());
}

}  // namespace
