// oClient, Clean Up: the game socket goes, if Game End has not taken it,
// and with it the messages still waiting.
//
// network_destroy(global.clientSocket);
#include "session/scrClient/scrClient_World.h"
#include "script/Compiled_Api.h"
#include "session/Session_Handles.h"

COMPILED_FUNCTION(dvl_Object_oClient_CleanUp_0)
{
    CompiledFrame frame(dvl_Object_oClient_CleanUp_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_network_destroy, self, other, Compiled_GetGlobal(v_clientSocket));
    scrClient_ForgetQueued();
    return frame.Return();
}
