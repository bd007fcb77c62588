// objInput, Create: the state every text input shares.
//
// clickedOn = function() {
//     return point_in_rectangle(device_mouse_x_to_gui(0), device_mouse_y_to_gui(0),
//                               bbox_left, bbox_top, bbox_right, bbox_bottom);
// }
// value = "";
// doAsterix = false;
// textProp = { xoff: 0, yoff: 0, scale: 0.7 };
// depth = 100;
//
// The field lives on the GUI layer, so its box is tested against the mouse
// in GUI coordinates.
#include "account/Account_Handles.h"
#include "foundation/Screens.h"
#include "script/Compiled_Api.h"

namespace {
constinit CompiledString s_objInputCreate0_empty{""};
}  // namespace

COMPILED_FUNCTION(dvl_Script____struct___196_dvl_Object_objInput_Create_0)
{
    // Here self is the new struct, not the input field. Each Create run builds its own, so
    // changing one field's offsets leaves the other fields alone.
    CompiledFrame frame(dvl_Script____struct___196_dvl_Object_objInput_Create_0_entry, self, result, argc, args);
    frame.Line(9);
    Compiled_SetMember(self, v_xoff, ScriptVar(0.0));
    Compiled_SetMember(self, v_yoff, ScriptVar(0.0));
    // The preferred text size; the draw event passes it to Screen_FitScale along with the room
    // left in the field.
    Compiled_SetMember(self, v_scale, ScriptVar(0.7));
    return frame.Return();
}

namespace {
const CompiledClass k_struct196{dvl_Script____struct___196_dvl_Object_objInput_Create_0_entry, nullptr, nullptr};
}  // namespace

// The box is read at each call rather than stored, so the test follows a field that has moved or
// changed size.
COMPILED_FUNCTION(dvl_Script_clickedOn_dvl_Object_objInput_Create_0)
{
    CompiledFrame frame(dvl_Script_clickedOn_dvl_Object_objInput_Create_0_entry, self, result, argc, args);
    frame.Line(2);
    const ScriptVar x = Compiled_CallBuiltin(b_device_mouse_x_to_gui, self, other, ScriptVar(0.0));
    const ScriptVar y = Compiled_CallBuiltin(b_device_mouse_y_to_gui, self, other, ScriptVar(0.0));
    frame.Line(3);
    return frame.Return(Compiled_CallBuiltin(b_point_in_rectangle, self, other, x, y,
                                             Compiled_GetMember(self, v_bbox_left), Compiled_GetMember(self, v_bbox_top),
                                             Compiled_GetMember(self, v_bbox_right),
                                             Compiled_GetMember(self, v_bbox_bottom)));
}

COMPILED_FUNCTION(dvl_Object_objInput_Create_0)
{
    CompiledFrame frame(dvl_Object_objInput_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Screen_Bind(self, v_clickedOn, dvl_Script_clickedOn_dvl_Object_objInput_Create_0);
    frame.Line(5);
    // Besides the text, value is what the Async Dialog event compares with a reply's id, so it can
    // stand for a pending request until the answer replaces it.
    Compiled_SetMember(self, v_value, s_objInputCreate0_empty);
    frame.Line(6);
    // Masking affects drawing only: the stars go into print, and value keeps the real text.
    Compiled_SetMember(self, v_doAsterix, ScriptVar(false));
    frame.Line(7);
    // Must be set before the first draw, which reads xoff, yoff and scale from it.
    Compiled_SetMember(self, v_textProp, Compiled_New(k_struct196));
    frame.Line(8);
    // Higher depths are drawn first, so instances with a depth below 100 appear over the field.
    Compiled_SetMember(self, v_depth, ScriptVar(100.0));
    return frame.Return();
}
