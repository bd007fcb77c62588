// btnLoginToGame, Create: the "Login" button (btnButton).
//
// event_inherited();
// onClick = function() {
//     scrHttpSend("POST", "/login", { U: txtEmail.value, P: txtPassword.value });
// };
// text = "Login";
//
// The fields are sent as their texts: a field whose dialog is still open
// holds its request id, which goes out as the empty text.
#include "foundation/Session.h"
#include "foundation/Screens.h"
#include "account/Account_Handles.h"

namespace {
constinit CompiledString s_btnLoginToGameCreate0_POST{"POST"};
constinit CompiledString s_btnLoginToGameCreate0_route{"/login"};
constinit CompiledString s_btnLoginToGameCreate0_label{"Login"};
}  // namespace

// The request body: U, P.
COMPILED_FUNCTION(dvl_Script____struct___127_anon_dvl_Object_btnLoginToGame_Create_0_7489_dvl_Object_btnLoginToGame_Create_0)
{
    CompiledFrame frame(dvl_Script____struct___127_anon_dvl_Object_btnLoginToGame_Create_0_7489_dvl_Object_btnLoginToGame_Create_0_entry, self, result, argc, args);
    Screen_SetMembers(self, frame, {&v_U, &v_P});
    return frame.Return();
}

namespace {
const CompiledClass k_btnLoginToGameCreate0_body{dvl_Script____struct___127_anon_dvl_Object_btnLoginToGame_Create_0_7489_dvl_Object_btnLoginToGame_Create_0_entry, nullptr, nullptr};
}  // namespace

COMPILED_FUNCTION(dvl_Script_anon_dvl_Object_btnLoginToGame_Create_0_7489_dvl_Object_btnLoginToGame_Create_0)
{
    CompiledFrame frame(dvl_Script_anon_dvl_Object_btnLoginToGame_Create_0_7489_dvl_Object_btnLoginToGame_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    ScriptVar body = Screen_Body(k_btnLoginToGameCreate0_body, self, other, {kObjTxtEmail, kObjTxtPassword});
    frame.Line(2);
    Compiled_CallScript(dvl_Script_scrHttpSend, self, other, s_btnLoginToGameCreate0_POST, s_btnLoginToGameCreate0_route, body);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_btnLoginToGame_Create_0)
{
    CompiledFrame frame(dvl_Object_btnLoginToGame_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Screen_ButtonCreate(self, other, dvl_Script_anon_dvl_Object_btnLoginToGame_Create_0_7489_dvl_Object_btnLoginToGame_Create_0, s_btnLoginToGameCreate0_label);
    return frame.Return();
}
