// txtPassword, Create: a text input (objInput) asking for "Password:".
//
// event_inherited();
// doAsterix = true;
#include "account/Account_Handles.h"
#include "script/Compiled_Api.h"

COMPILED_FUNCTION(dvl_Object_txtPassword_Create_0)
{
    CompiledFrame frame(dvl_Object_txtPassword_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_event_inherited, self, other);
    frame.Line(2);
    Compiled_SetMember(self, v_doAsterix, ScriptVar(true));
    return frame.Return();
}
