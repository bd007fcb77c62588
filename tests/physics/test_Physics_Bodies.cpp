// Instance bodies: collision categories from the objects' Collision
// events, origin offsets of object shapes and of binds, fixture ids, the
// phy_* setters, and object physics data the library must never see.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Builtin_Caller.h"
#include "PhysicsRoom_Fixture.h"
#include "instance/CEvent.h"
#include "instance/Instance_Physics.h"
#include "physics/Physics_Fixture.h"

#include <map>

namespace {

class PhysicsBodies : public PhysicsRoomTest {
protected:
    static void Collides(GameDataObject& object, int32_t otherIndex, std::vector<std::string>* names)
    {
        const std::string code = EventName(object.name, EVENT_COLLISION, otherIndex);
        object.events.push_back(GameDataEvent{EVENT_COLLISION, otherIndex, code});
        names->push_back(code);
    }
    static b2Fixture* FixtureOf(CInstance* i) { return Body(i)->GetFixtureList(); }
    static bool Touch(CInstance* a, CInstance* b) { return Physics_ShouldCollide(FixtureOf(a), FixtureOf(b)); }
};

std::map<std::string, EventHandler> NoHandlers(const std::vector<std::string>& names)
{
    std::map<std::string, EventHandler> handlers;
    for (const std::string& n : names) handlers[n] = [](VXObjectBase*) {};
    return handlers;
}

// Objects: 0 A (Collision with B), 1 B, 2 C (Collision with itself),
// 3 D (no events), 4 P (Collision with B), 5 K child of P, 6 L child of P
// with a Collision event with C besides.
TEST_F(PhysicsBodies, CategoriesFollowTheCollisionEvents)
{
    GameDataBuilder game = Game();
    std::vector<std::string> names;
    const char* objectNames[] = {"obj_a", "obj_b", "obj_c", "obj_d", "obj_p", "obj_k", "obj_l"};
    for (const char* n : objectNames) game.objects.push_back(Box(n, 16));
    game.objects[5].parent = "obj_p";
    game.objects[6].parent = "obj_p";
    Collides(game.objects[0], 1, &names);
    Collides(game.objects[2], 2, &names);
    Collides(game.objects[4], 1, &names);
    Collides(game.objects[6], 2, &names);
    GameDataRoom room = Room("room_categories");
    for (const char* n : objectNames) {
        Place(room, n, 0, 0);
        Place(room, n, 40, 0);
    }
    game.rooms.push_back(room);
    ASSERT_TRUE(Start(game, NoHandlers(names))) << Log();
    auto first = [](int32_t o) { return Instances(o).at(0); };
    auto second = [](int32_t o) { return Instances(o).at(1); };

    EXPECT_TRUE(Touch(first(0), first(1)));
    EXPECT_FALSE(Touch(first(0), second(0)));
    EXPECT_TRUE(Touch(first(2), second(2)));
    for (int32_t o = 0; o < 7; ++o) EXPECT_FALSE(Touch(first(3), first(o))) << o;
    EXPECT_EQ(first(3)->physicsObject->category, -1);
    // K has as many pairs as P and shares its slot; L has one more and a
    // slot of its own.
    EXPECT_EQ(first(5)->physicsObject->category, first(4)->physicsObject->category);
    EXPECT_NE(first(6)->physicsObject->category, first(4)->physicsObject->category);
    EXPECT_TRUE(Touch(first(5), first(1)));
    EXPECT_TRUE(Touch(first(6), first(2)));
    EXPECT_FALSE(Touch(first(5), first(2)));
    // A's mask, widened when B's first body was made, reached the fixture
    // built before.
    const PhysicsCategorySlot& a = World()->Category(first(0)->physicsObject->category);
    EXPECT_EQ(Physics_FixtureMask(FixtureOf(first(0))), a.mask);
    EXPECT_NE(a.mask, 0u);
}

// 33 objects that each collide with themselves: the 33rd finds no slot.
TEST_F(PhysicsBodies, TheThirtyThirdObjectGetsNoCategory)
{
    GameDataBuilder game = Game();
    std::vector<std::string> names;
    GameDataRoom room = Room("room_many");
    for (int32_t o = 0; o < 33; ++o) {
        game.objects.push_back(Box("obj_" + std::to_string(o), 8));
        Collides(game.objects.back(), o, &names);
        Place(room, "obj_" + std::to_string(o), 20 * o, 0);
        Place(room, "obj_" + std::to_string(o), 20 * o, 40);
    }
    game.rooms.push_back(room);
    ASSERT_TRUE(Start(game, NoHandlers(names))) << Log();
    EXPECT_NE(Log().find("Unable to assign a collision category for object obj_32.\nConsider using parenting to "
                         "reduce collision overheads where possible."),
              std::string::npos);
    EXPECT_EQ(Instances(31).at(0)->physicsObject->category, 31);
    EXPECT_TRUE(Touch(Instances(31).at(0), Instances(31).at(1)));
    EXPECT_EQ(Instances(32).at(0)->physicsObject->category, -1);
    EXPECT_FALSE(Touch(Instances(32).at(0), Instances(32).at(1)));
}

// The object's circle with centre (8, 8) on an instance of image scale 2:
// the body's origin lies at the instance plus (16, 16), and the instance
// is put back at the body minus (16, 16) turned with the body.
TEST_F(PhysicsBodies, ObjectCircleKeepsItsOriginOffset)
{
    GameDataBuilder game = Game();
    game.objects.push_back(Object("obj_ball", 0, {{8, 8}, {8, 0}}));
    GameDataRoom room = Room("room_ball");
    room.gravityY = 0;
    Place(room, "obj_ball", 100, 100);
    room.instances.back().scaleX = room.instances.back().scaleY = 2;
    game.rooms.push_back(room);
    ASSERT_TRUE(Start(game, {})) << Log();
    CInstance* ball = Instances(0).at(0);
    ASSERT_NE(Body(ball), nullptr);
    EXPECT_EQ(ball->physicsObject->originX, -16.0f);
    EXPECT_EQ(ball->physicsObject->originY, -16.0f);
    EXPECT_NEAR(Body(ball)->GetPosition().x, 11.6f, 1e-5);
    EXPECT_NEAR(Body(ball)->GetPosition().y, 11.6f, 1e-5);
    const auto* circle = static_cast<const b2CircleShape*>(FixtureOf(ball)->GetShape());
    EXPECT_NEAR(circle->m_radius, 8 * 0.1f * 2, 1e-6);
    EXPECT_EQ(circle->m_p.x, 0.0f);

    Body(ball)->SetTransform(Body(ball)->GetPosition(), kPhysicsPi / 2);
    ASSERT_TRUE(Frame());
    // (-16, -16) turned by pi / 2 is (16, -16).
    EXPECT_NEAR(ball->x, 116 + 16, 1e-3);
    EXPECT_NEAR(ball->y, 116 - 16, 1e-3);
    EXPECT_NEAR(ball->imageAngle, -90, 1e-3);
}

// A second fixture bound with offset (10, 0) to an instance at image
// angle 90: its shape moves by (0, -10) pixels; the body's kind and
// damping stay; fixture ids count 0, 1, 2.
TEST_F(PhysicsBodies, BindOffsetsTurnWithTheInstance)
{
    GameDataBuilder game = Game();
    game.objects.push_back(Box("obj_box", 16));
    GameDataRoom room = Room("room_bind");
    Place(room, "obj_box", 100, 100);
    room.instances.back().angle = 90;
    game.rooms.push_back(room);
    ASSERT_TRUE(Start(game, {})) << Log();
    CInstance* box = Instances(0).at(0);
    ASSERT_NE(Body(box), nullptr);
    const b2BodyType kind = Body(box)->GetType();
    const float damping = Body(box)->GetLinearDamping();

    const double circle = CallBuiltin("physics_fixture_create", box, {}).Value().AsReal();
    CallBuiltin("physics_fixture_set_circle_shape", box, {circle, 4});
    EXPECT_EQ(CallBuiltin("physics_fixture_bind_ext", box, {circle, -1, 10, 0}).Value().AsReal(), 1);
    const b2Fixture* added = Body(box)->GetFixtureList();  // the newest comes first
    const auto* shape = static_cast<const b2CircleShape*>(added->GetShape());
    EXPECT_NEAR(shape->m_p.x, 0, 1e-6);
    EXPECT_NEAR(shape->m_p.y, -1, 1e-6);
    EXPECT_EQ(Body(box)->GetType(), kind);
    EXPECT_EQ(Body(box)->GetLinearDamping(), damping);
    // The definition is back where it was.
    EXPECT_EQ(CallBuiltin("physics_fixture_bind", box, {circle, -1}).Value().AsReal(), 2);
    EXPECT_EQ(static_cast<const b2CircleShape*>(Body(box)->GetFixtureList()->GetShape())->m_p.y, 0.0f);
    EXPECT_EQ(box->physicsObject->FindFixture(0), Body(box)->GetFixtureList()->GetNext()->GetNext());
}

// The four setters through the phy_* variables.
TEST_F(PhysicsBodies, SettersMoveSpinAndWakeTheBody)
{
    GameDataBuilder game = Game();
    game.objects.push_back(Box("obj_static", 16, 0));
    GameDataRoom room = Room("room_setters");
    room.gravityY = 0;
    Place(room, "obj_static", 100, 100);
    game.rooms.push_back(room);
    ASSERT_TRUE(Start(game, {})) << Log();
    CInstance* box = Instances(0).at(0);
    b2Body* body = Body(box);
    ASSERT_EQ(body->GetType(), b2_staticBody);
    auto write = [&](int which, double v) { Instance_PhysicsHooks().write(box, which, v); };

    write(kPhyAngularVelocity, 90);
    EXPECT_EQ(body->GetAngularVelocity(), 0.0f);
    write(kPhyLinearVelocityX, 0);
    EXPECT_EQ(body->GetType(), b2_staticBody);
    write(kPhyLinearVelocityX, 5);
    EXPECT_EQ(body->GetType(), b2_kinematicBody);
    EXPECT_NEAR(body->GetLinearVelocity().x, 0.5f, 1e-6);
    write(kPhyRotation, 90);
    ASSERT_TRUE(Frame());
    EXPECT_NEAR(box->imageAngle, -90, 1e-3);
    RValue out = RValue_Undefined();
    ASSERT_TRUE(Instance_PhysicsHooks().read(box, kPhyRotation, &out));
    EXPECT_NEAR(out.AsReal(), 90, 1e-3);
    write(kPhyPositionX, 50);
    EXPECT_NEAR(body->GetPosition().x, 5, 1e-6);
}

// Object physics data the library cannot use: its message, no body, no
// crash, and the room goes on.
TEST_F(PhysicsBodies, UnusableObjectDataMakesNoBody)
{
    const struct {
        GameDataObject object;
        const char* message;
        float xscale = 1;
    } cases[] = {
        {Object("obj_none", 2, {}), "Physics data with no vertices found, ignoring"},
        {Object("obj_dot", 0, {{4, 4}}), "Corrupt shape data for obj_dot"},
        {Object("obj_oval", 0, {{4, 4}, {4, 0}}),
         "Image scale for physics object using circle collision should not vary across axes: obj_oval", 2},
        {Object("obj_many", 2, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 2}, {0, 1}}),
         "Too many vertices in polygon shape for obj_many"},
        {Object("obj_line", 2, {{0, 0}, {8, 0}, {16, 0}}), "Too few vertices in polygon shape fixture for obj_line"},
        {Object("obj_speck", 2, {{0, 0}, {0.01f, 0}, {0.01f, 0.01f}}), "Too few vertices in polygon shape fixture"},
        {Box("obj_nan", 16, std::nanf("")), "Physics fixture values that are not numbers for obj_nan"},
        {Box("obj_huge", 16, INFINITY), "Physics fixture values that are not numbers for obj_huge"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object.name);
        GameDataBuilder game = Game();
        game.objects.push_back(c.object);
        GameDataRoom room = Room("room_bad");
        Place(room, c.object.name, 50, 50);
        room.instances.back().scaleX = c.xscale;
        game.rooms.push_back(room);
        ASSERT_TRUE(Start(game, {})) << Log();
        EXPECT_NE(Log().find(c.message), std::string::npos) << Log();
        EXPECT_EQ(Instances(0).at(0)->physicsObject, nullptr);
        EXPECT_EQ(World()->World()->GetBodyCount(), 0);
        // The body's temporary definition (the fixture made last) is gone.
        CPhysicsFixture* probe = PhysicsFixture_Create();
        EXPECT_EQ(PhysicsFixture_Find(probe->id - 1), nullptr);
        PhysicsFixture_Release(probe);
        Raised("");
        ASSERT_TRUE(Frame());
        TearDown();
        SetUp();
    }
}

// A room whose pixels-to-metres is not above 0 gets no world.
TEST_F(PhysicsBodies, ScaleNotAboveZeroGivesNoWorld)
{
    GameDataBuilder game = Game();
    game.objects.push_back(Box("obj_box", 16));
    GameDataRoom room = Room("room_flat", 0);
    Place(room, "obj_box", 50, 50);
    game.rooms.push_back(room);
    ASSERT_TRUE(Start(game, {})) << Log();
    EXPECT_EQ(World(), nullptr);
    EXPECT_NE(Log().find("pixels to metres must be above 0"), std::string::npos);
    EXPECT_EQ(Instances(0).at(0)->physicsObject, nullptr);
    ASSERT_TRUE(Frame());
}

}  // namespace
