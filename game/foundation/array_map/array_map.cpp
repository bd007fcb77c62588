// function array_map(array, callback) {
//     var result = array_create(array_length(array));
//     for (var i = 0; i < array_length(result); i++) result[i] = callback(array[i], i, array);
//     return result;
// }
#include "foundation/Foundation_Handles.h"
#include "script/Compiled_Api.h"
#include "script/GC_Barrier.h"

COMPILED_FUNCTION(dvl_Script_array_map)
{
    CompiledFrame frame(dvl_Script_array_map_entry, self, result, argc, args);
    const ScriptVar array(frame.Arg(0));
    const ScriptVar callback(frame.Arg(1));
    frame.Line(2);
    ScriptVar out = Compiled_CallBuiltin(b_array_create, self, other,
                                         Compiled_CallBuiltin(b_array_length, self, other, array));
    frame.Line(3);
    for (ScriptVar i(0.0); i < Compiled_CallBuiltin(b_array_length, self, other, out); ++i) {
        ScriptVar mapped;
        {
            // The result is held only here while the callback runs.
            GCRootScope root(out.Value().arr);
            mapped = Compiled_CallMethod(callback, self, other, array[i.Int()], i, array);
        }
        out[i.Int()] = mapped;
    }
    frame.Line(4);
    return frame.Return(out);
}

COMPILED_FUNCTION(dvl_GlobalScript_array_map)
{
    CompiledFrame frame(dvl_GlobalScript_array_map_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_BindFunction(self, v_array_map, dvl_Script_array_map);
    return frame.Return();
}
