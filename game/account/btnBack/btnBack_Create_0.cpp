// btnBack, Create: the "Back" button (btnButton).
//
// event_inherited();
// onClick = function() {
//     network_destroy(global.clientSocket);
//     room_goto(1);
// };
// text = "Back";
#include "foundation/Session.h"
#include "foundation/Screens.h"
#include "account/Account_Handles.h"

namespace {
// Sets up a button whose click closes the client connection and goes to the login room: Create
// hands the callback and the label to Screen_ButtonCreate, and btnButton's Step runs the callback
// later.
constinit CompiledString s_label{"Back"};
}  // namespace

COMPILED_FUNCTION(dvl_Script_anon_dvl_Object_btnBack_Create_0_7490_dvl_Object_btnBack_Create_0)
{
    CompiledFrame frame(dvl_Script_anon_dvl_Object_btnBack_Create_0_7490_dvl_Object_btnBack_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_network_destroy, self, other, Compiled_GetGlobal(v_clientSocket));
    frame.Line(2);
    // room_goto does not leave at once; the running event finishes first, so btnButton's Step
    // still goes on to remove any character list.
    Compiled_CallBuiltin(b_room_goto, self, other, ScriptVar(kRoomLogin));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_btnBack_Create_0)
{
    CompiledFrame frame(dvl_Object_btnBack_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Screen_ButtonCreate(self, other, dvl_Script_anon_dvl_Object_btnBack_Create_0_7490_dvl_Object_btnBack_Create_0, s_label);
    return frame.Return();
}
