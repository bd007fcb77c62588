// btnButton, Create: what every button of the account screens shares.
//
// onClick = function() {};
// text = "button";
// on_mouse = function() {
//     return point_in_rectangle(mouse_x, mouse_y, bbox_left, bbox_top, bbox_right, bbox_bottom);
// }
//
// Buttons live in room space: the room-space mouse is tested.
#include "account/Account_Handles.h"
#include "foundation/Screens.h"

namespace {
constinit CompiledString s_button{"button"};
}  // namespace

COMPILED_FUNCTION(dvl_Script_anon_dvl_Object_btnButton_Create_0_36118_dvl_Object_btnButton_Create_0)
{
    CompiledFrame frame(dvl_Script_anon_dvl_Object_btnButton_Create_0_36118_dvl_Object_btnButton_Create_0_entry, self,
                        result, argc, args);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_anon_dvl_Object_btnButton_Create_0_88119_dvl_Object_btnButton_Create_0)
{
    CompiledFrame frame(dvl_Script_anon_dvl_Object_btnButton_Create_0_88119_dvl_Object_btnButton_Create_0_entry, self,
                        result, argc, args);
    frame.Line(6);
    return frame.Return(Compiled_CallBuiltin(
        b_point_in_rectangle, self, other, Compiled_GetGlobal(v_mouse_x), Compiled_GetGlobal(v_mouse_y),
        Compiled_GetMember(self, v_bbox_left), Compiled_GetMember(self, v_bbox_top),
        Compiled_GetMember(self, v_bbox_right), Compiled_GetMember(self, v_bbox_bottom)));
}

COMPILED_FUNCTION(dvl_Object_btnButton_Create_0)
{
    CompiledFrame frame(dvl_Object_btnButton_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Screen_Bind(self, v_onClick, dvl_Script_anon_dvl_Object_btnButton_Create_0_36118_dvl_Object_btnButton_Create_0);
    frame.Line(2);
    Compiled_SetMember(self, v_text, s_button);
    frame.Line(3);
    Screen_Bind(self, v_on_mouse, dvl_Script_anon_dvl_Object_btnButton_Create_0_88119_dvl_Object_btnButton_Create_0);
    return frame.Return();
}
