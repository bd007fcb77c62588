// objCamera, End Step: the view follows the local player's drawn position,
// placing the player 20 pixels above the view's vertical centre; the
// position is not kept inside the room. Without a player the view stays.
//
// if (!instance_exists(global.playerIns)) exit;
// x = global.playerIns.draw_x - size_width / 2;
// y = global.playerIns.draw_y - size_height / 2;
// camera_set_view_pos(view_camera[0], x, y + 20);
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objCamera_Step_2)
{
    CompiledFrame frame(dvl_Object_objCamera_Step_2_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    if (!Compiled_CallBuiltin(b_instance_exists, self, other, player).Bool()) return frame.Return();
    frame.Line(2);
    Compiled_SetMember(self, v_x,
                       Compiled_GetMember(player, v_draw_x) - Compiled_GetMember(self, v_size_width) / ScriptVar(2.0));
    frame.Line(3);
    Compiled_SetMember(self, v_y,
                       Compiled_GetMember(player, v_draw_y) - Compiled_GetMember(self, v_size_height) / ScriptVar(2.0));
    frame.Line(4);
    Compiled_CallBuiltin(b_camera_set_view_pos, self, other, Compiled_GetGlobalAt(v_view_camera, 0),
                         Compiled_GetMember(self, v_x), Compiled_GetMember(self, v_y) + ScriptVar(20.0));
    return frame.Return();
}
