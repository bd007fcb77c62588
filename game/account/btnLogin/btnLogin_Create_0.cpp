// btnLogin, Create: the "Login" button (btnButton).
//
// event_inherited();
// onClick = function() {
//     scrHttpSend("POST", "/login", { E: txtEmail.value, P: txtPassword.value, V: "4.1.11" });
//     instance_deactivate_object(btnLogin);
//     show_message_async("Loading your character's menu!\nPlease be patient.");
// };
// text = "Login";
//
// The fields are sent as their texts: a field whose dialog is still open
// holds its request id, which goes out as the empty text.
#include "foundation/Session.h"
#include "foundation/Screens.h"
#include "account/Account_Handles.h"

namespace {
constinit CompiledString s_POST{"POST"};
constinit CompiledString s_route{"/login"};
constinit CompiledString s_loading{"Loading your character's menu!\nPlease be patient."};
constinit CompiledString s_version{"4.1.11"};
constinit CompiledString s_btnLoginCreate0_label{"Login"};
}  // namespace

// The request body: E, P, V.
COMPILED_FUNCTION(dvl_Script____struct___172_anon_dvl_Object_btnLogin_Create_0_93111_dvl_Object_btnLogin_Create_0)
{
    CompiledFrame frame(dvl_Script____struct___172_anon_dvl_Object_btnLogin_Create_0_93111_dvl_Object_btnLogin_Create_0_entry, self, result, argc, args);
    Screen_SetMembers(self, frame, {&v_E, &v_P});
    Compiled_SetMember(self, v_V, s_version);
    return frame.Return();
}

namespace {
const CompiledClass k_body{dvl_Script____struct___172_anon_dvl_Object_btnLogin_Create_0_93111_dvl_Object_btnLogin_Create_0_entry, nullptr, nullptr};
}  // namespace

COMPILED_FUNCTION(dvl_Script_anon_dvl_Object_btnLogin_Create_0_93111_dvl_Object_btnLogin_Create_0)
{
    CompiledFrame frame(dvl_Script_anon_dvl_Object_btnLogin_Create_0_93111_dvl_Object_btnLogin_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    ScriptVar body = Screen_Body(k_body, self, other, {kObjTxtEmail, kObjTxtPassword});
    frame.Line(2);
    Compiled_CallScript(dvl_Script_scrHttpSend, self, other, s_POST, s_route, body);
    frame.Line(3);
    Compiled_CallBuiltin(b_instance_deactivate_object, self, other, ScriptVar(double(kObjBtnLogin)));
    frame.Line(4);
    Compiled_CallBuiltin(b_show_message_async, self, other, s_loading);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_btnLogin_Create_0)
{
    CompiledFrame frame(dvl_Object_btnLogin_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Screen_ButtonCreate(self, other, dvl_Script_anon_dvl_Object_btnLogin_Create_0_93111_dvl_Object_btnLogin_Create_0, s_btnLoginCreate0_label);
    return frame.Return();
}
