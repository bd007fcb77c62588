// objEffect, Create: a one-shot animation standing where it was made, in
// front of whatever stands on its spot; its creator gives the sprite.
// sprite_spell lists the spell sprites whose effects may be cleared from a
// tile.
//
// depth = -y - 50;
// sprite_spell = [791, 36, 139];
// image_speed = 1 * (global.room_speed * (delta_time / 1000000));
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objEffect_Create_0)
{
    CompiledFrame frame(dvl_Object_objEffect_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_depth, ScriptVar(0.0) - Compiled_GetMember(self, v_y) - ScriptVar(50.0));
    frame.Line(2);
    Compiled_SetMember(self, v_sprite_spell, Compiled_CallBuiltin(b_newArray, self, other, ScriptVar(791.0),
                                                                  ScriptVar(36.0), ScriptVar(139.0)));
    frame.Line(3);
    Compiled_SetMember(self, v_image_speed,
                       ScriptVar(1.0) * (Compiled_GetGlobal(v_room_speed) *
                                         (Compiled_GetGlobal(v_delta_time) / ScriptVar(1000000.0))));
    return frame.Return();
}
