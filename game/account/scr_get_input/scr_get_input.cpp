// The asset scr_get_input: one step of typing into a text.
//
// function scr_get_input(text) {
//     if (keyboard_check_pressed(8)) text = string_delete(text, string_length(text), 1);
//     else text += keyboard_string;
//     keyboard_string = "";
//     return text;
// }
//
// With Backspace pressed, what was typed in the same step is dropped: the
// typed text is cleared without being appended.
#include "account/Account_Handles.h"
#include "script/Compiled_Api.h"

namespace {
constinit CompiledString s_getInput_empty{""};
}  // namespace

COMPILED_FUNCTION(dvl_Script_scr_get_input)
{
    CompiledFrame frame(dvl_Script_scr_get_input_entry, self, result, argc, args);
    ScriptVar text(frame.Arg(0));
    frame.Line(2);
    if (Compiled_CallBuiltin(b_keyboard_check_pressed, self, other, ScriptVar(8.0)).Bool()) {
        text = Compiled_CallBuiltin(b_string_delete, self, other, text,
                                    Compiled_CallBuiltin(b_string_length, self, other, text), ScriptVar(1.0));
    } else {
        frame.Line(3);
        text += Compiled_GetGlobal(v_keyboard_string);
    }
    frame.Line(4);
    Compiled_SetGlobal(v_keyboard_string, s_getInput_empty);
    frame.Line(5);
    return frame.Return(text);
}

COMPILED_FUNCTION(dvl_GlobalScript_scr_get_input)
{
    CompiledFrame frame(dvl_GlobalScript_scr_get_input_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_BindFunction(self, v_scr_get_input, dvl_Script_scr_get_input);
    return frame.Return();
}
