// objNpc, Draw: the NPC's sprite at its whole-pixel position.
//
// draw_sprite(sprite_index, image_index, round(x), round(y));
//
// An NPC whose record named no sprite of the game has no body; its plate is
// still drawn.
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objNpc_Draw_0)
{
    CompiledFrame frame(dvl_Object_objNpc_Draw_0_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar sprite = Compiled_GetMember(self, v_sprite_index);
    if (!Compiled_CallBuiltin(b_sprite_exists, self, other, sprite).Bool()) return frame.Return();
    Compiled_CallBuiltin(b_draw_sprite, self, other, sprite, Compiled_GetMember(self, v_image_index),
                         Compiled_CallBuiltin(b_round, self, other, Compiled_GetMember(self, v_x)),
                         Compiled_CallBuiltin(b_round, self, other, Compiled_GetMember(self, v_y)));
    return frame.Return();
}
