// The demo's physics room: boxes and balls dropped onto a floor and a ramp
// (room_physics, whose world moves them), a pendulum of four links hung
// from a pin by revolute joints, released level so that it swings, and a
// cart on two wheels held by wheel joints whose motors brake it gently;
// the space key pushes the cart to the right. Bodies collide only where
// their objects have Collision events, so each pair that should meet names
// the other: box with ground and with ball, ball with ground, cart and
// wheel with ground. A ball flashes white for one frame when it first
// lands on the ground. A tank of two walls on the floor takes a block of
// blue water poured on the first step and a stream of red drops; the
// director draws the liquid, and F2 lays the world's debug drawing over
// the scene.
//
//     obj_box, Collision with obj_ground:  (nothing)
//     obj_box, Collision with obj_ball:    (nothing)
//     obj_cart, obj_wheel, Collision with obj_ground: (nothing)
//
//     // obj_ball, Create:
//     landed = false;
//     flashing = false;
//     // obj_ball, Step:
//     if (flashing) { flashing = false; sprite_index = spr_orb; }
//     // obj_ball, Collision with obj_ground:
//     if (!landed) { landed = true; flashing = true; sprite_index = spr_flash; }
//
//     // obj_cart, Step:
//     if (keyboard_check_pressed(vk_space)) physics_apply_impulse(x, y, 12, 0);
//
//     // the director's step, in room_physics, on its first step:
//     var ground = instance_find(obj_ground, 0);
//     var previous = ground;
//     for (var k = 0; k < instance_number(obj_link); k++) {
//         var link = instance_find(obj_link, k);
//         physics_joint_revolute_create(previous, link, 300 + 40 * k, 120, 0, 0, false, 0, 0, false, false);
//         previous = link;
//     }
//     var cart = instance_find(obj_cart, 0);
//     for (var k = 0; k < instance_number(obj_wheel); k++) {
//         var wheel = instance_find(obj_wheel, k);
//         physics_joint_wheel_create(cart, wheel, wheel.x, wheel.y, 0, 1, true, 0.4, 0, 6, 0.7, false);
//     }
//     physics_particle_set_radius(4);
//     physics_particle_group_begin(0, 0, 160, 560, 0, 0, 0, 0, $E08030, 1, 1, 0);
//     physics_particle_group_box(60, 40);
//     physics_particle_group_end();
//     // ... and on every third step up to the 90th:
//     physics_particle_create(0, 84, 470, 60, 0, $2020E0, 1, 1);
//
//     // the director's Draw, in room_physics:
//     physics_particle_draw(0, 0, spr_drop, 0);
//     // the director's Draw End, in room_physics (over everything drawn):
//     if (physics_debug) physics_world_draw_debug(1 | 2 | 4 | 8);
//     // the director, key F2 pressed:
//     physics_debug = !physics_debug;
#include "Demo_Handles.h"
#include "script/Compiled_Api.h"

using namespace demo_handles;

namespace {

constexpr double kSpace = 32;
// The assets by their indices in the game file, as compiled code names
// them.
constexpr double kObjGround = 6, kObjLink = 12, kObjCart = 13, kObjWheel = 14;
constexpr double kSprOrb = 4, kSprFlash = 11, kSprDrop = 12;
constexpr double kWater = 0xE08030, kDrops = 0x2020E0;

bool InPhysicsRoom(VXObjectBase* self, VXObjectBase* other)
{
    return Compiled_CallBuiltin(b_room_get_name, self, other, Compiled_GetGlobal(v_room)) == ScriptVar("room_physics");
}

}  // namespace

