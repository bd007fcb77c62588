// btnPrivacyPolicy, Create: the "Privacy Policy" button (btnButton).
//
// event_inherited();
// onClick = function() {
//     url_open(global.PRIVACY_URL);
// };
// text = "Privacy Policy";
#include "account/Account_Handles.h"
#include "foundation/Screens.h"

namespace {
// The handle finds the global by this text, so it must stay the same as the name the URL is stored
// under.
CompiledVariable v_privacy_url{"PRIVACY_URL"};
constinit CompiledString s_btnPrivacyPolicyCreate0_label{"Privacy Policy"};
}  // namespace

COMPILED_FUNCTION(dvl_Script_anon_dvl_Object_btnPrivacyPolicy_Create_0_74113_dvl_Object_btnPrivacyPolicy_Create_0)
{
    CompiledFrame frame(dvl_Script_anon_dvl_Object_btnPrivacyPolicy_Create_0_74113_dvl_Object_btnPrivacyPolicy_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    // The global is read on each press, not when the button is created, so a URL set or changed
    // after Create is the one that opens.
    Compiled_CallBuiltin(b_url_open, self, other, Compiled_GetGlobal(v_privacy_url));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_btnPrivacyPolicy_Create_0)
{
    CompiledFrame frame(dvl_Object_btnPrivacyPolicy_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    // The handler goes in as a function to be run later, so Create itself opens nothing.
    Screen_ButtonCreate(self, other, dvl_Script_anon_dvl_Object_btnPrivacyPolicy_Create_0_74113_dvl_Object_btnPrivacyPolicy_Create_0, s_btnPrivacyPolicyCreate0_label);
    return frame.Return();
}
