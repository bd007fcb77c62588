// function array_join(array, separator) {
//     if (separator == undefined) separator = ",";
//     var text = is_array(array[0]) ? array_join(array[0]) : string(array[0]);
//     for (var i = 1; i < array_length(array); i++)
//         text += separator + (is_array(array[i]) ? array_join(array[i], separator) : string(array[i]));
//     return text;
// }
#include "foundation/Foundation_Handles.h"
#include "script/Compiled_Api.h"
#include "script/RValue_Operators.h"

namespace {
constinit CompiledString s_comma{","};
}  // namespace

// Builds the text from left to right, calling itself for elements that are arrays, so nesting of
// any depth ends up in one flat string.
COMPILED_FUNCTION(dvl_Script_array_join)
{
    CompiledFrame frame(dvl_Script_array_join_entry, self, result, argc, args);
    const ScriptVar array(frame.Arg(0));
    ScriptVar separator(frame.Arg(1));
    frame.Line(2);
    if (separator == ScriptVar()) separator = s_comma;
    frame.Line(3);
    // The first element starts the text on its own and the loop begins at 1, so separators stand
    // only between elements.
    const ScriptVar first = array[0];
    // A nested first element is joined without passing the separator on, so it uses the comma:
    // [[1, 2], 3] with "-" gives "1,2-3", while [1, [2, 3]] gives "1-2-3".
    ScriptVar text = Compiled_CallBuiltin(b_is_array, self, other, first).Bool()
                         ? Compiled_CallScript(dvl_Script_array_join, self, other, first)
                         : Compiled_CallBuiltin(b_string, self, other, first);
    frame.Line(4);
    for (ScriptVar i(1.0); i < Compiled_CallBuiltin(b_array_length, self, other, array); ++i) {
        frame.Line(5);
        const ScriptVar item = array[i.Int()];
        ScriptVar piece = Compiled_CallBuiltin(b_is_array, self, other, item).Bool()
                              ? Compiled_CallScript(dvl_Script_array_join, self, other, item, separator)
                              : Compiled_CallBuiltin(b_string, self, other, item);
        // Elements were turned into text above, but the separator is added as it stands, so it
        // must itself be text.
        text += separator + piece;
    }
    frame.Line(6);
    return frame.Return(text);
}

COMPILED_FUNCTION(dvl_GlobalScript_array_join)
{
    CompiledFrame frame(dvl_GlobalScript_array_join_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_BindFunction(self, v_array_join, dvl_Script_array_join);
    return frame.Return();
}
