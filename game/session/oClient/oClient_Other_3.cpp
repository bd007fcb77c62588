// oClient, Game End: the game socket goes (Clean Up destroys it again,
// which finds the slot free and does nothing).
//
// network_destroy(global.clientSocket);
#include "script/Compiled_Api.h"
#include "session/Session_Handles.h"

COMPILED_FUNCTION(dvl_Object_oClient_Other_3)
{
    CompiledFrame frame(dvl_Object_oClient_Other_3_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_network_destroy, self, other, Compiled_GetGlobal(v_clientSocket));
    return frame.Return();
}
