// Bounding boxes and the collision tests: the box arithmetic with and
// without the integer collision option, margins at the edges, the
// pixel-centre rule, precise masks and rotated boxes.
#include <gtest/gtest.h>

#include "Collision_World.h"
#include "instance/CInstance.h"
#include "instance/Collision.h"
#include "instance/Collision_Tests.h"
#include "sprite/Sprite_Table.h"

namespace {

struct Box {
    float left, top, right, bottom;
};

Box BoxOf(CInstance* i)
{
    Compute_BoundingBox(i, false);
    return {i->bboxLeft, i->bboxTop, i->bboxRight, i->bboxBottom};
}

void ExpectBox(CInstance* i, Box want, float tolerance = 0)
{
    const Box b = BoxOf(i);
    EXPECT_NEAR(b.left, want.left, tolerance);
    EXPECT_NEAR(b.top, want.top, tolerance);
    EXPECT_NEAR(b.right, want.right, tolerance);
    EXPECT_NEAR(b.bottom, want.bottom, tolerance);
}

using CollisionTestsTest = CollisionWorld;

TEST_F(CollisionTestsTest, BoundingBoxesWithAndWithoutWholePixels)
{
    const int32_t square = AddObject(AddSprite(0, 16, 16));
    const int32_t bar = AddObject(AddSprite(0, 16, 8));
    CInstance* a = Add(10, 10, square);
    ExpectBox(a, {10, 10, 26, 26});
    Options_IntegerCollision() = true;
    a->SetPosition(10, 10.0001f);  // mark dirty
    a->SetPosition(10, 10);
    ExpectBox(a, {10, 10, 25, 25});
    Options_IntegerCollision() = false;

    // A mirrored sprite keeps left <= right.
    a->SetImageXScale(-1);
    ExpectBox(a, {-6, 10, 10, 26});

    // A quarter turn of a 16 x 8 bar at (100, 100).
    CInstance* b = Add(100, 100, bar);
    b->SetImageAngle(90);
    ExpectBox(b, {100, 84, 108, 100}, 1e-4f);
    Options_IntegerCollision() = true;
    b->SetImageAngle(90.00001f);
    b->SetImageAngle(90);
    ExpectBox(b, {100, 84, 107, 99});
}

TEST_F(CollisionTestsTest, InstanceWithoutSpriteIsAPointThatNeverCollides)
{
    const int32_t none = AddObject(-1, true);
    const int32_t square = AddObject(AddSprite());
    CInstance* ghost = Add(5, 6, none);
    CInstance* block = Add(0, 0, square);
    ExpectBox(ghost, {5, 6, 5, 6});
    EXPECT_FALSE(ghost->Has(INSTANCE_IN_COLLISION_TREE));  // solid, yet kept out of the tree
    EXPECT_FALSE(Collision_Instance(ghost, block, true));
    EXPECT_FALSE(Instance_CollisionPoint(ghost, 5, 6, false));
}

TEST_F(CollisionTestsTest, TouchingEdgesAndThePixelCentreRule)
{
    const int32_t square = AddObject(AddSprite());
    CInstance* a = Add(0, 0, square);
    CInstance* b = Add(16, 0, square);
    struct Case {
        float bx;
        bool integer;
        bool collide;
    } const cases[] = {
        {16, false, false},    // A.right == B.left: apart (margin 0)
        {16, true, false},     // whole pixels: 0..15 and 16..31
        {15, true, true},      // one shared pixel column
        {15.6f, false, false}, // a shared span under half a pixel holds no pixel centre
        {15.4f, false, true},  // over half a pixel does
    };
    for (const Case& c : cases) {
        Options_IntegerCollision() = c.integer;
        b->SetPosition(c.bx + 1, 0);
        b->SetPosition(c.bx, 0);
        a->SetPosition(1, 0);
        a->SetPosition(0, 0);
        EXPECT_EQ(Collision_Instance(a, b, true), c.collide) << c.bx << (c.integer ? " whole pixels" : "");
    }
}

TEST_F(CollisionTestsTest, PointsOnTheFarEdgeAndFlatEllipses)
{
    CInstance* a = Add(10, 10, AddObject(AddSprite()));
    EXPECT_FALSE(Instance_CollisionPoint(a, 26, 12, false));
    EXPECT_TRUE(Instance_CollisionPoint(a, 25.9f, 12, false));
    EXPECT_TRUE(Instance_CollisionPoint(a, 10, 10, false));
    EXPECT_FALSE(Instance_CollisionPoint(a, 9.99f, 12, false));
    Options_IntegerCollision() = true;
    a->SetPosition(0, 0);
    a->SetPosition(10, 10);
    EXPECT_TRUE(Instance_CollisionPoint(a, 25, 12, false));
    EXPECT_FALSE(Instance_CollisionPoint(a, 26, 12, false));

    // An ellipse of zero height is its rectangle, under both options.
    for (bool integer : {true, false}) {
        Options_IntegerCollision() = integer;
        a->SetPosition(0, 0);
        a->SetPosition(10, 10);
        for (float y : {15.0f, 40.0f}) {
            EXPECT_EQ(Instance_CollisionEllipse(a, 0, y, 40, y, false),
                      Instance_CollisionRectangle(a, 0, y, 40, y, false))
                << y;
        }
    }
    Options_IntegerCollision() = true;
    EXPECT_TRUE(Instance_CollisionEllipse(a, 0, 15, 40, 15, false));
}

TEST_F(CollisionTestsTest, EllipsesLinesAndRectangles)
{
    CInstance* a = Add(10, 10, AddObject(AddSprite()));
    // A circle whose centre is diagonally off the box touches it only when
    // a corner lies inside.
    EXPECT_FALSE(Instance_CollisionEllipse(a, 0, 0, 9.5f, 9.5f, false));
    EXPECT_TRUE(Instance_CollisionEllipse(a, 0, 0, 24, 24, false));
    EXPECT_TRUE(Instance_CollisionEllipse(a, 12, 0, 20, 30, false));  // centre above the box's middle

    EXPECT_TRUE(Instance_CollisionLine(a, 0, 0, 40, 40, false));
    EXPECT_TRUE(Instance_CollisionLine(a, 40, 40, 0, 0, false));      // either direction
    EXPECT_FALSE(Instance_CollisionLine(a, 0, 5, 40, 9, false));      // passes above
    EXPECT_FALSE(Instance_CollisionLine(a, 0, 30, 12, 50, false));    // passes below
    EXPECT_TRUE(Instance_CollisionLine(a, 15, 0, 15, 40, false));     // vertical through

    EXPECT_TRUE(Instance_CollisionRectangle(a, 20, 20, 40, 40, false));
    EXPECT_TRUE(Instance_CollisionRectangle(a, 40, 40, 20, 20, false));  // corners in any order
    EXPECT_FALSE(Instance_CollisionRectangle(a, 26, 0, 40, 40, false));
}

// A 16 x 16 precise sprite whose mask holds only its left half.
int32_t LeftHalfSprite()
{
    CSprite* s = Sprite_Data(Sprite_AddBox(16, 16, 0, 0, 1, SPRITE_COLLISION_PRECISE));
    s->AllocateMasks(1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) s->SetMaskPixel(0, x, y, true);
    return Sprite_Count() - 1;
}

TEST_F(CollisionTestsTest, PreciseMasksDecideAfterTheBoxes)
{
    CInstance* half = Add(0, 0, AddObject(LeftHalfSprite()));
    const int32_t small = AddObject(AddSprite(0, 4, 4));
    CInstance* probe = Add(10, 2, small);
    EXPECT_FALSE(Collision_Instance(half, probe, true));  // boxes overlap, the mask is empty there
    probe->SetPosition(5, 2);
    EXPECT_TRUE(Collision_Instance(half, probe, true));

    EXPECT_TRUE(Instance_CollisionPoint(half, 12, 4, false));  // imprecise: the box
    EXPECT_FALSE(Instance_CollisionPoint(half, 12, 4, true));
    EXPECT_TRUE(Instance_CollisionPoint(half, 3, 4, true));
    EXPECT_FALSE(Instance_CollisionRectangle(half, 9, 0, 15, 15, true));
    EXPECT_TRUE(Instance_CollisionRectangle(half, 7, 0, 15, 15, true));
    EXPECT_FALSE(Instance_CollisionLine(half, 10, -5, 14, 20, true));
    EXPECT_TRUE(Instance_CollisionLine(half, 2, -5, 14, 20, true));
    EXPECT_FALSE(Instance_CollisionEllipse(half, 9, 2, 15, 8, true));

    // Mirrored, the mask covers the other side of the origin.
    half->SetImageXScale(-1);
    EXPECT_TRUE(Instance_CollisionPoint(half, -3, 4, true));
    EXPECT_FALSE(Instance_CollisionPoint(half, -12, 4, true));
}

TEST_F(CollisionTestsTest, RotatedRectanglesUseTheOrientedBox)
{
    const int32_t rotated = AddObject(AddSprite(SPRITE_COLLISION_ROTATED, 20, 20));
    CInstance* r = Add(100, 100, rotated);
    r->SetImageAngle(45);
    // The box's corner region lies outside the turned square.
    Compute_BoundingBox(r, false);
    const float cornerX = r->bboxLeft + 1, cornerY = r->bboxTop + 1;
    EXPECT_FALSE(Instance_CollisionPoint(r, cornerX, cornerY, false));
    EXPECT_TRUE(Instance_CollisionPoint(r, 105, 100, false));

    const int32_t small = AddObject(AddSprite(0, 2, 2));
    CInstance* probe = Add(cornerX, cornerY, small);
    EXPECT_FALSE(Collision_Instance(r, probe, true));
    probe->SetPosition(100, 98);
    EXPECT_TRUE(Collision_Instance(r, probe, true));
    EXPECT_FALSE(Instance_CollisionRectangle(r, r->bboxLeft, r->bboxTop, cornerX, cornerY, false));
}

TEST_F(CollisionTestsTest, DestroyedAndPendingInstancesNeverCollide)
{
    const int32_t square = AddObject(AddSprite());
    CInstance* a = Add(0, 0, square);
    CInstance* b = Add(4, 4, square);
    EXPECT_TRUE(Collision_Instance(a, b, true));
    for (uint32_t flag : {INSTANCE_DESTROYED, INSTANCE_DESTROY_PENDING}) {
        b->instanceFlags |= flag;
        EXPECT_FALSE(Collision_Instance(a, b, true));
        EXPECT_FALSE(Instance_CollisionPoint(b, 6, 6, false));
        b->instanceFlags &= ~flag;
    }
}

}  // namespace
