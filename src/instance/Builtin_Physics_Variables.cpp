// The physics variables of an instance (phy_rotation, phy_speed_x, ...).
// They show the state of the instance's body in the room's physics world;
// the checks are made here and the body is read and written through the
// physics layer's hooks (Instance_Physics.h). A read whose needs are not
// met gives undefined; a write stops at the first check that fails, with
// its message.
#include "instance/Builtin_Variable_Values.h"
#include "instance/CInstance.h"
#include "instance/Instance_Physics.h"
#include "instance/Object_Names.h"
#include "room/Room.h"
#include "room/Room_Table.h"

namespace {

bool RoomHasWorld(const CRoom* room) { return room && room->physicsWorld; }

// Reads: NeedsRoom for the values in room units, which need the current
// room's world besides the body.
template <int Which, bool NeedsRoom>
bool GV_PhysicsBody(VXObjectBase* self, int32_t, RValue* out)
{
    CInstance* inst = BuiltinVar_ReadSelf(self, out);
    if (!inst) return true;
    const bool met = inst->physicsObject && (!NeedsRoom || RoomHasWorld(Room_Current()));
    if (!met || !Instance_PhysicsHooks().read || !Instance_PhysicsHooks().read(inst, Which, out))
        BuiltinVar_Undefined(out);
    return true;
}

bool GV_PhysicsCollisionPoints(VXObjectBase* self, int32_t, RValue* out)
{
    CInstance* inst = BuiltinVar_ReadSelf(self, out);
    if (!inst) return true;
    if (!RoomHasWorld(Room_Current())) {
        BuiltinVar_Undefined(out);
        return true;
    }
    const auto count = Instance_PhysicsHooks().contactPoints;
    out->AssignReal(count ? double(count(inst)) : 0.0);
    return true;
}

// phy_collision_x, phy_collision_y, phy_col_normal_x, phy_col_normal_y:
// the index is checked whenever there is a room; the value comes from the
// contact whose Collision events run, and stays unset when it has no
// point at the index for this instance.
template <const char* Name, bool Normal, bool Y>
bool GV_PhysicsContact(VXObjectBase* self, int32_t index, RValue* out)
{
    CInstance* inst = BuiltinVar_ReadSelf(self, out);
    if (!inst || !Room_Current()) return true;
    if (index < 0) {
        Error_Raise("Invalid index passed to %s %d", Name, index);
        return false;
    }
    const auto at = Instance_PhysicsHooks().contactAt;
    float x, y;
    if (RoomHasWorld(Room_Current()) && at && at(inst, Normal, index, &x, &y)) out->AssignReal(double(Y ? y : x));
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
    if (!inst->physicsObject) {
        const char* name = Object_Name(inst->objectIndex);
        Error_Raise("Can not set the physics property for object \"%s\", as physics have not been enabled for "
                    "this object.",
                    name ? name : "");
        return false;
    }
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    if (Instance_PhysicsHooks().write) Instance_PhysicsHooks().write(inst, Which, d);
    return true;
}

}  // namespace

void Variable_BuiltIn_InitPhysics()
{
    Variable_BuiltIn_Add("phy_rotation", GV_PhysicsBody<kPhyRotation, false>, SV_Physics<kPhyRotation, false>, true);
    Variable_BuiltIn_Add("phy_position_x", GV_PhysicsBody<kPhyPositionX, true>, SV_Physics<kPhyPositionX, true>, true);
    Variable_BuiltIn_Add("phy_position_y", GV_PhysicsBody<kPhyPositionY, true>, SV_Physics<kPhyPositionY, true>, true);
    Variable_BuiltIn_Add("phy_angular_velocity", GV_PhysicsBody<kPhyAngularVelocity, false>, SV_Physics<kPhyAngularVelocity, false>, true);
    Variable_BuiltIn_Add("phy_linear_velocity_x", GV_PhysicsBody<kPhyLinearVelocityX, true>, SV_Physics<kPhyLinearVelocityX, true>, true);
    Variable_BuiltIn_Add("phy_linear_velocity_y", GV_PhysicsBody<kPhyLinearVelocityY, true>, SV_Physics<kPhyLinearVelocityY, true>, true);
    Variable_BuiltIn_Add("phy_speed_x", GV_PhysicsBody<kPhySpeedX, true>, SV_Physics<kPhySpeedX, true>, true);
    Variable_BuiltIn_Add("phy_speed_y", GV_PhysicsBody<kPhySpeedY, true>, SV_Physics<kPhySpeedY, true>, true);
    Variable_BuiltIn_Add("phy_angular_damping", GV_PhysicsBody<kPhyAngularDamping, false>, SV_Physics<kPhyAngularDamping, false>, true);
    Variable_BuiltIn_Add("phy_linear_damping", GV_PhysicsBody<kPhyLinearDamping, false>, SV_Physics<kPhyLinearDamping, false>, true);
    Variable_BuiltIn_Add("phy_bullet", GV_PhysicsBody<kPhyBullet, false>, SV_Physics<kPhyBullet, false>, true);
    Variable_BuiltIn_Add("phy_fixed_rotation", GV_PhysicsBody<kPhyFixedRotation, false>, SV_Physics<kPhyFixedRotation, false>, true);
    Variable_BuiltIn_Add("phy_active", GV_PhysicsBody<kPhyActive, false>, SV_Physics<kPhyActive, false>, true);
    Variable_BuiltIn_Add("phy_mass", GV_PhysicsBody<kPhyMass, false>, nullptr, false);
    Variable_BuiltIn_Add("phy_inertia", GV_PhysicsBody<kPhyInertia, false>, nullptr, false);
    Variable_BuiltIn_Add("phy_com_x", GV_PhysicsBody<kPhyComX, true>, nullptr, false);
    Variable_BuiltIn_Add("phy_com_y", GV_PhysicsBody<kPhyComY, true>, nullptr, false);
    Variable_BuiltIn_Add("phy_speed", GV_PhysicsBody<kPhySpeed, true>, nullptr, false);
    Variable_BuiltIn_Add("phy_dynamic", GV_PhysicsBody<kPhyDynamic, false>, nullptr, false);
    Variable_BuiltIn_Add("phy_kinematic", GV_PhysicsBody<kPhyKinematic, false>, nullptr, false);
    Variable_BuiltIn_Add("phy_sleeping", GV_PhysicsBody<kPhySleeping, false>, nullptr, false);
    Variable_BuiltIn_Add("phy_position_xprevious", GV_PhysicsBody<kPhyXPrevious, true>, nullptr, false);
    Variable_BuiltIn_Add("phy_position_yprevious", GV_PhysicsBody<kPhyYPrevious, true>, nullptr, false);
    Variable_BuiltIn_Add("phy_collision_points", GV_PhysicsCollisionPoints, nullptr, false);
    Variable_BuiltIn_Add("phy_collision_x", GV_PhysicsContact<kCollisionX, false, false>, nullptr, false);
    Variable_BuiltIn_Add("phy_collision_y", GV_PhysicsContact<kCollisionY, false, true>, nullptr, false);
    Variable_BuiltIn_Add("phy_col_normal_x", GV_PhysicsContact<kNormalX, true, false>, nullptr, false);
    Variable_BuiltIn_Add("phy_col_normal_y", GV_PhysicsContact<kNormalY, true, true>, nullptr, false);
}
