// The physics world of a room: sub-steps against the bare library, the
// copy back to the instances, paused and still worlds, and rooms that are
// left and entered again.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Builtin_Caller.h"
#include "PhysicsRoom_Fixture.h"
#include "host/Timing.h"
#include "instance/CEvent.h"
#include "instance/Event_Perform.h"
#include "instance/Instance_Commands.h"
#include "instance/Instance_Physics.h"
#include "physics/Physics_Main.h"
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

// Paths in a room with a world, paused and running: a body that is not
// dynamic follows its instance along the path; the instance of a dynamic
// body is put back on its body every frame while the world runs, but its
// path still advances and ends; a paused world leaves that instance on
// its path. No gravity; each path runs 100 pixels at 10 a frame.
TEST_F(PhysicsWorldTest, PathsMoveInstancesAndTheBodiesThatAreNotDynamic)
{
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        GameDataBuilder game = Game();
        game.objects.push_back(Box("obj_wall", 16, 0));
        game.objects.push_back(Box("obj_box", 16));
        std::vector<std::string> ends;
        std::map<std::string, EventHandler> handlers;
        for (GameDataObject& object : game.objects) {
            const std::string code = EventName(object.name, EVENT_OTHER, EVENT_OTHER_END_OF_PATH);
            object.events.push_back(GameDataEvent{EVENT_OTHER, EVENT_OTHER_END_OF_PATH, code});
            handlers[code] = Note(&ends, object.name);
        }
        GameDataPath path;
        path.name = "path_line";
        path.points = {{0, 0, 100}, {100, 0, 100}};
        game.paths.push_back(path);
        GameDataRoom room = Room("room_paths");
        room.gravityY = 0;
        Place(room, "obj_wall", 100, 100);
        Place(room, "obj_box", 100, 200);
        game.rooms.push_back(room);
        FrameTimer::SetFPS(60);
        ASSERT_TRUE(Start(game, handlers)) << Log();
        World()->paused = paused;
        CInstance* wall = Instances(0).at(0);
        CInstance* box = Instances(1).at(0);
        for (CInstance* i : {wall, box}) CallBuiltin("path_start", i, {0, 10, 0, 0});

        ASSERT_TRUE(Frame());
        EXPECT_FLOAT_EQ(wall->x, 110.0f);
        EXPECT_FLOAT_EQ(Body(wall)->GetPosition().x, 11.0f);
        EXPECT_FLOAT_EQ(box->x, paused ? 110.0f : 100.0f);
        EXPECT_FLOAT_EQ(Body(box)->GetPosition().x, 10.0f);
        for (int k = 0; k < 9; ++k) ASSERT_TRUE(Frame());
        EXPECT_FLOAT_EQ(wall->x, 200.0f);
        EXPECT_FLOAT_EQ(Body(wall)->GetPosition().x, 20.0f);
        EXPECT_FLOAT_EQ(box->x, paused ? 200.0f : 100.0f);
        EXPECT_EQ(ends, (std::vector<std::string>{"obj_wall", "obj_box"}));
        TearDown();
        SetUp();
    }
}

// Gravity (0, 0) leaves sleeping bodies asleep; any other wakes every
// sleeping dynamic body. A copied room's world has the source's settings
// and gravity, but no bodies and no pause.
TEST_F(PhysicsWorldTest, GravityWakesSleepersAndCopiesKeepTheSettings)
{
    GameDataBuilder game = Game();
    game.objects.push_back(Box("obj_box", 16));
    GameDataRoom room = Room("room_gravity");
    Place(room, "obj_box", 100, 100);
    game.rooms.push_back(room);
    ASSERT_TRUE(Start(game, {})) << Log();
    CInstance* box = Instances(0).at(0);
    b2Body* body = Body(box);
    body->SetAwake(false);
    CallBuiltin("physics_world_gravity", box, {0, 0});
    EXPECT_FALSE(body->IsAwake());
    CallBuiltin("physics_world_gravity", box, {0, 5});
    EXPECT_TRUE(body->IsAwake());

    CallBuiltin("physics_world_update_speed", box, {120});
    CallBuiltin("physics_world_update_iterations", box, {4});
    CallBuiltin("physics_pause_enable", box, {1});
    ASSERT_TRUE(World()->paused);
    CPhysicsWorld copy(*World());
    EXPECT_EQ(copy.updateSpeed, 120);
    EXPECT_EQ(copy.iterations, 4);
    EXPECT_FLOAT_EQ(copy.scale, 0.1f);
    EXPECT_FALSE(copy.paused);
    EXPECT_EQ(copy.World()->GetGravity().y, 5.0f);
    EXPECT_EQ(copy.World()->GetBodyCount(), 0);
}

// An instance argument: -1 self, -2 other, an instance id, or an object
// index whose earliest listed instance (its own or a descendant's) stands;
// -3 and -4 name none.
TEST_F(PhysicsWorldTest, InstanceArgumentsOfPhysicsBuiltins)
{
    GameDataBuilder game = Game();
    game.objects.push_back(Box("obj_parent", 16));
    game.objects.push_back(Box("obj_child", 16));
    game.objects.back().parent = "obj_parent";
    GameDataRoom room = Room("room_family");
    Place(room, "obj_child", 10, 10);
    Place(room, "obj_child", 50, 10);
    game.rooms.push_back(room);
    ASSERT_TRUE(Start(game, {})) << Log();
    const std::vector<CInstance*> children = Instances(1);
    ASSERT_EQ(children.size(), 2u);
    CInstance *first = children[0], *second = children[1];
    const struct {
        int32_t id;
        CInstance* want;
    } cases[] = {{-1, second}, {-2, first}, {second->id, second}, {0, first}, {1, first},
                 {-3, nullptr},  {-4, nullptr}, {7, nullptr},        {999999, nullptr}};
    for (const auto& c : cases) EXPECT_EQ(Physics_FindInstance(c.id, second, first), c.want) << c.id;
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
