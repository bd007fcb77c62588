// function array_flat(array, depth) {
//     if (depth == undefined) depth = 1;
//     var result = [];
//     for (var i = 0; i < array_length(array); i++) {
//         var item = array[i];
//         if (is_array(item) && depth > 0) result = array_concat(result, array_flat(item, depth - 1));
//         else array_push(result, item);
//     }
//     return result;
// }
#include "foundation/Foundation_Handles.h"
#include "script/Compiled_Api.h"
#include "script/GC_Barrier.h"

COMPILED_FUNCTION(dvl_Script_array_flat)
{
    CompiledFrame frame(dvl_Script_array_flat_entry, self, result, argc, args);
    const ScriptVar array(frame.Arg(0));
    ScriptVar depth(frame.Arg(1));
    frame.Line(2);
    if (depth == ScriptVar()) depth = ScriptVar(1.0);
    frame.Line(3);
    ScriptVar out = Compiled_CallBuiltin(b_newArray, self, other);
    frame.Line(4);
    for (ScriptVar i(0.0); i < Compiled_CallBuiltin(b_array_length, self, other, array); ++i) {
        frame.Line(5);
        const ScriptVar item = array[i.Int()];
        frame.Line(6);
        if (Compiled_CallBuiltin(b_is_array, self, other, item).Bool() && depth > ScriptVar(0.0)) {
            ScriptVar inner;
            {
                // The result is held only here while the nested call runs.
                GCRootScope root(out.Value().arr);
                inner = Compiled_CallScript(dvl_Script_array_flat, self, other, item, depth - ScriptVar(1.0));
            }
            out = Compiled_CallBuiltin(b_array_concat, self, other, out, inner);
        } else {
            frame.Line(7);
            Compiled_CallBuiltin(b_array_push, self, other, out, item);
        }
    }
    frame.Line(8);
    return frame.Return(out);
}

COMPILED_FUNCTION(dvl_GlobalScript_array_flat)
{
    CompiledFrame frame(dvl_GlobalScript_array_flat_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_BindFunction(self, v_array_flat, dvl_Script_array_flat);
    return frame.Return();
}
