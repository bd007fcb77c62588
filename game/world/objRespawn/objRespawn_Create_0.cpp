// objRespawn, Create: gone five seconds after it is made.
//
// alarm[0] = 5 * global.room_speed;
#include "foundation/Marker_Draw.h"

COMPILED_FUNCTION(dvl_Object_objRespawn_Create_0)
{
    CompiledFrame frame(dvl_Object_objRespawn_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Marker_SetLifetime(self, other, 5);
    return frame.Return();
}
