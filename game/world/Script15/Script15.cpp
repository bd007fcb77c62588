// The asset Script15: sprite_change, a second way to compose a
// character's outfit (the players use applySprites). Unlike it, a numeric
// face is used as it is and image_speed is left alone.
//
// function sprite_change() {
//     feet_sprite = asset_get_index(outfit + action + face + "F");
//     legs_sprite = asset_get_index(outfit + action + face + "L");
//     body_sprite = asset_get_index(outfit + action + face + "B");
//     head_sprite = asset_get_index(outfit + action + face + "H");
//     hand_sprite = asset_get_index(outfit + action + face + "hands");
//     face_sprite = asset_get_index(outfit + action + face + "faces");
//     sprite_index = head_sprite;
//     image_index = 0;
// }
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

void objPlayer_LookUpLayers(VXObjectBase* self, VXObjectBase* other);

COMPILED_FUNCTION(dvl_Script_sprite_change)
{
    CompiledFrame frame(dvl_Script_sprite_change_entry, self, result, argc, args);
    frame.Line(2);
    objPlayer_LookUpLayers(self, other);
    frame.Line(8);
    Compiled_SetMember(self, v_sprite_index, Compiled_GetMember(self, v_head_sprite));
    frame.Line(9);
    Compiled_SetMember(self, v_image_index, ScriptVar(0.0));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_GlobalScript_Script15)
{
    CompiledFrame frame(dvl_GlobalScript_Script15_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_BindFunction(self, v_sprite_change, dvl_Script_sprite_change);
    return frame.Return();
}
