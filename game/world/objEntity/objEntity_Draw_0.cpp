// objEntity, Draw: the entity's sprite at its drawn (interpolated)
// position; a player whose override_visible is false is not drawn.
//
// if ((object_index == objPlayer || object_is_ancestor(object_index, objPlayer)) && !override_visible) exit;
// if (sprite_exists(sprite_index)) draw_sprite(sprite_index, image_index, draw_x, draw_y);
//
// The kinds draw their own figures (a monster its sprite set, name and
// bar); this Draw serves the kinds that have none yet with their flat
// sprite. A sprite the server named that the game lacks draws nothing.
#include "foundation/World.h"
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objEntity_Draw_0)
{
    CompiledFrame frame(dvl_Object_objEntity_Draw_0_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar object = Compiled_GetMember(self, v_object_index);
    const bool player = object == ScriptVar(kObjPlayer) ||
                        Compiled_CallBuiltin(b_object_is_ancestor, self, other, object, ScriptVar(kObjPlayer)).Bool();
    if (player && !Compiled_GetMember(self, v_override_visible).Bool()) return frame.Return();
    frame.Line(2);
    const ScriptVar sprite = Compiled_GetMember(self, v_sprite_index);
    if (Compiled_CallBuiltin(b_sprite_exists, self, other, sprite).Bool())
        Compiled_CallBuiltin(b_draw_sprite, self, other, sprite, Compiled_GetMember(self, v_image_index),
                             Compiled_GetMember(self, v_draw_x), Compiled_GetMember(self, v_draw_y));
    return frame.Return();
}
