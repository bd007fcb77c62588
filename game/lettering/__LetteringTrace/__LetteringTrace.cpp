// __LetteringTrace: one line of the library's debug output, the pieces
// joined after "Lettering: ". The line goes to the output as a value,
// never as a format.
//
// function __LetteringTrace() {
//     var _string = "Lettering: ";
//     var _i = 0;
//     repeat (argument_count) { _string += string(argument[_i]); ++_i; }
//     show_debug_message(_string);
// }
#include <vector>

#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

namespace {
constinit CompiledString s_trace_prefix{"Lettering: "};
}  // namespace

COMPILED_FUNCTION(dvl_Script___LetteringTrace)
{
    CompiledFrame frame(dvl_Script___LetteringTrace_entry, self, result, argc, args);
    frame.Line(2);
    std::vector<RValue*> pieces;
    pieces.push_back(Compiled_ArgPointer(s_trace_prefix));
    for (int i = 0; i < frame.ArgCount(); ++i) pieces.push_back(frame.Args()[i]);
    ScriptVar line;
    Builtin_Call(self, other, line.Value(), int(pieces.size()), b_string_concat.Id(), pieces.data());
    frame.Line(5);
    Compiled_CallBuiltin(b_show_debug_message, self, other, line);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_GlobalScript___LetteringTrace)
{
    CompiledFrame frame(dvl_GlobalScript___LetteringTrace_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_BindFunction(self, v___LetteringTrace, dvl_Script___LetteringTrace);
    return frame.Return();
}
