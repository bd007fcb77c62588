// function array_fill(array, value, start, end) {
//     for (var i = start ?? 0; i < (end ?? array_length(array)); i++) array[i] = value;
//     return array;
// }
#include "foundation/Foundation_Handles.h"
#include "foundation/Foundation_Values.h"
#include "script/Compiled_Api.h"

COMPILED_FUNCTION(dvl_Script_array_fill)
{
    CompiledFrame frame(dvl_Script_array_fill_entry, self, result, argc, args);
    // The argument is the function's own: writes make it an array, copy a
    // shared array first and grow it, and the caller's value may stay as
    // it was.
    ScriptVar array(frame.Arg(0));
    const ScriptVar value(frame.Arg(1));
    const ScriptVar start(frame.Arg(2));
    const ScriptVar end(frame.Arg(3));
    frame.Line(2);
    ScriptVar i = Foundation_IsMissing(start.Value()) ? ScriptVar(0.0) : start;
    for (;;) {
        ScriptVar bound =
            Foundation_IsMissing(end.Value()) ? Compiled_CallBuiltin(b_array_length, self, other, array) : end;
        if (!(i < bound)) break;
        array[i.Int()] = value;
        ++i;
    }
    frame.Line(3);
    return frame.Return(array);
}

COMPILED_FUNCTION(dvl_GlobalScript_array_fill)
{
    CompiledFrame frame(dvl_GlobalScript_array_fill_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_BindFunction(self, v_array_fill, dvl_Script_array_fill);
    return frame.Return();
}
