// function array_every(array, callback) {
//     for (var i = 0; i < array_length(array); i++)
//         if (!callback(array[i], i, array)) return false;
//     return true;
// }
#include "foundation/Foundation_Handles.h"
#include "script/Compiled_Api.h"

// Stops at the first element whose callback result is false, leaving the rest unvisited. An empty
// array gives true without any call.
COMPILED_FUNCTION(dvl_Script_array_every)
{
    CompiledFrame frame(dvl_Script_array_every_entry, self, result, argc, args);
    const ScriptVar array(frame.Arg(0));
    const ScriptVar callback(frame.Arg(1));
    frame.Line(2);
    // The length is read again on every turn, so elements the callback appends to this same array
    // are visited too.
    for (ScriptVar i(0.0); i < Compiled_CallBuiltin(b_array_length, self, other, array); ++i) {
        frame.Line(3);
        if (!Compiled_CallMethod(callback, self, other, array[i.Int()], i, array).Bool())
            return frame.Return(ScriptVar(false));
    }
    frame.Line(4);
    return frame.Return(ScriptVar(true));
}

COMPILED_FUNCTION(dvl_GlobalScript_array_every)
{
    CompiledFrame frame(dvl_GlobalScript_array_every_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_BindFunction(self, v_array_every, dvl_Script_array_every);
    return frame.Return();
}
