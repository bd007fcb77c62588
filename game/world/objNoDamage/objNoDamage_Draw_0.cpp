// objNoDamage, Draw: its frame where it stands.
//
// draw_sprite(sprite_index, image_index, x, y);
//
// Without an existing sprite it would report every frame and never reach
// its animation's end: it ends at its first Draw.
#include "foundation/Marker_Draw.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objNoDamage_Draw_0)
{
    CompiledFrame frame(dvl_Object_objNoDamage_Draw_0_entry, self, result, argc, args);
    frame.Line(1);
    if (!Marker_DrawOwnFrame(self, other)) Compiled_CallBuiltin(b_instance_destroy, self, other);
    return frame.Return();
}
