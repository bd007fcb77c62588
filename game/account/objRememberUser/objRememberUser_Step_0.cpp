// objRememberUser, Step: a click saves the e-mail address for the next
// start. Only the address is kept: the password is never written.
//
// if (!on_mouse() || !mouse_check_button_released(mb_left)) exit;
// onClick();
// if (txtEmail.value == "") {
//     show_message_async("[System Message]\nPlease specify your details in order to remember your credentials.");
//     exit;
// }
// var file = file_text_open_write(working_directory + "data.txt");
// if (file < 0) exit;
// file_text_write_string(file, txtEmail.value);
// file_text_writeln(file);
// file_text_close(file);
// show_message_async("[System Message]\nYour details has been saved for next login.");
//
// The file keeps its two-line form (the address, a line break, an empty
// second line), which readers of line 1 expect. A pending dialog's request
// id counts as no address. A file that cannot be opened is not written
// and no success is claimed.
#include "account/Account_Handles.h"
#include "foundation/Screens.h"

namespace {
constinit CompiledString s_objRememberUserStep0_empty{""};
constinit CompiledString s_objRememberUserStep0_file{"data.txt"};
constinit CompiledString s_specify{
    "[System Message]\nPlease specify your details in order to remember your credentials."};
constinit CompiledString s_saved{"[System Message]\nYour details has been saved for next login."};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objRememberUser_Step_0)
{
    CompiledFrame frame(dvl_Object_objRememberUser_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    if (!Compiled_CallMethod(Compiled_GetMember(self, v_on_mouse), self, other).Bool() ||
        !Compiled_CallBuiltin(b_mouse_check_button_released, self, other, ScriptVar(1.0)).Bool())
        return frame.Return();
    frame.Line(2);
    Compiled_CallMethod(Compiled_GetMember(self, v_onClick), self, other);
    frame.Line(3);
    const ScriptVar email = Screen_FieldText(Screen_FirstValue(self, other, kObjTxtEmail));
    if (email == ScriptVar(s_objRememberUserStep0_empty)) {
        frame.Line(4);
        Compiled_CallBuiltin(b_show_message_async, self, other, s_specify);
        return frame.Return();
    }
    frame.Line(7);
    const ScriptVar file = Compiled_CallBuiltin(b_file_text_open_write, self, other,
                                                Compiled_GetGlobal(v_working_directory) + ScriptVar(s_objRememberUserStep0_file));
    frame.Line(8);
    if (file < ScriptVar(0.0)) return frame.Return();
    frame.Line(9);
    Compiled_CallBuiltin(b_file_text_write_string, self, other, file, email);
    frame.Line(10);
    Compiled_CallBuiltin(b_file_text_writeln, self, other, file);
    frame.Line(11);
    Compiled_CallBuiltin(b_file_text_close, self, other, file);
    frame.Line(12);
    Compiled_CallBuiltin(b_show_message_async, self, other, s_saved);
    return frame.Return();
}
