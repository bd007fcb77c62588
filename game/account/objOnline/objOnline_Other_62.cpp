// objOnline, Async HTTP: whether the latest status request was answered.
// (The session object reads the reply's body.)
//
// if (async_load[? "id"] != http) exit;
// noConnection = async_load[? "status"] != 0;
//
// A request that failed is asked again 5 s later.
#include "session/oClient/oClient_WebStatus.h"
#include "script/Compiled_Api.h"
#include "account/Account_Handles.h"

namespace {
constinit CompiledString s_objOnlineOther62_id{"id"};
constinit CompiledString s_objOnlineOther62_status{"status"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objOnline_Other_62)
{
    CompiledFrame frame(dvl_Object_objOnline_Other_62_entry, self, result, argc, args);
    const ScriptVar map = Compiled_GetGlobal(v_async_load);
    frame.Line(1);
    if (Compiled_CallBuiltin(b_ds_map_find_value, self, other, map, s_objOnlineOther62_id) != Compiled_GetMember(self, v_http))
        return frame.Return();
    frame.Line(2);
    const bool failed = Compiled_CallBuiltin(b_ds_map_find_value, self, other, map, s_objOnlineOther62_status) != ScriptVar(0.0);
    Compiled_SetMember(self, v_noConnection, ScriptVar(failed));
    // Unanswered: asked again in 5 s, not in a minute.
    if (failed)
        Compiled_CallBuiltin(b_alarm_set, self, other, ScriptVar(0.0),
                             ScriptVar(kStatusRetrySeconds) * Compiled_GetGlobal(v_room_speed));
    return frame.Return();
}
