// The demo's physics room: boxes and balls dropped onto a floor and a ramp
// (room_physics, whose world moves them). Bodies collide only where their
// objects have Collision events, so each pair that should meet names the
// other: box with ground and with ball, ball with ground. The events
// themselves have nothing to do.
//
//     obj_box, Collision with obj_ground:  (nothing)
//     obj_box, Collision with obj_ball:    (nothing)
//     obj_ball, Collision with obj_ground: (nothing)
#include "script/Compiled_Api.h"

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

COMPILED_FUNCTION(dvl_Object_obj_ball_Collision_6)
{
    CompiledFrame frame(dvl_Object_obj_ball_Collision_6_entry, self, result, argc, args);
    return frame.Return();
}
