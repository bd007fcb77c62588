// function array_reduce(array, callback, initial) {
//     var accumulator = initial ?? array[0];
//     for (var i = is_undefined(initial) ? 1 : 0; i < array_length(array); i++)
//         accumulator = callback(accumulator, array[i], i);
//     return accumulator;
// }
#include "foundation/Foundation_Handles.h"
#include "foundation/Foundation_Values.h"
#include "script/Compiled_Api.h"

// Folds the array from left to right, each callback result becoming the accumulator of the next
// call. The callback gets the accumulator, the element and the index, but not the array.
COMPILED_FUNCTION(dvl_Script_array_reduce)
{
    CompiledFrame frame(dvl_Script_array_reduce_entry, self, result, argc, args);
    const ScriptVar array(frame.Arg(0));
    const ScriptVar callback(frame.Arg(1));
    const ScriptVar initial(frame.Arg(2));
    frame.Line(2);
    ScriptVar accumulator = Foundation_IsMissing(initial.Value()) ? array[0] : initial;
    frame.Line(3);
    // Without an initial value the first element is already the accumulator, so the loop starts at
    // 1. Adding up [1, 2, 3] goes 1, 3, 6; with an initial 10 it starts at index 0 and goes 11,
    // 13, 16.
    ScriptVar i(initial.Kind() == VALUE_UNDEFINED ? 1.0 : 0.0);
    for (; i < Compiled_CallBuiltin(b_array_length, self, other, array); ++i) {
        frame.Line(4);
        accumulator = Compiled_CallMethod(callback, self, other, accumulator, array[i.Int()], i);
    }
    frame.Line(5);
    return frame.Return(accumulator);
}

COMPILED_FUNCTION(dvl_GlobalScript_array_reduce)
{
    CompiledFrame frame(dvl_GlobalScript_array_reduce_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_BindFunction(self, v_array_reduce, dvl_Script_array_reduce);
    return frame.Return();
}
