// The geometric tests of the point_in_* and rectangle_in_* builtins at
// their edges, and the builtins' answers.
#include <gtest/gtest.h>

#include <cmath>

#include "Builtin_Caller.h"
#include "instance/Game_Geometry.h"

namespace {

TEST(GameGeometry, PointsOnBordersCornersAndDegenerateShapes)
{
    EXPECT_TRUE(Point_InRectangle(10, 5, 0, 0, 10, 10));  // on the border
    EXPECT_TRUE(Point_InRectangle(0, 0, 0, 0, 10, 10));
    for (float px : {-1.0f, 0.0f, 5.0f, 10.0f}) EXPECT_FALSE(Point_InRectangle(px, 5, 10, 0, 0, 10)) << px;

    // Edges through the first corner count, the far edge does not.
    EXPECT_TRUE(Point_InTriangle(0, 0, 0, 0, 10, 0, 0, 10));
    EXPECT_TRUE(Point_InTriangle(5, 0, 0, 0, 10, 0, 0, 10));
    EXPECT_FALSE(Point_InTriangle(5, 5, 0, 0, 10, 0, 0, 10));  // midpoint of p2 and p3
    EXPECT_TRUE(Point_InTriangle(2, 2, 0, 0, 10, 0, 0, 10));
    EXPECT_FALSE(Point_InTriangle(0, 0, 0, 0, 5, 5, 10, 10));  // degenerate: NaN holds nothing

    EXPECT_TRUE(Point_InCircle(3, 4, 0, 0, 5));
    EXPECT_FALSE(Point_InCircle(3, 4.01f, 0, 0, 5));
    EXPECT_FALSE(Point_InCircle(3, 4, 0, 0, -5));  // no distance is at most a negative radius
    EXPECT_FALSE(Point_InCircle(0, 0, 0, 0, -1));
}

TEST(GameGeometry, RectanglesAgainstRectanglesCirclesAndTriangles)
{
    EXPECT_EQ(Rectangle_InRectangle(0, 0, 10, 10, 10, 0, 20, 10), 2);  // sharing an edge
    EXPECT_EQ(Rectangle_InRectangle(0, 0, 10, 10, 0, 0, 10, 10), 1);   // itself
    EXPECT_EQ(Rectangle_InRectangle(10, 10, 0, 0, 10, 10, 0, 0), 1);   // corners in any order
    EXPECT_EQ(Rectangle_InRectangle(2, 2, 4, 4, 10, 10, 0, 0), 1);
    EXPECT_EQ(Rectangle_InRectangle(-5, 2, 4, 4, 10, 10, 0, 0), 2);
    EXPECT_EQ(Rectangle_InRectangle(11, 0, 12, 1, 0, 0, 10, 10), 0);

    EXPECT_EQ(Rectangle_InCircle(-3, -4, 3, 4, 0, 0, 5), 1);  // every corner on the circle
    EXPECT_EQ(Rectangle_InCircle(5, -1, 8, 1, 0, 0, 5), 2);   // touching from outside
    EXPECT_EQ(Rectangle_InCircle(6, -1, 8, 1, 0, 0, 5), 0);
    EXPECT_EQ(Rectangle_InCircle(-1, -1, 1, 1, 0, 0, 5), 1);

    // Triangle (0,0) (10,0) (0,10).
    EXPECT_EQ(Rectangle_InTriangle(1, 1, 2, 2, 0, 0, 10, 0, 0, 10), 1);
    EXPECT_EQ(Rectangle_InTriangle(4, 4, 8, 8, 0, 0, 10, 0, 0, 10), 2);         // some corners inside
    EXPECT_EQ(Rectangle_InTriangle(-5, 2, 20, 3, 0, 0, 10, 0, 0, 10), 2);       // crossing, no corner inside
    // Touching along x = 0, the edge that does not pass the first corner
    // (10, 0): no corner inside, and touching separates.
    EXPECT_EQ(Rectangle_InTriangle(-3, 2, 0, 5, 10, 0, 0, 10, 0, 0), 0);
    EXPECT_EQ(Rectangle_InTriangle(20, 20, 30, 30, 0, 0, 10, 0, 0, 10), 0);
}

TEST(GameGeometry, BuiltinsAnswerReals)
{
    EXPECT_EQ(CallBuiltin("point_in_rectangle", nullptr, {10, 5, 0, 0, 10, 10}).Real(), 1);
    EXPECT_EQ(CallBuiltin("point_in_triangle", nullptr, {5, 5, 0, 0, 10, 0, 0, 10}).Real(), 0);
    EXPECT_EQ(CallBuiltin("rectangle_in_rectangle", nullptr, {0, 0, 10, 10, 10, 0, 20, 10}).Real(), 2);
    EXPECT_EQ(CallBuiltin("rectangle_in_circle", nullptr, {-3, -4, 3, 4, 0, 0, 5}).Real(), 1);
    EXPECT_EQ(CallBuiltin("rectangle_in_triangle", nullptr, {-3, 2, 0, 5, 10, 0, 0, 10, 0, 0}).Real(), 0);
    EXPECT_EQ(CallBuiltin("point_in_circle", nullptr, {3, 4, 0, 0, 5}).Real(), 1);
    EXPECT_EQ(CallBuiltin("transition_exists", nullptr, {3}).Real(), -1);
    EXPECT_EQ(CallBuiltin("transition_define", nullptr, {3, 4}).Real(), -1);
}

}  // namespace
