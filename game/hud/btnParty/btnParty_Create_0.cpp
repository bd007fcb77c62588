// btnParty, Create: the HUD's button that leaves the party (btnButton).
// It lives in GUI space: the pointer of device 0 is tested in GUI units.
//
// depth = -y - 50;
// event_inherited();
// onClick = function() {
//     if (global.playerIns.partyId != pointer_null) {
//         show_debug_message("Asked to leave party");
//         scrSend({ Type: "PartyLeave" });
//     }
// };
// on_mouse = function() {
//     return point_in_rectangle(device_mouse_x_to_gui(0), device_mouse_y_to_gui(0),
//                               bbox_left, bbox_top, bbox_right, bbox_bottom);
// };
//
// Without a local player, or with a player whose record carries no party,
// a click sends nothing.
#include "hud/btnParty/btnParty.h"

#include "foundation/Screens.h"
#include "foundation/Session.h"
#include "hud/Hud_Handles.h"

namespace {
constinit CompiledString s_asked{"Asked to leave party"};
constinit CompiledString s_PartyLeave{"PartyLeave"};
}  // namespace

COMPILED_FUNCTION(dvl_Script_anon_dvl_Object_btnParty_Create_0_onClick)
{
    CompiledFrame frame(dvl_Script_anon_dvl_Object_btnParty_Create_0_onClick_entry, self, result, argc, args);
    frame.Line(5);
    if (btnParty_Party(self, other).Kind() == VALUE_UNDEFINED) return frame.Return();
    frame.Line(6);
    Compiled_CallBuiltin(b_show_debug_message, self, other, s_asked);
    frame.Line(7);
    ScriptVar msg = Compiled_NewStruct();
    Compiled_SetMember(msg, v_Type, s_PartyLeave);
    Compiled_CallScript(dvl_Script_scrSend, self, other, msg, ScriptVar());
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_anon_dvl_Object_btnParty_Create_0_on_mouse)
{
    CompiledFrame frame(dvl_Script_anon_dvl_Object_btnParty_Create_0_on_mouse_entry, self, result, argc, args);
    frame.Line(12);
    const ScriptVar device(0.0);
    return frame.Return(Compiled_CallBuiltin(
        b_point_in_rectangle, self, other, Compiled_CallBuiltin(b_device_mouse_x_to_gui, self, other, device),
        Compiled_CallBuiltin(b_device_mouse_y_to_gui, self, other, device), Compiled_GetMember(self, v_bbox_left),
        Compiled_GetMember(self, v_bbox_top), Compiled_GetMember(self, v_bbox_right),
        Compiled_GetMember(self, v_bbox_bottom)));
}

COMPILED_FUNCTION(dvl_Object_btnParty_Create_0)
{
    CompiledFrame frame(dvl_Object_btnParty_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_depth, ScriptVar(-50.0) - Compiled_GetMember(self, v_y));
    frame.Line(2);
    Compiled_CallBuiltin(b_event_inherited, self, other);
    frame.Line(3);
    Screen_Bind(self, v_onClick, dvl_Script_anon_dvl_Object_btnParty_Create_0_onClick);
    frame.Line(9);
    Screen_Bind(self, v_on_mouse, dvl_Script_anon_dvl_Object_btnParty_Create_0_on_mouse);
    return frame.Return();
}
