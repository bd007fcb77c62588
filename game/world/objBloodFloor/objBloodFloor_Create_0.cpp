// objBloodFloor, Create: a blood stain on the floor for ten seconds.
//
// alarm[0] = 10 * global.room_speed;
// image_speed = 1 * (global.room_speed * (delta_time / 1000000));
#include "foundation/Marker_Draw.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objBloodFloor_Create_0)
{
    CompiledFrame frame(dvl_Object_objBloodFloor_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Marker_SetLifetime(self, other, 10);
    frame.Line(2);
    Compiled_SetMember(self, v_image_speed, Marker_FrameFactor());
    return frame.Return();
}
