// objNoDamage, Create: a one-shot animation (a blocked or harmless hit) at
// the same pace whatever the frame time; its creator gives the sprite.
//
// image_speed = 1 * (global.room_speed * (delta_time / 1000000));
#include "foundation/Marker_Draw.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objNoDamage_Create_0)
{
    CompiledFrame frame(dvl_Object_objNoDamage_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_image_speed, Marker_FrameFactor());
    return frame.Return();
}
