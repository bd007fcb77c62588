// btnTermsUser, Create: the "Terms & Use" button (btnButton).
//
// event_inherited();
// onClick = function() {
//     url_open(global.TERMS_URL);
// };
// text = "Terms & Use";
#include "account/Account_Handles.h"
#include "foundation/Screens.h"

namespace {
// This is a handle to the global, not its value: declaring it reads nothing, and the text must
// match the global's name exactly.
CompiledVariable v_terms_url{"TERMS_URL"};
constinit CompiledString s_btnTermsUserCreate0_label{"Terms & Use"};
}  // namespace

COMPILED_FUNCTION(dvl_Script_anon_dvl_Object_btnTermsUser_Create_0_7491_dvl_Object_btnTermsUser_Create_0)
{
    CompiledFrame frame(dvl_Script_anon_dvl_Object_btnTermsUser_Create_0_7491_dvl_Object_btnTermsUser_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    // The lookup happens inside the press, so the global has to be set by then but need not be
    // when the button is created.
    Compiled_CallBuiltin(b_url_open, self, other, Compiled_GetGlobal(v_terms_url));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_btnTermsUser_Create_0)
{
    CompiledFrame frame(dvl_Object_btnTermsUser_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    // The label is handed over together with the handler, which Create does not call.
    Screen_ButtonCreate(self, other, dvl_Script_anon_dvl_Object_btnTermsUser_Create_0_7491_dvl_Object_btnTermsUser_Create_0, s_btnTermsUserCreate0_label);
    return frame.Return();
}
