// btnRecoverAccount2, Create: the "Request Password" button (btnButton).
//
// event_inherited();
// onClick = function() {
//     scrHttpSend("POST", "/recover", { E: txtEmail.value });
//     room_goto(1);
// };
// text = "Request Password";
//
// The fields are sent as their texts: a field whose dialog is still open
// holds its request id, which goes out as the empty text.
#include "foundation/Session.h"
#include "foundation/Screens.h"
#include "account/Account_Handles.h"

namespace {
constinit CompiledString s_btnRecoverAccount2Create0_POST{"POST"};
constinit CompiledString s_btnRecoverAccount2Create0_route{"/recover"};
constinit CompiledString s_btnRecoverAccount2Create0_label{"Request Password"};
}  // namespace

// The request body: E.
COMPILED_FUNCTION(dvl_Script____struct___143_anon_dvl_Object_btnRecoverAccount2_Create_0_7499_dvl_Object_btnRecoverAccount2_Create_0)
{
    CompiledFrame frame(dvl_Script____struct___143_anon_dvl_Object_btnRecoverAccount2_Create_0_7499_dvl_Object_btnRecoverAccount2_Create_0_entry, self, result, argc, args);
    Screen_SetMembers(self, frame, {&v_E});
    return frame.Return();
}

namespace {
const CompiledClass k_btnRecoverAccount2Create0_body{dvl_Script____struct___143_anon_dvl_Object_btnRecoverAccount2_Create_0_7499_dvl_Object_btnRecoverAccount2_Create_0_entry, nullptr, nullptr};
}  // namespace

COMPILED_FUNCTION(dvl_Script_anon_dvl_Object_btnRecoverAccount2_Create_0_7499_dvl_Object_btnRecoverAccount2_Create_0)
{
    CompiledFrame frame(dvl_Script_anon_dvl_Object_btnRecoverAccount2_Create_0_7499_dvl_Object_btnRecoverAccount2_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    ScriptVar body = Screen_Body(k_btnRecoverAccount2Create0_body, self, other, {kObjTxtEmail});
    frame.Line(2);
    Compiled_CallScript(dvl_Script_scrHttpSend, self, other, s_btnRecoverAccount2Create0_POST, s_btnRecoverAccount2Create0_route, body);
    frame.Line(3);
    Compiled_CallBuiltin(b_room_goto, self, other, ScriptVar(kRoomLogin));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_btnRecoverAccount2_Create_0)
{
    CompiledFrame frame(dvl_Object_btnRecoverAccount2_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Screen_ButtonCreate(self, other, dvl_Script_anon_dvl_Object_btnRecoverAccount2_Create_0_7499_dvl_Object_btnRecoverAccount2_Create_0, s_btnRecoverAccount2Create0_label);
    return frame.Return();
}
