// oClient, Begin Step: the session's frame count, and the frame's budget of server messages, spent first
// on those the earlier frames left waiting (scrClient_BeginFrame).
#include "session/oClient/oClient_WebStatus.h"
#include "session/scrClient/scrClient_World.h"
#include "script/Compiled_Api.h"

COMPILED_FUNCTION(dvl_Object_oClient_Step_1)
{
    CompiledFrame frame(dvl_Object_oClient_Step_1_entry, self, result, argc, args);
    frame.Line(1);
    oClient_CountFrame();
    scrClient_BeginFrame(self, other);
    return frame.Return();
}
