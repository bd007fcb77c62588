// Joints through their builtins: ids, the value codes and their units,
// gear joints, joints that go with their bodies and worlds, and input the
// library must never see.
#include <gtest/gtest.h>

#include <cmath>

#include "Builtin_Caller.h"
#include "PhysicsRoom_Fixture.h"
#include "instance/Instance_Commands.h"
#include "physics/Physics_Joint.h"
#include "room/Run_Room.h"

namespace {

class PhysicsJoints : public PhysicsRoomTest {
protected:
    // Three dynamic boxes (obj_box, 0) and a static anchor (obj_pin, 1).
    void StartRoom(bool persistent = false)
    {
        GameDataBuilder game = Game();
        game.objects.push_back(Box("obj_box", 16));
        game.objects.push_back(Box("obj_pin", 16, 0));
        GameDataRoom room = Room("room_joints");
        room.persistent = persistent;
        Place(room, "obj_box", 100, 100);
        Place(room, "obj_box", 200, 100);
        Place(room, "obj_box", 300, 100);
        Place(room, "obj_pin", 200, 50);
        game.rooms.push_back(room);
        GameDataRoom other = Room("room_other");
        game.rooms.push_back(other);
        ASSERT_TRUE(Start(game, {})) << Log();
        boxes = Instances(0);
        pin = Instances(1).at(0);
        Raised("");
    }
    static double Call(const char* name, std::initializer_list<double> args)
    {
        const ScriptVar result = CallBuiltin(name, nullptr, args);
        return result.Value().Kind() == VALUE_REAL ? result.Value().AsReal() : -99;
    }
    double Id(int k) const { return double(boxes.at(size_t(k))->id); }
    double Revolute(int a, int b, double lower = 0, double upper = 0)
    {
        return Call("physics_joint_revolute_create",
                    {Id(a), Id(b), 150, 100, lower, upper, 0, 0, 0, 0, 0});
    }
    static double Value(double joint, int code) { return Call("physics_joint_get_value", {joint, double(code)}); }

