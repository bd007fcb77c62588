// Forces, impulses, fixture materials, mass, fixture removal and overlap
// tests through their builtins.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Builtin_Caller.h"
#include "PhysicsRoom_Fixture.h"
#include "host/Timing.h"

namespace {

class PhysicsForces : public PhysicsRoomTest {
protected:
    void TearDown() override
    {
        FrameTimer::SetFPS(0);
        PhysicsRoomTest::TearDown();
    }
    // obj_box (0) twice, obj_wall (1, static) and obj_plain (2, no physics);
    // no gravity.
    void StartRoom()
    {
        GameDataBuilder game = Game();
        game.objects.push_back(Box("obj_box", 16));
        game.objects.push_back(Box("obj_wall", 16, 0));
        GameDataObject bodiless;
        bodiless.name = "obj_plain";
        bodiless.sprite = 0;
        game.objects.push_back(bodiless);
        GameDataRoom room = Room("room_forces");
        room.gravityY = 0;
        Place(room, "obj_box", 100, 100);
        Place(room, "obj_box", 300, 100);
        Place(room, "obj_wall", 200, 100);
        Place(room, "obj_plain", 0, 0);
        game.rooms.push_back(room);
        FrameTimer::SetFPS(60);
        ASSERT_TRUE(Start(game, {})) << Log();
        box = Instances(0).at(0);
        other = Instances(0).at(1);
        wall = Instances(1).at(0);
        plain = Instances(2).at(0);
        Raised("");
    }
    static double Call(CInstance* self, const char* name, std::initializer_list<double> args)
    {
        const ScriptVar result = CallBuiltin(name, self, args);
        return result.Value().Kind() == VALUE_REAL ? result.Value().AsReal() : -99;
    }

    CInstance *box = nullptr, *other = nullptr, *wall = nullptr, *plain = nullptr;
};

TEST_F(PhysicsForces, ImpulsesWakeAndActAtOnceOnDynamicBodiesOnly)
{
    StartRoom();
    b2Body* b = Body(box);
    b->SetAwake(false);
    const b2Vec2 c = b->GetWorldCenter();
    Call(box, "physics_apply_impulse", {c.x / 0.1, c.y / 0.1, 2, 0});
    EXPECT_TRUE(b->IsAwake());
    EXPECT_FLOAT_EQ(b->GetLinearVelocity().x, 2 / b->GetMass());
    EXPECT_EQ(b->GetAngularVelocity(), 0.0f);
    // A static body takes nothing, and says nothing.
    Call(wall, "physics_apply_impulse", {200, 100, 5, 5});
    Call(wall, "physics_apply_force", {200, 100, 5, 5});
    Call(wall, "physics_apply_torque", {5});
    EXPECT_EQ(Body(wall)->GetLinearVelocity().x, 0.0f);
    EXPECT_FALSE(Raised("physics"));
    // Numbers that are not are refused.
    Call(box, "physics_apply_impulse", {c.x / 0.1, c.y / 0.1, std::numeric_limits<double>::quiet_NaN(), 0});
    EXPECT_FLOAT_EQ(b->GetLinearVelocity().x, 2 / b->GetMass());
    // No body: the message, before the world is looked for.
    Call(plain, "physics_apply_force", {0, 0, 1, 1});
    EXPECT_TRUE(Raised("The instance does not have an associated physics representation"));
}

// A downward force at the centre of mass turns nothing; 1 m to its right
// it adds a torque of F, seen in the next step's angular velocity.
TEST_F(PhysicsForces, ForceAwayFromTheCentreAddsTorque)
{
    StartRoom();
    for (CInstance* i : {box, other}) {
        Body(i)->SetAngularDamping(0);
        Body(i)->SetLinearDamping(0);
    }
    const float F = 3;
    const b2Vec2 c = Body(box)->GetWorldCenter(), d = Body(other)->GetWorldCenter();
    Call(box, "physics_apply_force", {c.x / 0.1, c.y / 0.1, 0, F});
    Call(other, "physics_apply_force", {(d.x + 1) / 0.1, d.y / 0.1, 0, F});
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Body(box)->GetAngularVelocity(), 0.0f);
    const b2Body* o = Body(other);
    const float centreInertia = o->GetInertia() - o->GetMass() * b2Dot(o->GetLocalCenter(), o->GetLocalCenter());
    EXPECT_NEAR(o->GetAngularVelocity(), F / 60.0f / centreInertia, 1e-3f);
    EXPECT_GT(o->GetLinearVelocity().y, 0.0f);
}

