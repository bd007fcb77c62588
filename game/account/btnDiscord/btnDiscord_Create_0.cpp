// btnDiscord, Create: the "Join Discord!" button (btnButton).
//
// event_inherited();
// onClick = function() {
//     url_open(global.DISCORD_URL);
// };
// text = "Join Discord!";
#include "account/Account_Handles.h"
#include "foundation/Screens.h"

namespace {
// Sets up a button whose click opens the address held in a global variable; Create only hands the
// callback and the label to Screen_ButtonCreate.
CompiledVariable v_discord_url{"DISCORD_URL"};
constinit CompiledString s_btnDiscordCreate0_label{"Join Discord!"};
}  // namespace

COMPILED_FUNCTION(dvl_Script_anon_dvl_Object_btnDiscord_Create_0_74114_dvl_Object_btnDiscord_Create_0)
{
    CompiledFrame frame(dvl_Script_anon_dvl_Object_btnDiscord_Create_0_74114_dvl_Object_btnDiscord_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    // The global is read at the click, not when the button is made, so it must be set by then, and
    // a later change of address is followed.
    Compiled_CallBuiltin(b_url_open, self, other, Compiled_GetGlobal(v_discord_url));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_btnDiscord_Create_0)
{
    CompiledFrame frame(dvl_Object_btnDiscord_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Screen_ButtonCreate(self, other, dvl_Script_anon_dvl_Object_btnDiscord_Create_0_74114_dvl_Object_btnDiscord_Create_0, s_btnDiscordCreate0_label);
    return frame.Return();
}
