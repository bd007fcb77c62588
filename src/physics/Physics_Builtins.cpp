// The world builtins and the registration of all 98 physics builtins, in
// their fixed order (compiled game code binds builtins by their place).
#include <cstdint>

#include "host/Error.h"
#include "instance/Game_Builtin_Args.h"
#include "instance/Instance_Physics.h"
#include "physics/Physics_Body_Builtins.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_Main.h"
#include "physics/Physics_Particle_Builtins.h"
#include "physics/Physics_World.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"

namespace {

// Makes the room's world on the first call and only retunes it on later ones. A repeated call
// keeps the same world object, so pointers to it stay valid, and only its scale and update speed
// change.
void F_PhysicsWorldCreate(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    CRoom* room = Room_Current();
    // The return is needed as well as the error: room is dereferenced just below, should
    // Error_Raise come back.
    if (!room) {
        Error_Raise("No room is available to create a physics world for");
        return;
    }
    const float scale = VXGF(args, 0);
    // Read before the branch because both paths use it: the world's update speed starts from the
    // room's frame rate, not from a script argument.
    const int32_t rate = Physics_FrameRate(room);
    if (CPhysicsWorld* world = room->physicsWorld) {
        // The bodies keep their metres.
        world->scale = scale;
        // This overwrites whatever physics_world_update_speed had set. With a frame rate of 60 and
        // a speed raised to 120 by script, a second physics_world_create puts it back to 60, so
        // scripts have to set the speed after creating the world.
        world->updateSpeed = rate;
        return;
    }
    // From here on the room's pointer is what marks the world as existing: the test above and
    // WorldOfRoom both go by it being non-null.
    room->physicsWorld = new CPhysicsWorld(scale, rate);
}

// The checks of gravity, update speed and iterations.
CPhysicsWorld* WorldOfRoom()
{
    // Looks the room up afresh on each call, so the setters below act on the room that is current
    // when the script runs them, and nothing is cached across a room change.
    CRoom* room = Room_Current();
    if (!room) {
        Error_Raise("No room is available to create a physics world for");
        return nullptr;
    }
    // No early return is needed here: the line below then returns the same null pointer, which
    // callers take as "already reported, do nothing".
    if (!room->physicsWorld) Error_Raise("The current room does not have a physics world representation");
    return room->physicsWorld;
}

// Needs a world made beforehand by physics_world_create. Without one, WorldOfRoom has raised the
// error and the arguments are not even converted.
void F_PhysicsWorldGravity(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (CPhysicsWorld* world = WorldOfRoom()) world->SetGravity(VXGF(args, 0), VXGF(args, 1));
}

void F_PhysicsWorldUpdateSpeed(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    // Replaces the rate taken from the room at creation, and holds until the next
    // physics_world_create in that room. The value is read as a 32-bit integer.
    if (CPhysicsWorld* world = WorldOfRoom()) world->updateSpeed = VXGI32(args, 0);
}

// Unlike the update speed, the iteration count survives a repeated physics_world_create, which
// doesn't touch it on an existing world.
void F_PhysicsWorldUpdateIterations(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (CPhysicsWorld* world = WorldOfRoom()) world->iterations = VXGI32(args, 0);
}

// Asks Physics_CurrentWorld rather than WorldOfRoom, so a null result gives this one message here,
// whether or not there is a current room.
void F_PhysicsWorldDrawDebug(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) {
        Error_Raise("The current room does not have a physics world representation");
        return;
    }
    world->DrawDebug(VXGU32(args, 0));
}

// Pauses and resumes alike, depending on the argument: it only stores a flag on the world, and
// leaves the update speed, scale and iterations as they were.
void F_PhysicsPauseEnable(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) {
        // The message starts with the script name of the builtin, which tells it apart from the
        // otherwise equal text used by the other world builtins.
        Error_Raise("physics_pause_enable() The current room does not have a physics world representation");
        return;
    }
    world->paused = VXGB(args, 0);
}

// One row of the table below, holding what Function_Add needs to know about a builtin.
struct Registration {
    // Points at a string literal, so it stays valid for the whole run of the program.
    const char* name;
    BuiltinFunction function;
    // The number of script arguments. It has to cover the highest index the function reads:
    // F_PhysicsWorldGravity reads args 0 and 1, so its row says 2.
    int count;
};

