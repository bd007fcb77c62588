// objInput, Clean Up: a trace of the field going with its room.
//
// show_debug_message("objInput destroy in room " + room_get_name(room));
#include "account/Account_Handles.h"
#include "script/Compiled_Api.h"

namespace {
constinit CompiledString s_trace{"objInput destroy in room "};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objInput_CleanUp_0)
{
    CompiledFrame frame(dvl_Object_objInput_CleanUp_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_show_debug_message, self, other,
                         ScriptVar(s_trace) +
                             Compiled_CallBuiltin(b_room_get_name, self, other, Compiled_GetGlobal(v_room)));
    return frame.Return();
}
