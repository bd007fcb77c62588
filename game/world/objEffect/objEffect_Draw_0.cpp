// objEffect, Draw: the animation's frame where it stands, then one below
// the depth of an entity standing on the same spot.
//
// draw_sprite(sprite_index, image_index, x, y);
// depth = -y - x - 1;
//
// An effect whose sprite does not exist would report every frame and never
// reach its animation's end: it ends at its first Draw.
#include "foundation/Marker_Draw.h"
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objEffect_Draw_0)
{
    CompiledFrame frame(dvl_Object_objEffect_Draw_0_entry, self, result, argc, args);
    frame.Line(1);
    if (!Marker_DrawOwnFrame(self, other)) {
        Compiled_CallBuiltin(b_instance_destroy, self, other);
        return frame.Return();
    }
    frame.Line(2);
    Compiled_SetMember(self, v_depth,
                       ScriptVar(0.0) - Compiled_GetMember(self, v_y) - Compiled_GetMember(self, v_x) - ScriptVar(1.0));
    return frame.Return();
}
