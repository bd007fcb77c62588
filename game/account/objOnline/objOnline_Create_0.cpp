// objOnline, Create: the server-status panel starts offline, or with the
// last status the game knows.
//
// onlines = 0;
// actualVersion = "4.1.11";
// newVersion = "";
// noConnection = true;
// http = -1;
#include "session/oClient/oClient_WebStatus.h"
#include "script/Compiled_Api.h"
#include "account/Account_Handles.h"

namespace {
constinit CompiledString s_objOnlineCreate0_version{"4.1.11"};
constinit CompiledString s_objOnlineCreate0_empty{""};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objOnline_Create_0)
{
    CompiledFrame frame(dvl_Object_objOnline_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_onlines, ScriptVar(0.0));
    frame.Line(2);
    Compiled_SetMember(self, v_actualVersion, s_objOnlineCreate0_version);
    frame.Line(3);
    Compiled_SetMember(self, v_newVersion, s_objOnlineCreate0_empty);
    frame.Line(4);
    Compiled_SetMember(self, v_noConnection, ScriptVar(true));
    frame.Line(5);
    Compiled_SetMember(self, v_http, ScriptVar(-1.0));
    // The last answer the game knows, whichever room's panel had it.
    const WebStatus& known = oClient_WebStatus();
    if (known.known) {
        Compiled_SetMember(self, v_noConnection, ScriptVar(!known.online));
        Compiled_SetMember(self, v_onlines, ScriptVar(known.onlines));
        Compiled_SetMember(self, v_newVersion, ScriptVar(known.version.c_str()));
    }
    return frame.Return();
}
