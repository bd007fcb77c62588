// The physics world of a room: sub-steps against the bare library, the
// copy back to the instances, paused and still worlds, and rooms that are
// left and entered again.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PhysicsRoom_Fixture.h"
#include "host/Timing.h"
#include "instance/Instance_Commands.h"
#include "instance/Instance_Physics.h"
#include "room/Run_Room.h"

namespace {

class PhysicsWorldTest : public PhysicsRoomTest {
protected:
    void TearDown() override
    {
        FrameTimer::SetFPS(0);
        PhysicsRoomTest::TearDown();
    }
};

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// One dynamic box, 16 pixels wide, dropped at (100, 50) in a room of scale
// 0.1 with gravity (0, 10), for 30 frames, against the same box in a bare
// library world stepped with the time steps of one frame.
TEST_F(PhysicsWorldTest, SubStepsMatchTheBareLibraryBitForBit)
{
    const struct {
        int32_t updateSpeed, frameRate;
        std::vector<float> steps;  // one frame's library steps
    } cases[] = {
        {60, 60, {1.0f / 60}},
        {60, 30, {1.0f / 60, 1.0f / 60}},
        {60, 45, {1.0f / 60, (60.0f / 45.0f - 1.0f) * (1.0f / 60)}},
        {30, 60, {(30.0f / 60.0f) * (1.0f / 30)}},
        {300, 60, {1.0f / 300, 1.0f / 300, 1.0f / 300, 1.0f / 300, 1.0f / 300}},
        {60, 0, {}},
        {0, 60, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.updateSpeed << " steps/s at " << c.frameRate << " frames/s");
        GameDataBuilder game = Game();
        game.objects.push_back(Box("obj_box", 16));
        GameDataRoom room = Room("room_drop");
        Place(room, "obj_box", 100, 50);
        game.rooms.push_back(room);
        ASSERT_TRUE(Start(game, {})) << Log();
        ASSERT_NE(World(), nullptr);
        World()->updateSpeed = c.updateSpeed;
        CInstance* box = Instances(0).at(0);
        ASSERT_NE(Body(box), nullptr);

        b2World bare(b2Vec2(0, 10));
        b2BodyDef bodyDef;
        bodyDef.type = b2_dynamicBody;
        bodyDef.position.Set(100 * 0.1f, 50 * 0.1f);
        bodyDef.angle = -0.0f * kPhysicsPi / 180.0f;
        bodyDef.linearDamping = 0.1f;
        bodyDef.angularDamping = 0.1f;
        b2Body* expected = bare.CreateBody(&bodyDef);
        const b2Vec2 corners[] = {{0, 0}, {16 * 0.1f, 0}, {16 * 0.1f, 16 * 0.1f}, {0, 16 * 0.1f}};
        b2PolygonShape shape;
        shape.Set(corners, 4);
        b2FixtureDef fixture;
        fixture.shape = &shape;
        fixture.density = 0.5f;
        fixture.friction = 0.2f;
        fixture.restitution = 0.1f;
        expected->CreateFixture(&fixture);

        if (c.frameRate > 0) FrameTimer::SetFPS(c.frameRate);
        for (int frame = 0; frame < 30; ++frame) {
            if (c.frameRate > 0) ASSERT_TRUE(Frame());
            else Instance_PhysicsHooks().update(Room_Current(), 0, false);
            for (const float t : c.steps) bare.Step(t, 10, 10);
            bare.ClearForces();
        }
        const b2Vec2 got = Body(box)->GetPosition(), want = expected->GetPosition();
        EXPECT_TRUE(SameBits(got.x, want.x) && SameBits(got.y, want.y))
            << got.x << "," << got.y << " vs " << want.x << "," << want.y;
        EXPECT_TRUE(SameBits(Body(box)->GetAngle(), expected->GetAngle()));
        if (!c.steps.empty()) {
            EXPECT_GT(want.y, 50 * 0.1f);
            // The instance is put at its body.
            EXPECT_TRUE(SameBits(box->y, want.y * (1.0f / 0.1f))) << box->y;
        } else if (c.frameRate == 0) {
            EXPECT_EQ(box->y, 50.0f);  // nothing at all
        }
        TearDown();
        SetUp();
    }
}

// A body turned by 3 pi radians shows an image angle of -540; a body whose
// instance has no body keeps still, however fast its hspeed.
TEST_F(PhysicsWorldTest, CopyBackKeepsTheAngleUnwrappedAndBodilessInstancesStill)
{
    GameDataBuilder game = Game();
    game.objects.push_back(Box("obj_box", 16, 0));
    GameDataObject plain;
    plain.name = "obj_plain";
    plain.sprite = 0;
    game.objects.push_back(plain);
    GameDataRoom room = Room("room_still");
    Place(room, "obj_box", 100, 100);
    Place(room, "obj_plain", 10, 10);
    game.rooms.push_back(room);
    ASSERT_TRUE(Start(game, {})) << Log();
    CInstance* box = Instances(0).at(0);
    CInstance* plainInstance = Instances(1).at(0);
    EXPECT_EQ(plainInstance->physicsObject, nullptr);
    plainInstance->SetHSpeed(4);
    Body(box)->SetTransform(Body(box)->GetPosition(), 3 * kPhysicsPi);
    ASSERT_TRUE(Frame());
    EXPECT_FLOAT_EQ(box->imageAngle, -540.0f);
    EXPECT_EQ(plainInstance->x, 10.0f);

    // Paused: no body moves; update speed 0: no step, but the instances
    // are still put at their bodies.
    Body(box)->SetType(b2_dynamicBody);
    World()->paused = true;
    const b2Vec2 before = Body(box)->GetPosition();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Body(box)->GetPosition().y, before.y);
    World()->paused = false;
    World()->updateSpeed = 0;
    Body(box)->SetTransform(b2Vec2(20, 30), 0);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Body(box)->GetPosition().y, 30.0f);
    EXPECT_FLOAT_EQ(box->x, 200.0f);
    EXPECT_FLOAT_EQ(box->y, 300.0f);
}

