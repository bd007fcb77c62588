// function array_from(array) {
//     array_cpy = array_create(array_length(array));
//     array_copy(array_cpy, 0, array, 0, array_length(array));
//     return array_cpy;
// }
#include "foundation/Foundation_Handles.h"
#include "script/Compiled_Api.h"

COMPILED_FUNCTION(dvl_Script_array_from)
{
    CompiledFrame frame(dvl_Script_array_from_entry, self, result, argc, args);
    const ScriptVar array(frame.Arg(0));
    frame.Line(2);
    // A member of self, not a local: the copy stays there after the call.
    Compiled_SetMember(self, v_array_cpy,
                       Compiled_CallBuiltin(b_array_create, self, other,
                                            Compiled_CallBuiltin(b_array_length, self, other, array)));
    frame.Line(3);
    Compiled_CallBuiltin(b_array_copy, self, other, Compiled_GetMember(self, v_array_cpy), ScriptVar(0.0), array,
                         ScriptVar(0.0), Compiled_CallBuiltin(b_array_length, self, other, array));
    frame.Line(4);
    return frame.Return(Compiled_GetMember(self, v_array_cpy));
}

COMPILED_FUNCTION(dvl_GlobalScript_array_from)
{
    CompiledFrame frame(dvl_GlobalScript_array_from_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_BindFunction(self, v_array_from, dvl_Script_array_from);
    return frame.Return();
}