    std::vector<CInstance*> boxes;
    CInstance* pin = nullptr;
};

TEST_F(PhysicsJoints, IdsCountUpAndAreNeverGivenTwice)
{
    StartRoom();
    const double first = Call("physics_joint_distance_create", {Id(0), Id(1), 100, 100, 200, 100, 0});
    EXPECT_EQ(first, PhysicsJoint_LastId());
    Call("physics_joint_delete", {first});
    Call("physics_joint_delete", {first});
    EXPECT_FALSE(Raised("joint"));
    EXPECT_EQ(Call("physics_joint_get_value", {first, 0}), 0);
    EXPECT_TRUE(Raised("A joint does not exist"));
    EXPECT_EQ(Call("physics_joint_distance_create", {Id(0), Id(1), 100, 100, 200, 100, 0}), first + 1);
    // Destroying an instance deletes the joints on its body.
    Instance_Destroy(boxes[1]);
    ASSERT_TRUE(Frame());
    Call("physics_joint_enable_motor", {first + 1, 1});
    EXPECT_TRUE(Raised("A joint does not exist"));
}

TEST_F(PhysicsJoints, CreatorsCheckInstancesBodiesAndWorld)
{
    StartRoom();
    EXPECT_EQ(Call("physics_joint_distance_create", {99, 98, 0, 0, 0, 0, 0}), -1);
    EXPECT_TRUE(Raised("Unable to find instance: 99"));
    EXPECT_EQ(Call("physics_joint_wheel_create", {Id(0), 1234567}), -1);
    EXPECT_TRUE(Raised("Unable to find instance: 1234567"));
    // The same body twice, a pulley without a ratio, translation limits
    // the wrong way round, numbers that are not: nothing is made.
    const int32_t before = PhysicsJoint_LastId();
    EXPECT_EQ(Call("physics_joint_weld_create", {Id(0), Id(0), 100, 100, 0, 0, 0, 0}), -1);
    EXPECT_EQ(Call("physics_joint_pulley_create", {Id(0), Id(1), 100, 0, 200, 0, 0, 0, 0, 0, 0, 0}), -1);
    EXPECT_EQ(Call("physics_joint_prismatic_create", {Id(0), Id(1), 150, 100, 1, 0, 10, -10, 1, 0, 0, 0, 0}), -1);
    EXPECT_EQ(Call("physics_joint_distance_create", {Id(0), Id(1), NAN, 100, 200, 100, 0}), -1);
    EXPECT_EQ(PhysicsJoint_LastId(), before);
    // Angle limits the wrong way round and a negative pulley ratio are the
    // library's to hold.
    const double crossed = Revolute(0, 1, 45, -30);
    EXPECT_EQ(crossed, before + 1);
    EXPECT_NEAR(Value(crossed, 19), 45, 1e-4);
    EXPECT_NEAR(Value(crossed, 20), -30, 1e-4);
    EXPECT_EQ(Call("physics_joint_pulley_create", {Id(1), Id(2), 200, 0, 300, 0, 0, 0, 0, 0, -1, 0}), before + 2);
    EXPECT_NEAR(Value(before + 2, 15), 100, 1e-3);
    for (int f = 0; f < 3; ++f) ASSERT_TRUE(Frame());
}

TEST_F(PhysicsJoints, ValueCodesReadAndWriteInTheirUnits)
{
    StartRoom();
    // Distance: 100 pixels apart at scale 0.1; the set is not scaled.
    const double distance = Call("physics_joint_distance_create", {Id(0), Id(1), 100, 100, 200, 100, 0});
    EXPECT_NEAR(Value(distance, 15), 100, 1e-3);
    EXPECT_NEAR(Value(distance, 0), 100, 1e-3);
    Call("physics_joint_set_value", {distance, 15, 100});
    EXPECT_NEAR(Value(distance, 15), 1000, 1e-2);
    // Frequency and damping ratio read back as set.
    Call("physics_joint_set_value", {distance, 18, 4});
    Call("physics_joint_set_value", {distance, 17, 0.5});
    EXPECT_FLOAT_EQ(Value(distance, 18), 4);
    EXPECT_FLOAT_EQ(Value(distance, 17), 0.5);

    // Revolute limits in degrees (times pi, then over 180), written
    // together.
    const float pi = 3.1415927f;
    const double wide = Revolute(0, 2, -350, 350);
    EXPECT_EQ(Value(wide, 19), double(float(-350.0f * pi / 180.0f) * 180.0f / pi));
    const double revolute = Revolute(1, 2, -30, 45);
    EXPECT_NEAR(Value(revolute, 19), -30, 1e-4);
    EXPECT_NEAR(Value(revolute, 20), 45, 1e-4);
    Call("physics_joint_set_value", {revolute, 19, -10});
    EXPECT_NEAR(Value(revolute, 19), -10, 1e-4);
    EXPECT_NEAR(Value(revolute, 20), 45, 1e-4);
    Call("physics_joint_set_value", {revolute, 19, 60});  // above the upper: refused
    EXPECT_NEAR(Value(revolute, 19), -10, 1e-4);
    Call("physics_joint_set_value", {revolute, 21, 0.51});
    EXPECT_EQ(Value(revolute, 21), 1);
    Call("physics_joint_set_value", {revolute, 21, 0.5});
    EXPECT_EQ(Value(revolute, 21), 0);
    // Codes of other kinds, and outside 0 to 24.
    for (const int code : {23, 25, -1, 15, 22}) EXPECT_EQ(Value(revolute, code), 0) << code;
    for (const int code : {0, 1, 2, 3, 4, 5, 6, 8, 9, 11, 12, 13, 16}) {
        const double before = Value(revolute, code);
        Call("physics_joint_set_value", {revolute, double(code), 77});
        EXPECT_EQ(Value(revolute, code), before) << code;
    }
    Call("physics_joint_set_value", {revolute, 7, 3});
    EXPECT_FLOAT_EQ(Value(revolute, 7), 3);
    // No motor on a distance joint; nothing said.
    Call("physics_joint_enable_motor", {distance, 1});
    EXPECT_FALSE(Raised("joint"));

    // Weld: the reference angle negated, read in radians.
    const double weld = Call("physics_joint_weld_create", {Id(0), Id(2), 200, 100, 90, 0, 0, 0});
    EXPECT_NEAR(Value(weld, 8), -1.5708, 1e-4);
    // Code 9 is a motor's torque: a weld has none to read or set.
    Call("physics_joint_set_value", {weld, 9, 5});
    EXPECT_EQ(Value(weld, 9), 0);
    // Pulley: body-local anchors in metres, whatever the scale.
    b2Body* a = Body(boxes[0]);
    a->SetTransform(b2Vec2(5, 5), 0);
    const double pulley =
        Call("physics_joint_pulley_create", {Id(0), Id(1), 50, 0, 200, 0, 1, 0, 0, 0, 1, 0});
    EXPECT_NEAR(Value(pulley, 0), 60, 1e-3);
    EXPECT_NEAR(Value(pulley, 1), 50, 1e-3);
    EXPECT_NEAR(Value(pulley, 15), std::sqrt(26.0) / 0.1, 1e-3);  // (6, 5) m from the ground anchor (5, 0) m
    // Rope: the maximum length in pixels; the set is not scaled.
    const double rope = Call("physics_joint_rope_create", {Id(1), Id(2), 200, 100, 300, 100, 150, 0});
    EXPECT_NEAR(Value(rope, 22), 150, 1e-3);
    EXPECT_EQ(Value(rope, 15), 0);
    Call("physics_joint_set_value", {rope, 22, 20});
    EXPECT_NEAR(Value(rope, 22), 200, 1e-3);
    for (int f = 0; f < 10; ++f) ASSERT_TRUE(Frame());
    EXPECT_EQ(Value(weld, 9), 0);  // also while it holds the bodies together
}

// Friction and prismatic motor codes: 23 and 24 read the maxima given at
// creation and take new ones (negative ones refused); 14 reads and sets the
// prismatic motor's maximum force, 13 its force (none while the motor is
// off); other kinds read 0 for all three.
TEST_F(PhysicsJoints, FrictionAndPrismaticMotorCodes)
{
    StartRoom();
    const double friction = Call("physics_joint_friction_create", {Id(0), Id(1), 150, 100, 3, 2, 0});
    EXPECT_FLOAT_EQ(Value(friction, 24), 3);
    EXPECT_FLOAT_EQ(Value(friction, 23), 2);
    Call("physics_joint_set_value", {friction, 24, 5});
    Call("physics_joint_set_value", {friction, 23, -1});
    EXPECT_FLOAT_EQ(Value(friction, 24), 5);
    EXPECT_FLOAT_EQ(Value(friction, 23), 2);
    Raised("");
    const double prismatic =
        Call("physics_joint_prismatic_create", {Id(1), Id(2), 250, 100, 1, 0, 0, 0, 0, 7, 0, 0, 0});
    EXPECT_FLOAT_EQ(Value(prismatic, 14), 7);
    Call("physics_joint_set_value", {prismatic, 14, 9});
    EXPECT_FLOAT_EQ(Value(prismatic, 14), 9);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Value(prismatic, 13), 0);
    for (const int code : {13, 14}) EXPECT_EQ(Value(friction, code), 0) << code;
    for (const int code : {23, 24}) EXPECT_EQ(Value(prismatic, code), 0) << code;
}

