// Bounding boxes and the collision tests: the box arithmetic with and
// without the integer collision option, margins at the edges, the
// pixel-centre rule, precise masks and rotated boxes.
#include <gtest/gtest.h>

#include <vector>

#include "Collision_World.h"
#include "GameData_Sprites.h"
#include "instance/CInstance.h"
#include "instance/Collision.h"
#include "instance/Collision_Tests.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Sprite_Vector.h"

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

// A rotated-rectangle instance scaled to nothing across is a segment: its
// edge of no length has no normal and separates nothing, so the segment
// meets what its other edges and the other box let it meet.
TEST_F(CollisionTestsTest, ARotatedRectangleScaledToNothingIsASegment)
{
    const int32_t rotated = AddObject(AddSprite(SPRITE_COLLISION_ROTATED, 16, 16));
    const int32_t square = AddObject(AddSprite());
    Options_IntegerCollision() = true;
    CInstance* r = Add(10, 0, rotated);
    r->SetImageXScale(0);
    CInstance* block = Add(5, 0, square);
    EXPECT_TRUE(Collision_Instance(r, block, true));
    EXPECT_TRUE(Collision_Instance(block, r, true));
    block->SetPosition(5, 40);  // below the segment
    EXPECT_FALSE(Collision_Instance(r, block, true));

    // Turned, the segment crosses a rectangle and a line across it.
    r->SetImageAngle(90);
    EXPECT_TRUE(Instance_CollisionRectangle(r, 12, -4, 20, 4, false));
    EXPECT_TRUE(Instance_CollisionLine(r, 12, -6, 12, 6, false));
}

// A vector sprite's box is its shape's bounds (0, 0, 10.5, 6.25 here, origin
// 2, 1), its far edges a pixel out as a bitmap sprite's last pixel column
// and row are, scaled with the instance: fractions stay, whole-pixel option
// or not.
TEST_F(CollisionTestsTest, VectorSpritesBoxTheirScaledShapeUnrounded)
{
    GameDataVectorShape shape;
    shape.vertices = {0, 0, 10.5f, 0, 10.5f, 6.25f, 0, 6.25f};
    shape.triangles = {0, 1, 2, 0, 2, 3};
    const std::vector<uint8_t> payload = GameData_VectorPayload({shape}, 10.5f, 6.25f);
    auto* sprite = new CSprite();
    ASSERT_TRUE(Sprite_LoadVectorData(sprite, payload.data(), payload.size(), 2, 1, true));
    CInstance* v = Add(100.25f, 50.5f, AddObject(Sprite_Add(sprite)));
    ExpectBox(v, {98.25f, 49.5f, 109.75f, 56.75f});
    v->SetImageXScale(2);
    v->SetImageYScale(-1);
    ExpectBox(v, {96.25f, 44.25f, 119.25f, 51.5f});
    Options_IntegerCollision() = true;
    v->SetPosition(100.25f, 50.5001f);  // mark dirty
    v->SetPosition(100.25f, 50.5f);
    ExpectBox(v, {96.25f, 44.25f, 118.25f, 50.5f});
    // Turned, the whole-pixel option gives the far edges back before the
    // turn and rounds after it (106.5 to 106 and 52.5 to 52, ties to even).
    v->SetImageXScale(1);
    v->SetImageYScale(1);
    v->SetImageAngle(90);
    ExpectBox(v, {99, 41, 105, 51});
    Options_IntegerCollision() = false;
    v->SetImageAngle(0);

    // The tests read that box: the far edge at 109.75, a bitmap square
    // touching it or not.
    EXPECT_TRUE(Instance_CollisionPoint(v, 109.5f, 52, false));
    EXPECT_FALSE(Instance_CollisionPoint(v, 109.8f, 52, false));
    EXPECT_TRUE(Instance_CollisionRectangle(v, 109, 40, 120, 52, false));
    EXPECT_TRUE(Instance_CollisionLine(v, 90, 56.5f, 120, 56.5f, false));
    EXPECT_FALSE(Instance_CollisionLine(v, 90, 57, 120, 57, false));
    CInstance* square = Add(109, 52, AddObject(AddSprite(0, 4, 4)));
    EXPECT_TRUE(Collision_Instance(v, square, true));
    square->SetPosition(110, 52);
    EXPECT_FALSE(Collision_Instance(v, square, true));

    // Turned a quarter: the oriented box decides for a rotated kind.
    sprite->collisionKind = SPRITE_COLLISION_ROTATED;
    v->SetImageAngle(90);
    ExpectBox(v, {99.25f, 41, 106.5f, 52.5f}, 1e-4f);
    OrientedBox box;
    Instance_GetOrientedBox(v, &box);
    EXPECT_NEAR(box.x[0], 100.25f - 0.5f - 1, 1e-4f);  // (l, t) = (-2, -1) turned
    EXPECT_NEAR(box.y[0], 50.5f - 0.5f + 2, 1e-4f);
    EXPECT_TRUE(Instance_CollisionPoint(v, 102, 45, false));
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