// An angular impulse turns a dynamic body at once by impulse / inertia (about
// its centre of mass); a
// torque acts over the next step; a static body takes neither.
TEST_F(PhysicsForces, AngularImpulseAndTorqueTurnDynamicBodies)
{
    StartRoom();
    b2Body* b = Body(box);
    Call(box, "physics_apply_angular_impulse", {2});
    // The body's inertia about its centre of mass (the library reports it
    // about the body's origin).
    const float centred = b->GetInertia() - b->GetMass() * b->GetLocalCenter().LengthSquared();
    EXPECT_NEAR(b->GetAngularVelocity(), 2 / centred, 1e-4);
    b2Body* c = Body(other);
    Call(other, "physics_apply_torque", {3});
    EXPECT_EQ(c->GetAngularVelocity(), 0.0f);
    World()->Update(60, false, Room_Current());
    EXPECT_GT(c->GetAngularVelocity(), 0.0f);
    Call(wall, "physics_apply_angular_impulse", {2});
    Call(wall, "physics_apply_torque", {2});
    EXPECT_EQ(Body(wall)->GetAngularVelocity(), 0.0f);
}

TEST_F(PhysicsForces, LocalForceTurnsWithTheBody)
{
    StartRoom();
    Body(box)->SetTransform(Body(box)->GetPosition(), 90 * kPhysicsPi / 180);
    const b2Vec2 centre = Body(box)->GetLocalCenter();
    Call(box, "physics_apply_local_force", {centre.x / 0.1, centre.y / 0.1, 5, 0});
    Call(box, "physics_apply_local_impulse", {centre.x / 0.1, centre.y / 0.1, 1, 0});
    const b2Vec2 v = Body(box)->GetLinearVelocity();
    EXPECT_NEAR(v.x, 0.0f, 1e-5f);
    EXPECT_GT(v.y, 0.0f);
}

TEST_F(PhysicsForces, MaterialsAndMass)
{
    StartRoom();
    EXPECT_EQ(Call(box, "physics_get_density", {7}), 0);
    EXPECT_EQ(Call(plain, "physics_get_density", {0}), -1);
    EXPECT_TRUE(Raised("The instance does not have an associated physics representation"));
    EXPECT_EQ(Call(plain, "physics_set_density", {0, 1}), 0);
    EXPECT_TRUE(Raised("The instance does not have an associated physics representation"));

    const float mass = Body(box)->GetMass();
    Call(box, "physics_set_friction", {0, -0.5});
    EXPECT_EQ(Call(box, "physics_get_friction", {0}), 0);
    EXPECT_EQ(Body(box)->GetMass(), mass);
    Call(box, "physics_set_restitution", {0, 1.5});
    EXPECT_EQ(Call(box, "physics_get_restitution", {0}), 1.5);
    Call(box, "physics_set_density", {0, 1});
    EXPECT_FLOAT_EQ(Body(box)->GetMass(), mass * 2);
    EXPECT_EQ(Call(box, "physics_get_density", {0}), 1);
    // A density the library refuses changes nothing.
    Call(box, "physics_set_density", {0, -1});
    EXPECT_EQ(Call(box, "physics_get_density", {0}), 1);

    Call(box, "physics_mass_properties", {0, 0, 0, 0});
    EXPECT_EQ(Body(box)->GetMass(), 1.0f);
    Call(wall, "physics_mass_properties", {5, 0, 0, 0});
    EXPECT_EQ(Body(wall)->GetMass(), 0.0f);
    // An inertia the library would find below zero about the centre.
    Call(box, "physics_mass_properties", {2, 10, 0, 1});
    EXPECT_EQ(Body(box)->GetMass(), 1.0f);
}