// Leaving a persistent physics room and coming back: the active
// instances' bodies are built again in the room's own world, a
// deactivated instance keeps its body there meanwhile, and no body is left
// in a world that is gone.
TEST_F(PhysicsWorldTest, PersistentRoomKeepsItsWorldAcrossAVisit)
{
    GameDataBuilder game = Game();
    game.objects.push_back(Box("obj_box", 16));
    GameDataRoom first = Room("room_kept");
    first.persistent = true;
    Place(first, "obj_box", 100, 50);
    Place(first, "obj_box", 200, 50);
    game.rooms.push_back(first);
    GameDataRoom second = Room("room_other");
    Place(second, "obj_box", 300, 50);
    game.rooms.push_back(second);
    ASSERT_TRUE(Start(game, {})) << Log();
    CRoom* kept = Room_Current();
    CPhysicsWorld* keptWorld = World();
    std::vector<CInstance*> boxes = Instances(0);
    ASSERT_EQ(boxes.size(), 2u);
    boxes[1]->Deactivate();
    ASSERT_TRUE(Frame());

    Run_PendingRoom() = 1;
    ASSERT_TRUE(Frame());
    ASSERT_NE(Room_Current(), kept);
    EXPECT_EQ(kept->physicsWorld, keptWorld);
    EXPECT_EQ(keptWorld->World()->GetBodyCount(), 1);  // the deactivated one's
    EXPECT_EQ(boxes[0]->physicsObject, nullptr);
    ASSERT_TRUE(Frame());

    Run_PendingRoom() = 0;
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Room_Current(), kept);
    EXPECT_EQ(World(), keptWorld);
    ASSERT_NE(boxes[0]->physicsObject, nullptr);
    EXPECT_EQ(boxes[0]->physicsObject->world, keptWorld);
    for (int k = 0; k < 5; ++k) ASSERT_TRUE(Frame());
    // Destroying an instance frees its body in its own world.
    Instance_Destroy(boxes[0]);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(keptWorld->World()->GetBodyCount(), int32(1));
    // Going to the other room and ending the game frees every world.
    Run_PendingRoom() = 1;
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
}

}  // namespace
