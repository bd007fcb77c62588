// oClient, Async Networking: every event of the game socket goes to the
// receive path.
//
// scrClientNew();
#include "foundation/Session.h"
#include "script/Compiled_Api.h"

COMPILED_FUNCTION(dvl_Object_oClient_Other_68)
{
    CompiledFrame frame(dvl_Object_oClient_Other_68_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallScript(dvl_Script_scrClientNew, self, other);
    return frame.Return();
}