TEST_F(PhysicsForces, RemoveFixtureAnswersForTheLastInstanceWithABody)
{
    StartRoom();
    const double fixture = CallBuiltin("physics_fixture_create", box, {}).Value().AsReal();
    Call(box, "physics_fixture_set_circle_shape", {fixture, 4});
    EXPECT_EQ(Call(box, "physics_fixture_bind", {fixture, double(box->id)}), 1);
    // Only the first box has fixture 1.
    EXPECT_EQ(Call(box, "physics_remove_fixture", {0, 1}), 0);
    EXPECT_EQ(box->physicsObject->FindFixture(1), nullptr);
    EXPECT_EQ(Call(box, "physics_remove_fixture", {2, 0}), -1);  // no body there
    EXPECT_EQ(Call(box, "physics_remove_fixture", {double(box->id), 0}), 1);
    ASSERT_NE(Body(box), nullptr);
    EXPECT_EQ(Body(box)->GetFixtureList(), nullptr);
    // A new bind onto the bare body sets its kind afresh.
    EXPECT_EQ(Call(box, "physics_fixture_bind", {fixture, double(box->id)}), 2);
    EXPECT_EQ(Body(box)->GetType(), b2_staticBody);
    Call(box, "physics_fixture_delete", {fixture});
}

TEST_F(PhysicsForces, OverlapTestsPlaceTheCallersFixtures)
{
    StartRoom();
    // Itself where it stands.
    EXPECT_EQ(Call(box, "physics_test_overlap", {box->x, box->y, 0, -1}), 1);
    // Over the wall, and beside it. The box's shape runs from its origin
    // to (16, 16); the wall's from (200, 100).
    EXPECT_EQ(Call(box, "physics_test_overlap", {195, 95, 0, 1}), 1);
    EXPECT_EQ(Call(box, "physics_test_overlap", {170, 95, 0, 1}), 0);
    // Turned by 90 (as phy_rotation 90 turns a body): the shape reaches
    // from x - 16 to x.
    EXPECT_EQ(Call(box, "physics_test_overlap", {225, 100, 0, 1}), 0);
    EXPECT_EQ(Call(box, "physics_test_overlap", {225, 100, 90, 1}), 1);
    EXPECT_EQ(Call(plain, "physics_test_overlap", {0, 0, 0, 1}), 0);
    EXPECT_TRUE(Raised("The instance does not have an associated physics representation"));
}

// Other (-2) names the real other instance, as in a Collision event: the
// overlap is tested against it and its fixture is the one removed.
TEST_F(PhysicsForces, OtherNamesTheRealOtherInstance)
{
    StartRoom();
    auto call = [](CInstance* self, CInstance* other, const char* name, std::initializer_list<double> args) {
        const ScriptVar result = CallBuiltin(name, self, args, other);
        return result.Value().Kind() == VALUE_REAL ? result.Value().AsReal() : -99;
    };
    EXPECT_EQ(call(box, wall, "physics_test_overlap", {195, 95, 0, -2}), 1);
    EXPECT_EQ(call(box, wall, "physics_test_overlap", {box->x, box->y, 0, -2}), 0);
    EXPECT_EQ(call(box, wall, "physics_remove_fixture", {-2, 0}), 1);
    EXPECT_EQ(Body(wall)->GetFixtureList(), nullptr);
    EXPECT_NE(Body(box)->GetFixtureList(), nullptr);
    // Other without a body: nothing to remove.
    EXPECT_EQ(call(box, plain, "physics_remove_fixture", {-2, 0}), -1);
    EXPECT_NE(Body(box)->GetFixtureList(), nullptr);
}

}  // namespace
