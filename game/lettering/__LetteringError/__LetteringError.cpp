// __LetteringError: the library's fatal report, raised through the
// engine's error report with the message as its text (never as a format).
//
// function __LetteringError() {
//     var _string = "Lettering " + "1.0" + ":\n";
//     var _i = 0;
//     repeat (argument_count) { _string += string(argument[_i]); ++_i; }
//     show_error(_string + "\n ", true);
// }
#include <vector>

#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

namespace {
constinit CompiledString s_prefix{"Lettering 1.0:\n"};
constinit CompiledString s_suffix{"\n "};
}  // namespace

COMPILED_FUNCTION(dvl_Script___LetteringError)
{
    CompiledFrame frame(dvl_Script___LetteringError_entry, self, result, argc, args);
    frame.Line(2);
    std::vector<RValue*> pieces;
    pieces.push_back(Compiled_ArgPointer(s_prefix));
    for (int i = 0; i < frame.ArgCount(); ++i) pieces.push_back(frame.Args()[i]);
    pieces.push_back(Compiled_ArgPointer(s_suffix));
    ScriptVar message;
    Builtin_Call(self, other, message.Value(), int(pieces.size()), b_string_concat.Id(), pieces.data());
    frame.Line(5);
    Compiled_CallBuiltin(b_show_error, self, other, message, ScriptVar(true));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_GlobalScript___LetteringError)
{
    CompiledFrame frame(dvl_GlobalScript___LetteringError_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_BindFunction(self, v___LetteringError, dvl_Script___LetteringError);
    return frame.Return();
}
