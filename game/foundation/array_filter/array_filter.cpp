// function array_filter(array, callback) {
//     var result = [];
//     for (var i = 0; i < array_length(array); i++)
//         if (callback(array[i], i, array)) array_push(result, array[i]);
//     return result;
// }
#include "foundation/Foundation_Handles.h"
#include "script/Compiled_Api.h"
#include "script/GC_Barrier.h"

COMPILED_FUNCTION(dvl_Script_array_filter)
{
    CompiledFrame frame(dvl_Script_array_filter_entry, self, result, argc, args);
    const ScriptVar array(frame.Arg(0));
    const ScriptVar callback(frame.Arg(1));
    frame.Line(2);
    ScriptVar out = Compiled_CallBuiltin(b_newArray, self, other);
    frame.Line(3);
    for (ScriptVar i(0.0); i < Compiled_CallBuiltin(b_array_length, self, other, array); ++i) {
        frame.Line(4);
        ScriptVar kept;
        {
            // The result is held only here while the callback runs.
            GCRootScope root(out.Value().arr);
            kept = Compiled_CallMethod(callback, self, other, array[i.Int()], i, array);
        }
        if (kept.Bool()) Compiled_CallBuiltin(b_array_push, self, other, out, array[i.Int()]);
    }
    frame.Line(5);
    return frame.Return(out);
}

COMPILED_FUNCTION(dvl_GlobalScript_array_filter)
{
    CompiledFrame frame(dvl_GlobalScript_array_filter_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_BindFunction(self, v_array_filter, dvl_Script_array_filter);
    return frame.Return();
}