TEST_F(PhysicsJoints, GearsOverRevoluteAndPrismaticJointsOnly)
{
    StartRoom();
    const double r1 = Call("physics_joint_revolute_create", {double(pin->id), Id(0), 100, 100, 0, 0, 0, 0, 0, 0, 0});
    const double r2 = Call("physics_joint_revolute_create", {double(pin->id), Id(1), 200, 100, 0, 0, 0, 0, 0, 0, 0});
    const double p = Call("physics_joint_prismatic_create", {double(pin->id), Id(2), 300, 100, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    const double d = Call("physics_joint_distance_create", {Id(0), Id(2), 100, 100, 300, 100, 0});
    const double rr = Call("physics_joint_gear_create", {Id(0), Id(1), r1, r2, 1});
    EXPECT_EQ(rr, d + 1);
    const double rp = Call("physics_joint_gear_create", {Id(0), Id(2), r1, p, 1});
    EXPECT_EQ(rp, rr + 1);
    EXPECT_EQ(Call("physics_joint_gear_create", {Id(0), Id(2), r1, d, 1}), -1);
    EXPECT_FALSE(Raised("joint"));
    EXPECT_EQ(Call("physics_joint_gear_create", {Id(0), Id(2), 9999, r1, 1}), -1);
    EXPECT_TRUE(Raised("A joint does not exist"));
    EXPECT_EQ(PhysicsJoint_LastId(), rp);

    // Deleting a geared joint takes its gears first.
    Call("physics_joint_delete", {r1});
    for (const double gone : {r1, rr, rp}) {
        Call("physics_joint_enable_motor", {gone, 1});
        EXPECT_TRUE(Raised("A joint does not exist")) << gone;
    }
    Call("physics_joint_enable_motor", {r2, 1});
    EXPECT_FALSE(Raised("joint"));
    boxes[1]->physicsObject->ApplyAngularImpulse(1);
    for (int f = 0; f < 10; ++f) ASSERT_TRUE(Frame());
    // A gear whose body goes with an instance.
    const double again = Call("physics_joint_gear_create", {Id(1), Id(2), r2, p, 2});
    ASSERT_GT(again, 0);
    Instance_Destroy(pin);
    for (int f = 0; f < 10; ++f) ASSERT_TRUE(Frame());
    for (const double gone : {r2, p, again}) {
        Call("physics_joint_enable_motor", {gone, 1});
        EXPECT_TRUE(Raised("A joint does not exist")) << gone;
    }
}

// A joint between two deactivated instances of a persistent room stays in
// that room's world while another room is current; deleting it there acts
// on its own world.
TEST_F(PhysicsJoints, AJointIsDeletedInItsOwnWorld)
{
    StartRoom(true);
    CRoom* kept = Room_Current();
    CPhysicsWorld* keptWorld = World();
    const double joint = Call("physics_joint_distance_create", {Id(0), Id(1), 100, 100, 200, 100, 0});
    boxes[0]->Deactivate();
    boxes[1]->Deactivate();
    ASSERT_TRUE(Frame());
    Run_PendingRoom() = 1;
    ASSERT_TRUE(Frame());
    ASSERT_NE(Room_Current(), kept);
    ASSERT_EQ(keptWorld->World()->GetJointCount(), 1);
    // The other room has no joints; code 15 still reads in the joint's own
    // world's units.
    EXPECT_NEAR(Value(joint, 15), 100, 1e-3);
    Call("physics_joint_delete", {joint});
    EXPECT_EQ(keptWorld->World()->GetJointCount(), 0);
    EXPECT_EQ(PhysicsJoint_Find(int32_t(joint)), nullptr);
    Run_PendingRoom() = 0;
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Room_Current(), kept);
    for (int f = 0; f < 3; ++f) ASSERT_TRUE(Frame());
}

}  // namespace
