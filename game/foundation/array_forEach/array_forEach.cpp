// function array_forEach(array, callback) {
//     for (var i = 0; i < array_length(array); i++) callback(array[i], i, array);
// }
#include "foundation/Foundation_Handles.h"
#include "script/Compiled_Api.h"

// Calls the callback for its effects only: its result is dropped, so unlike array_every it cannot
// end the loop early.
COMPILED_FUNCTION(dvl_Script_array_forEach)
{
    CompiledFrame frame(dvl_Script_array_forEach_entry, self, result, argc, args);
    const ScriptVar array(frame.Arg(0));
    const ScriptVar callback(frame.Arg(1));
    frame.Line(2);
    // The length is asked for before each call, so the loop follows an array that the callback
    // lengthens or shortens.
    for (ScriptVar i(0.0); i < Compiled_CallBuiltin(b_array_length, self, other, array); ++i)
        Compiled_CallMethod(callback, self, other, array[i.Int()], i, array);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_GlobalScript_array_forEach)
{
    CompiledFrame frame(dvl_GlobalScript_array_forEach_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_BindFunction(self, v_array_forEach, dvl_Script_array_forEach);
    return frame.Return();
}
