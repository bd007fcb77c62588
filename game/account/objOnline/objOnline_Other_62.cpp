// objOnline, Async HTTP: whether the latest status request was answered.
// (The session object reads the reply's body.)
//
// if (async_load[? "id"] != http) exit;
// noConnection = async_load[? "status"] != 0;
#include "script/Compiled_Api.h"

namespace {
CompiledBuiltin b_ds_map_find_value{"ds_map_find_value"};
CompiledVariable v_async_load{"async_load"};
CompiledVariable v_http{"http"};
CompiledVariable v_noConnection{"noConnection"};
constinit CompiledString s_id{"id"};
constinit CompiledString s_status{"status"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objOnline_Other_62)
{
    CompiledFrame frame(dvl_Object_objOnline_Other_62_entry, self, result, argc, args);
    const ScriptVar map = Compiled_GetGlobal(v_async_load);
    frame.Line(1);
    if (Compiled_CallBuiltin(b_ds_map_find_value, self, other, map, s_id) != Compiled_GetMember(self, v_http))
        return frame.Return();
    frame.Line(2);
    Compiled_SetMember(self, v_noConnection,
                       ScriptVar(Compiled_CallBuiltin(b_ds_map_find_value, self, other, map, s_status) != ScriptVar(0.0)));
    return frame.Return();
}
