// btnRecoverAccount, Create: the "Account Lost?" button (btnButton).
//
// event_inherited();
// onClick = function() {
//     room_goto(3);
// };
// text = "Account Lost?";
#include "account/Account_Handles.h"
#include "foundation/Screens.h"

namespace {
constinit CompiledString s_btnRecoverAccountCreate0_label{"Account Lost?"};
}  // namespace

COMPILED_FUNCTION(dvl_Script_anon_dvl_Object_btnRecoverAccount_Create_0_76125_dvl_Object_btnRecoverAccount_Create_0)
{
    CompiledFrame frame(dvl_Script_anon_dvl_Object_btnRecoverAccount_Create_0_76125_dvl_Object_btnRecoverAccount_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    // The room is named by the constant shared through Account_Handles.h, 3 in the script above,
    // so a change in room order has to be made there. room_goto does not end the handler, so the
    // frame still returns normally.
    Compiled_CallBuiltin(b_room_goto, self, other, ScriptVar(kRoomRecovery));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_btnRecoverAccount_Create_0)
{
    CompiledFrame frame(dvl_Object_btnRecoverAccount_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    // Only the handler and the label set this button apart; the rest of its setup is left to
    // Screen_ButtonCreate.
    Screen_ButtonCreate(self, other, dvl_Script_anon_dvl_Object_btnRecoverAccount_Create_0_76125_dvl_Object_btnRecoverAccount_Create_0, s_btnRecoverAccountCreate0_label);
    return frame.Return();
}
