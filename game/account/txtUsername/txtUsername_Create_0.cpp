// txtUsername, Create: a text input (objInput) asking for "Character Name:".
//
// event_inherited();
#include "account/Account_Handles.h"
#include "script/Compiled_Api.h"

COMPILED_FUNCTION(dvl_Object_txtUsername_Create_0)
{
    CompiledFrame frame(dvl_Object_txtUsername_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_event_inherited, self, other);
    return frame.Return();
}