void Demo_PhysicsRoomStep(VXObjectBase* self, VXObjectBase* other, const ScriptVar& ticks)
{
    const ScriptVar no(0.0), yes(1.0);
    const double tick = ticks.Real();
    if (tick >= 2 && tick <= 90 && int(tick) % 3 == 0)
        Compiled_CallBuiltin(b_physics_particle_create, self, other, no, ScriptVar(84.0), ScriptVar(470.0),
                             ScriptVar(60.0), no, ScriptVar(kDrops), yes, yes);
    if (!(ticks == ScriptVar(1.0))) return;
    const ScriptVar link(kObjLink);
    ScriptVar previous = Compiled_CallBuiltin(b_instance_find, self, other, ScriptVar(kObjGround), no);
    const double links = Compiled_CallBuiltin(b_instance_number, self, other, link).Real();
    for (double k = 0; k < links; ++k) {
        ScriptVar next = Compiled_CallBuiltin(b_instance_find, self, other, link, ScriptVar(k));
        Compiled_CallBuiltin(b_physics_joint_revolute_create, self, other, previous, next, ScriptVar(300 + 40 * k),
                             ScriptVar(120.0), no, no, no, no, no, no, no);
        previous = next;
    }
    const ScriptVar wheel(kObjWheel);
    const ScriptVar cart = Compiled_CallBuiltin(b_instance_find, self, other, ScriptVar(kObjCart), no);
    const double wheels = Compiled_CallBuiltin(b_instance_number, self, other, wheel).Real();
    for (double k = 0; k < wheels; ++k) {
        ScriptVar w = Compiled_CallBuiltin(b_instance_find, self, other, wheel, ScriptVar(k));
        Compiled_CallBuiltin(b_physics_joint_wheel_create, self, other, cart, w,
                             Compiled_CallBuiltin(b_variable_instance_get, self, other, w, ScriptVar("x")),
                             Compiled_CallBuiltin(b_variable_instance_get, self, other, w, ScriptVar("y")), no, yes,
                             yes, ScriptVar(0.4), no, ScriptVar(6.0), ScriptVar(0.7), no);
    }
    Compiled_CallBuiltin(b_physics_particle_set_radius, self, other, ScriptVar(4.0));
    Compiled_CallBuiltin(b_physics_particle_group_begin, self, other, no, no, ScriptVar(160.0), ScriptVar(560.0), no,
                         no, no, no, ScriptVar(kWater), yes, yes, no);
    Compiled_CallBuiltin(b_physics_particle_group_box, self, other, ScriptVar(60.0), ScriptVar(40.0));
    Compiled_CallBuiltin(b_physics_particle_group_end, self, other);
}

void Demo_PhysicsRoomDraw(VXObjectBase* self, VXObjectBase* other)
{
    if (!InPhysicsRoom(self, other)) return;
    const ScriptVar no(0.0);
    Compiled_CallBuiltin(b_physics_particle_draw, self, other, no, no, ScriptVar(kSprDrop), no);
}

COMPILED_FUNCTION(dvl_Object_obj_director_DrawEnd_73)
{
    CompiledFrame frame(dvl_Object_obj_director_DrawEnd_73_entry, self, result, argc, args);
    frame.Line(1);
    if (InPhysicsRoom(self, other) && Compiled_GetMember(self, v_physics_debug) == ScriptVar(1.0))
        Compiled_CallBuiltin(b_physics_world_draw_debug, self, other, ScriptVar(1 | 2 | 4 | 8));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_director_KeyPress_113)
{
    CompiledFrame frame(dvl_Object_obj_director_KeyPress_113_entry, self, result, argc, args);
    frame.Line(1);
    const bool on = Compiled_GetMember(self, v_physics_debug) == ScriptVar(1.0);
    Compiled_SetMember(self, v_physics_debug, ScriptVar(on ? 0.0 : 1.0));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_box_Collision_6)
{
    CompiledFrame frame(dvl_Object_obj_box_Collision_6_entry, self, result, argc, args);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_box_Collision_5)
{
    CompiledFrame frame(dvl_Object_obj_box_Collision_5_entry, self, result, argc, args);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_ball_Create_0)
{
    CompiledFrame frame(dvl_Object_obj_ball_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_landed, ScriptVar(0.0));
    frame.Line(2);
    Compiled_SetMember(self, v_flashing, ScriptVar(0.0));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_ball_Step_0)
{
    CompiledFrame frame(dvl_Object_obj_ball_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    if (Compiled_GetMember(self, v_flashing).Real() > 0.5) {
        Compiled_SetMember(self, v_flashing, ScriptVar(0.0));
        Compiled_SetMember(self, v_sprite_index, ScriptVar(kSprOrb));
    }
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_ball_Collision_6)
{
    CompiledFrame frame(dvl_Object_obj_ball_Collision_6_entry, self, result, argc, args);
    frame.Line(1);
    if (Compiled_GetMember(self, v_landed).Real() < 0.5) {
        Compiled_SetMember(self, v_landed, ScriptVar(1.0));
        Compiled_SetMember(self, v_flashing, ScriptVar(1.0));
        Compiled_SetMember(self, v_sprite_index, ScriptVar(kSprFlash));
    }
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_cart_Step_0)
{
    CompiledFrame frame(dvl_Object_obj_cart_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    if (Compiled_CallBuiltin(b_keyboard_check_pressed, self, other, ScriptVar(kSpace)).Real() > 0.5)
        Compiled_CallBuiltin(b_physics_apply_impulse, self, other, Compiled_GetMember(self, v_x),
                             Compiled_GetMember(self, v_y), ScriptVar(12.0), ScriptVar(0.0));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_cart_Collision_6)
{
    CompiledFrame frame(dvl_Object_obj_cart_Collision_6_entry, self, result, argc, args);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_wheel_Collision_6)
{
    CompiledFrame frame(dvl_Object_obj_wheel_Collision_6_entry, self, result, argc, args);
    return frame.Return();
}
