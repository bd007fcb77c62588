// The physics variables of an instance (phy_rotation, phy_speed_x, ...).
// They show the state of the instance's physics body in the room's physics
// world. Rooms have no physics world yet and instances therefore never
// carry a body: every read whose needs are not met gives undefined, and
// every write stops at the check that fails, with its message. A room read
// from the game data with physics on counts as a room with a world, so
// that a write there names the instance's object, the part that is
// missing.
#include "instance/Builtin_Variable_Values.h"
#include "instance/CInstance.h"
#include "instance/Object_Names.h"
#include "room/Room.h"
#include "room/Room_Table.h"

namespace {

bool RoomHasWorld(const CRoom* room) { return room && room->physics; }

// Reads that need the body (and, for some, the room and its world): no
// body exists, so the needs are never met.
bool GV_PhysicsBody(VXObjectBase* self, int32_t, RValue* out)
{
    CInstance* inst = BuiltinVar_ReadSelf(self, out);
    if (inst) BuiltinVar_Undefined(out);
    return true;
}

bool GV_PhysicsCollisionPoints(VXObjectBase* self, int32_t, RValue* out)
{
    CInstance* inst = BuiltinVar_ReadSelf(self, out);
    if (!inst) return true;
    // No collision is being handled while there is no world to report one.
    if (RoomHasWorld(Room_Current())) out->AssignReal(0.0);
    else BuiltinVar_Undefined(out);
    return true;
}

// phy_collision_x, phy_collision_y, phy_col_normal_x, phy_col_normal_y:
// the index is checked whenever there is a room; the point itself would
// come from the collision being handled, of which there is none, so the
// value stays unset.
template <const char* Name>
bool GV_PhysicsContact(VXObjectBase* self, int32_t index, RValue* out)
{
    CInstance* inst = BuiltinVar_ReadSelf(self, out);
    if (!inst || !Room_Current()) return true;
    if (index < 0) {
        Error_Raise("Invalid index passed to %s %d", Name, index);
        return false;
    }
    return true;
}

constexpr char kCollisionX[] = "phy_collision_x";
constexpr char kCollisionY[] = "phy_collision_y";
constexpr char kNormalX[] = "phy_col_normal_x";
constexpr char kNormalY[] = "phy_col_normal_y";

// Writes. RoomChecked: the position, velocity and speed variables, which
// first need a room (without one the write does nothing) with a world.
// Which only tells the instantiations apart, so that each variable has its
// own setter.
template <int Which, bool RoomChecked>
bool SV_Physics(VXObjectBase* self, int32_t, const RValue* value)
{
    CInstance* inst = Instance_Cast(self);
    if (!inst) return BuiltinVar_RefuseSelf(SV_Physics<Which, RoomChecked>);
    if (RoomChecked) {
        const CRoom* room = Room_Current();
        if (!room) return true;
        if (!RoomHasWorld(room)) {
            Error_Raise("Can not set any physics properties as physics has not been in this room.");
            return false;
        }
    }
    if (!inst->physicsBody) {
        const char* name = Object_Name(inst->objectIndex);
        Error_Raise("Can not set the physics property for object \"%s\", as physics have not been enabled for "
                    "this object.",
                    name ? name : "");
        return false;
    }
    // A body cannot exist without a world; nothing to apply the number to.
    double d;
    return BuiltinVar_Number(value, &d);
}

}  // namespace

void Variable_BuiltIn_InitPhysics()
{
    Variable_BuiltIn_Add("phy_rotation", GV_PhysicsBody, SV_Physics<0, false>, true);
    Variable_BuiltIn_Add("phy_position_x", GV_PhysicsBody, SV_Physics<1, true>, true);
    Variable_BuiltIn_Add("phy_position_y", GV_PhysicsBody, SV_Physics<2, true>, true);
    Variable_BuiltIn_Add("phy_angular_velocity", GV_PhysicsBody, SV_Physics<3, false>, true);
    Variable_BuiltIn_Add("phy_linear_velocity_x", GV_PhysicsBody, SV_Physics<4, true>, true);
    Variable_BuiltIn_Add("phy_linear_velocity_y", GV_PhysicsBody, SV_Physics<5, true>, true);
    Variable_BuiltIn_Add("phy_speed_x", GV_PhysicsBody, SV_Physics<6, true>, true);
    Variable_BuiltIn_Add("phy_speed_y", GV_PhysicsBody, SV_Physics<7, true>, true);
    Variable_BuiltIn_Add("phy_angular_damping", GV_PhysicsBody, SV_Physics<8, false>, true);
    Variable_BuiltIn_Add("phy_linear_damping", GV_PhysicsBody, SV_Physics<9, false>, true);
    Variable_BuiltIn_Add("phy_bullet", GV_PhysicsBody, SV_Physics<10, false>, true);
    Variable_BuiltIn_Add("phy_fixed_rotation", GV_PhysicsBody, SV_Physics<11, false>, true);
    Variable_BuiltIn_Add("phy_active", GV_PhysicsBody, SV_Physics<12, false>, true);
    Variable_BuiltIn_Add("phy_mass", GV_PhysicsBody, nullptr, false);
    Variable_BuiltIn_Add("phy_inertia", GV_PhysicsBody, nullptr, false);
    Variable_BuiltIn_Add("phy_com_x", GV_PhysicsBody, nullptr, false);
    Variable_BuiltIn_Add("phy_com_y", GV_PhysicsBody, nullptr, false);
    Variable_BuiltIn_Add("phy_speed", GV_PhysicsBody, nullptr, false);
    Variable_BuiltIn_Add("phy_dynamic", GV_PhysicsBody, nullptr, false);
    Variable_BuiltIn_Add("phy_kinematic", GV_PhysicsBody, nullptr, false);
    Variable_BuiltIn_Add("phy_sleeping", GV_PhysicsBody, nullptr, false);
    Variable_BuiltIn_Add("phy_position_xprevious", GV_PhysicsBody, nullptr, false);
    Variable_BuiltIn_Add("phy_position_yprevious", GV_PhysicsBody, nullptr, false);
    Variable_BuiltIn_Add("phy_collision_points", GV_PhysicsCollisionPoints, nullptr, false);
    Variable_BuiltIn_Add("phy_collision_x", GV_PhysicsContact<kCollisionX>, nullptr, false);
    Variable_BuiltIn_Add("phy_collision_y", GV_PhysicsContact<kCollisionY>, nullptr, false);
    Variable_BuiltIn_Add("phy_col_normal_x", GV_PhysicsContact<kNormalX>, nullptr, false);
    Variable_BuiltIn_Add("phy_col_normal_y", GV_PhysicsContact<kNormalY>, nullptr, false);
}
