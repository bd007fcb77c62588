// btnRegister, Create: the "Register" button (btnButton).
//
// event_inherited();
// onClick = function() {
//     scrHttpSend("POST", "/register", { E: txtEmail.value, U: txtUsername.value, P: txtPassword.value });
// };
// text = "Register";
//
// The fields are sent as their texts: a field whose dialog is still open
// holds its request id, which goes out as the empty text.
#include "foundation/Session.h"
#include "foundation/Screens.h"
#include "account/Account_Handles.h"

namespace {
constinit CompiledString s_btnRegisterCreate0_POST{"POST"};
constinit CompiledString s_btnRegisterCreate0_route{"/register"};
constinit CompiledString s_btnRegisterCreate0_label{"Register"};
}  // namespace

// The request body: E, U, P.
COMPILED_FUNCTION(dvl_Script____struct___156_anon_dvl_Object_btnRegister_Create_0_76100_dvl_Object_btnRegister_Create_0)
{
    CompiledFrame frame(dvl_Script____struct___156_anon_dvl_Object_btnRegister_Create_0_76100_dvl_Object_btnRegister_Create_0_entry, self, result, argc, args);
    Screen_SetMembers(self, frame, {&v_E, &v_U, &v_P});
    return frame.Return();
}

namespace {
const CompiledClass k_btnRegisterCreate0_body{dvl_Script____struct___156_anon_dvl_Object_btnRegister_Create_0_76100_dvl_Object_btnRegister_Create_0_entry, nullptr, nullptr};
}  // namespace

COMPILED_FUNCTION(dvl_Script_anon_dvl_Object_btnRegister_Create_0_76100_dvl_Object_btnRegister_Create_0)
{
    CompiledFrame frame(dvl_Script_anon_dvl_Object_btnRegister_Create_0_76100_dvl_Object_btnRegister_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    ScriptVar body = Screen_Body(k_btnRegisterCreate0_body, self, other, {kObjTxtEmail, kObjTxtUsername, kObjTxtPassword});
    frame.Line(2);
    Compiled_CallScript(dvl_Script_scrHttpSend, self, other, s_btnRegisterCreate0_POST, s_btnRegisterCreate0_route, body);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_btnRegister_Create_0)
{
    CompiledFrame frame(dvl_Object_btnRegister_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Screen_ButtonCreate(self, other, dvl_Script_anon_dvl_Object_btnRegister_Create_0_76100_dvl_Object_btnRegister_Create_0, s_btnRegisterCreate0_label);
    return frame.Return();
}
