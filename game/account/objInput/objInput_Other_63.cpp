// objInput, Async Dialog: every field hears every dialog's reply.
//
// if (async_load[? "id"] == value && async_load[? "status"] && async_load[? "result"] != "")
//     value = async_load[? "result"];
// if (async_load[? "result"] == "") value = "";
//
// The field that asked takes a non-empty answer; an empty answer (Cancel,
// or OK with nothing typed) empties every field.
#include "account/Account_Handles.h"
#include "script/Compiled_Api.h"

namespace {
constinit CompiledString s_objInputOther63_id{"id"};
constinit CompiledString s_objInputOther63_status{"status"};
constinit CompiledString s_objInputOther63_result{"result"};
constinit CompiledString s_objInputOther63_empty{""};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objInput_Other_63)
{
    CompiledFrame frame(dvl_Object_objInput_Other_63_entry, self, result, argc, args);
    const ScriptVar map = Compiled_GetGlobal(v_async_load);
    frame.Line(1);
    const ScriptVar id = Compiled_CallBuiltin(b_ds_map_find_value, self, other, map, s_objInputOther63_id);
    const ScriptVar status = Compiled_CallBuiltin(b_ds_map_find_value, self, other, map, s_objInputOther63_status);
    const ScriptVar answer = Compiled_CallBuiltin(b_ds_map_find_value, self, other, map, s_objInputOther63_result);
    if (id == Compiled_GetMember(self, v_value) && status.Bool() && answer != ScriptVar(s_objInputOther63_empty)) {
        frame.Line(2);
        Compiled_SetMember(self, v_value, answer);
    }
    frame.Line(3);
    if (answer == ScriptVar(s_objInputOther63_empty)) Compiled_SetMember(self, v_value, s_objInputOther63_empty);
    return frame.Return();
}