// The row order is a contract with compiled games. A row inserted before physics_fixture_create,
// now at index 6, would move it to 7 and shift each later builtin by one, so that existing games
// would call the wrong functions. Changing the function a row points at is harmless to the order;
// moving or removing a row is not. The first six functions are defined above, the others come from
// the physics headers.
const Registration kPhysicsBuiltins[] = {
    {"physics_world_create", F_PhysicsWorldCreate, 1},
    {"physics_world_gravity", F_PhysicsWorldGravity, 2},
    {"physics_world_update_speed", F_PhysicsWorldUpdateSpeed, 1},
    {"physics_world_update_iterations", F_PhysicsWorldUpdateIterations, 1},
    {"physics_world_draw_debug", F_PhysicsWorldDrawDebug, 1},
    {"physics_pause_enable", F_PhysicsPauseEnable, 1},
    {"physics_fixture_create", F_PhysicsFixtureCreate, 0},
    {"physics_fixture_set_kinematic", F_PhysicsFixtureSetKinematic, 1},
    {"physics_fixture_set_awake", F_PhysicsFixtureSetAwake, 2},
    {"physics_fixture_set_density", F_PhysicsFixtureSetDensity, 2},
    {"physics_fixture_set_restitution", F_PhysicsFixtureSetRestitution, 2},
    {"physics_fixture_set_friction", F_PhysicsFixtureSetFriction, 2},
    {"physics_fixture_set_collision_group", F_PhysicsFixtureSetCollisionGroup, 2},
    {"physics_fixture_set_sensor", F_PhysicsFixtureSetSensor, 2},
    {"physics_fixture_set_linear_damping", F_PhysicsFixtureSetLinearDamping, 2},
    {"physics_fixture_set_angular_damping", F_PhysicsFixtureSetAngularDamping, 2},
    {"physics_fixture_set_circle_shape", F_PhysicsFixtureSetCircleShape, 2},
    {"physics_fixture_set_box_shape", F_PhysicsFixtureSetBoxShape, 3},
    {"physics_fixture_set_edge_shape", F_PhysicsFixtureSetEdgeShape, 5},
    {"physics_fixture_set_polygon_shape", F_PhysicsFixtureSetPolygonShape, 1},
    {"physics_fixture_set_chain_shape", F_PhysicsFixtureSetChainShape, 2},
    {"physics_fixture_add_point", F_PhysicsFixtureAddPoint, 3},
    {"physics_fixture_bind", F_PhysicsFixtureBind, 2},
    {"physics_fixture_bind_ext", F_PhysicsFixtureBindExt, 4},
    {"physics_fixture_delete", F_PhysicsFixtureDelete, 1},
    {"physics_apply_force", F_PhysicsApplyForce, 4},
    {"physics_apply_impulse", F_PhysicsApplyImpulse, 4},
    {"physics_apply_angular_impulse", F_PhysicsApplyAngularImpulse, 1},
    {"physics_apply_local_force", F_PhysicsApplyLocalForce, 4},
    {"physics_apply_local_impulse", F_PhysicsApplyLocalImpulse, 4},
    {"physics_apply_torque", F_PhysicsApplyTorque, 1},
    {"physics_mass_properties", F_PhysicsMassProperties, 4},
    {"physics_draw_debug", F_PhysicsDrawDebug, 0},
    {"physics_test_overlap", F_PhysicsTestOverlap, 4},
    {"physics_remove_fixture", F_PhysicsRemoveFixture, 2},
    {"physics_get_friction", F_PhysicsGetFriction, 1},
    {"physics_get_density", F_PhysicsGetDensity, 1},
    {"physics_get_restitution", F_PhysicsGetRestitution, 1},
    {"physics_set_friction", F_PhysicsSetFriction, 2},
    {"physics_set_density", F_PhysicsSetDensity, 2},
    {"physics_set_restitution", F_PhysicsSetRestitution, 2},
    {"physics_joint_distance_create", F_PhysicsJointDistanceCreate, 7},
    {"physics_joint_rope_create", F_PhysicsJointRopeCreate, 8},
    {"physics_joint_revolute_create", F_PhysicsJointRevoluteCreate, 11},
    {"physics_joint_prismatic_create", F_PhysicsJointPrismaticCreate, 13},
    {"physics_joint_pulley_create", F_PhysicsJointPulleyCreate, 12},
    {"physics_joint_wheel_create", F_PhysicsJointWheelCreate, 12},
    {"physics_joint_gear_create", F_PhysicsJointGearCreate, 5},
    {"physics_joint_weld_create", F_PhysicsJointWeldCreate, 8},
    {"physics_joint_friction_create", F_PhysicsJointFrictionCreate, 7},
    {"physics_joint_enable_motor", F_PhysicsJointEnableMotor, 2},
    {"physics_joint_get_value", F_PhysicsJointGetValue, 2},
    {"physics_joint_set_value", F_PhysicsJointSetValue, 3},
    {"physics_joint_delete", F_PhysicsJointDelete, 1},
    {"physics_particle_create", F_PhysicsParticleCreate, 8},
    {"physics_particle_delete", F_PhysicsParticleDelete, 1},
    {"physics_particle_delete_region_circle", F_PhysicsParticleDeleteRegionCircle, 3},
    {"physics_particle_delete_region_box", F_PhysicsParticleDeleteRegionBox, 4},
    {"physics_particle_delete_region_poly", F_PhysicsParticleDeleteRegionPoly, 1},
    {"physics_particle_set_flags", F_PhysicsParticleSetFlags, 2},
    {"physics_particle_set_category_flags", F_PhysicsParticleSetCategoryFlags, 2},
    {"physics_particle_draw", F_PhysicsParticleDraw, 4},
    {"physics_particle_draw_ext", F_PhysicsParticleDrawExt, 9},
    {"physics_particle_count", F_PhysicsParticleCount, 0},
    {"physics_particle_get_data", F_PhysicsParticleGetData, 2},
    {"physics_particle_get_data_particle", F_PhysicsParticleGetDataParticle, 2},
    {"physics_particle_group_begin", F_PhysicsParticleGroupBegin, 12},
    {"physics_particle_group_circle", F_PhysicsParticleGroupCircle, 2},
    {"physics_particle_group_box", F_PhysicsParticleGroupBox, 3},
    {"physics_particle_group_polygon", F_PhysicsParticleGroupPolygon, 1},
    {"physics_particle_group_add_point", F_PhysicsParticleGroupAddPoint, 3},
    {"physics_particle_group_end", F_PhysicsParticleGroupEnd, 0},
    {"physics_particle_group_join", F_PhysicsParticleGroupJoin, 2},
    {"physics_particle_group_delete", F_PhysicsParticleGroupDelete, 1},
    {"physics_particle_group_count", F_PhysicsParticleGroupCount, 1},
    {"physics_particle_group_get_data", F_PhysicsParticleGroupGetData, 3},
    {"physics_particle_group_get_mass", F_PhysicsParticleGroupGetMass, 1},
    {"physics_particle_group_get_inertia", F_PhysicsParticleGroupGetInertia, 1},
    {"physics_particle_group_get_centre_x", F_PhysicsParticleGroupGetCentreX, 1},
    {"physics_particle_group_get_centre_y", F_PhysicsParticleGroupGetCentreY, 1},
    {"physics_particle_group_get_vel_x", F_PhysicsParticleGroupGetVelX, 1},
    {"physics_particle_group_get_vel_y", F_PhysicsParticleGroupGetVelY, 1},
    {"physics_particle_group_get_ang_vel", F_PhysicsParticleGroupGetAngVel, 1},
    {"physics_particle_group_get_x", F_PhysicsParticleGroupGetX, 1},
    {"physics_particle_group_get_y", F_PhysicsParticleGroupGetY, 1},
    {"physics_particle_group_get_angle", F_PhysicsParticleGroupGetAngle, 1},
    {"physics_particle_set_group_flags", F_PhysicsParticleSetGroupFlags, 2},
    {"physics_particle_get_group_flags", F_PhysicsParticleGetGroupFlags, 1},
    {"physics_particle_get_max_count", F_PhysicsParticleGetMaxCount, 0},
    {"physics_particle_get_radius", F_PhysicsParticleGetRadius, 0},
    {"physics_particle_get_density", F_PhysicsParticleGetDensity, 0},
    {"physics_particle_get_damping", F_PhysicsParticleGetDamping, 0},
    {"physics_particle_get_gravity_scale", F_PhysicsParticleGetGravityScale, 0},
    {"physics_particle_set_max_count", F_PhysicsParticleSetMaxCount, 1},
    {"physics_particle_set_radius", F_PhysicsParticleSetRadius, 1},
    {"physics_particle_set_density", F_PhysicsParticleSetDensity, 1},
    {"physics_particle_set_damping", F_PhysicsParticleSetDamping, 1},
    {"physics_particle_set_gravity_scale", F_PhysicsParticleSetGravityScale, 1},
};
// Stops the build when a row is added or dropped by accident. It only counts, so two swapped rows
// still pass, and the order has to be checked by eye.
static_assert(sizeof kPhysicsBuiltins / sizeof kPhysicsBuiltins[0] == 98);

}  // namespace

// Hands the table to the builtin registry from first row to last, which is what turns the row
// order into the order of registration.
void Function_Physics_Init()
{
    // The last argument is 0 for the whole group, which is why the rows have no column for it.
    for (const Registration& r : kPhysicsBuiltins) Function_Add(r.name, r.function, r.count, 0);
}
