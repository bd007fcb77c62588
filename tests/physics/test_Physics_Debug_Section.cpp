// The physics block of the debugger's instance-variables section: for an
// instance with a body in a room with a world, each of its eighteen fields
// in its place and type carries what reading the phy_* variable gives.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PhysicsRoom_Fixture.h"
#include "debug/Debug_Instance_Variables.h"
#include "instance/Instance_Physics.h"
#include "script/Builtin_Variables.h"
#include "script/IBuffer.h"
#include "script/Variable_Access.h"

namespace {

class PhysicsDebugSection : public PhysicsRoomTest {
protected:
    void SetUp() override
    {
        PhysicsRoomTest::SetUp();
        if (Variable_BuiltIn_Find("phy_collision_points") < 0) Variable_BuiltIn_Init();
    }
};

// Fields 57 to 74, in order; true for a u32 field, false for an f32.
constexpr struct {
    const char* name;
    bool whole;
} kPhysicsFields[] = {
    {"phy_active", true},           {"phy_fixed_rotation", true},
    {"phy_angular_velocity", false}, {"phy_linear_velocity_x", false},
    {"phy_linear_velocity_y", false}, {"phy_speed_x", false},
    {"phy_speed_y", false},         {"phy_position_x", false},
    {"phy_position_y", false},      {"phy_rotation", false},
    {"phy_bullet", true},           {"phy_com_x", false},
    {"phy_com_y", false},           {"phy_dynamic", true},
    {"phy_kinematic", true},        {"phy_inertia", false},
    {"phy_mass", false},            {"phy_sleeping", true},
};

TEST_F(PhysicsDebugSection, EachFieldIsWhatTheVariableReads)
{
    GameDataBuilder game = Game();
    game.objects.push_back(Box("obj_falling", 16));
    GameDataRoom room = Room("room_fall");
    Place(room, "obj_falling", 100, 50);
    game.rooms.push_back(room);
    ASSERT_TRUE(Start(game, {})) << Log();
    CInstance* box = Instances(0).at(0);
    ASSERT_NE(box->physicsObject, nullptr);
    Instance_PhysicsHooks().write(box, kPhyAngularVelocity, 45);
    Instance_PhysicsHooks().write(box, kPhyLinearVelocityX, 30);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame());

    IBuffer buffer(512, BUFFER_GROW, 1);
    Debug_WriteInstanceVariables(&buffer, box);
    ASSERT_GE(buffer.Position(), 74 * 4);
    int field = 57;
    for (const auto& f : kPhysicsFields) {
        RValue value = RValue_Undefined();
        ASSERT_TRUE(Variable_BuiltIn_Get(box, Variable_BuiltIn_Find(f.name), kNoArrayIndex, &value)) << f.name;
        ASSERT_EQ(value.Kind(), uint32_t(VALUE_REAL)) << f.name;
        uint32_t expected;
        if (f.whole) {
            expected = uint32_t(value.val);
        } else {
            const float real = float(value.val);
            std::memcpy(&expected, &real, 4);
        }
        uint32_t written;
        std::memcpy(&written, buffer.Data() + (field - 1) * 4, 4);
        EXPECT_EQ(written, expected) << "field " << field << " " << f.name << " reads " << value.val;
        ++field;
    }
    // The body moves: the block is not the zeros of an instance without one.
    uint32_t velocityX;
    std::memcpy(&velocityX, buffer.Data() + (60 - 1) * 4, 4);
    EXPECT_NE(velocityX, 0u);
}

}  // namespace
