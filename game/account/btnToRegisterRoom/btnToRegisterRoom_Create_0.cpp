// btnToRegisterRoom, Create: the "Register" button (btnButton).
//
// event_inherited();
// onClick = function() {
//     room_goto(4);
// };
// text = "Register";
#include "account/Account_Handles.h"
#include "foundation/Screens.h"

namespace {
// btnRegister carries the same label, but that button posts the form, while this one only leads to
// the room.
constinit CompiledString s_btnToRegisterRoomCreate0_label{"Register"};
}  // namespace

COMPILED_FUNCTION(dvl_Script_anon_dvl_Object_btnToRegisterRoom_Create_0_76115_dvl_Object_btnToRegisterRoom_Create_0)
{
    CompiledFrame frame(dvl_Script_anon_dvl_Object_btnToRegisterRoom_Create_0_76115_dvl_Object_btnToRegisterRoom_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    // Nothing is sent and no field is read here. The number comes from kRoomRegister, 4 in the
    // script above, so it must follow the room order.
    Compiled_CallBuiltin(b_room_goto, self, other, ScriptVar(kRoomRegister));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_btnToRegisterRoom_Create_0)
{
    CompiledFrame frame(dvl_Object_btnToRegisterRoom_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Screen_ButtonCreate(self, other, dvl_Script_anon_dvl_Object_btnToRegisterRoom_Create_0_76115_dvl_Object_btnToRegisterRoom_Create_0, s_btnToRegisterRoomCreate0_label);
    return frame.Return();
}
