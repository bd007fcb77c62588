// objLoadUser, Create: fills the e-mail field from the remembered login.
//
// try {
//     var path = working_directory + "data.txt";
//     if (!file_exists(path)) exit;
//     var file = file_text_open_read(path);
//     var email = string_trim(file_text_readln(file));
//     with (txtEmail) value = email;
//     var old = !file_text_eof(file) && file_text_read_string(file) != "";
//     file_text_close(file);
//     if (old) {
//         file = file_text_open_write(path);
//         if (file >= 0) { file_text_write_string(file, email); file_text_writeln(file); file_text_close(file); }
//     }
// } catch (e) {}
//
// Only line 1 is read. A file of an older build that kept a second line
// is written again without it. A missing or unreadable file leaves the
// field empty and shows nothing.
#include "account/Account_Handles.h"
#include "foundation/Screens.h"
#include "script/Script_Exception.h"

namespace {
constinit CompiledString s_file{"data.txt"};
constinit CompiledString s_objLoadUserCreate0_empty{""};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objLoadUser_Create_0)
{
    CompiledFrame frame(dvl_Object_objLoadUser_Create_0_entry, self, result, argc, args);
    try {
        frame.Line(2);
        const ScriptVar path = Compiled_GetGlobal(v_working_directory) + ScriptVar(s_file);
        frame.Line(3);
        if (!Compiled_CallBuiltin(b_file_exists, self, other, path).Bool()) return frame.Return();
        frame.Line(4);
        ScriptVar file = Compiled_CallBuiltin(b_file_text_open_read, self, other, path);
        frame.Line(5);
        const ScriptVar email =
            Compiled_CallBuiltin(b_string_trim, self, other, Compiled_CallBuiltin(b_file_text_readln, self, other, file));
        frame.Line(6);
        const int32_t n = Compiled_CallBuiltin(b_instance_number, self, other, ScriptVar(kObjTxtEmail)).Int();
        for (int32_t k = 0; k < n; ++k)
            Compiled_SetMember(Compiled_CallBuiltin(b_instance_find, self, other, ScriptVar(kObjTxtEmail), ScriptVar(k)),
                               v_value, email);
        frame.Line(7);
        const bool old = !Compiled_CallBuiltin(b_file_text_eof, self, other, file).Bool() &&
                         Compiled_CallBuiltin(b_file_text_read_string, self, other, file) != ScriptVar(s_objLoadUserCreate0_empty);
        frame.Line(8);
        Compiled_CallBuiltin(b_file_text_close, self, other, file);
        frame.Line(9);
        if (old) {
            frame.Line(10);
            file = Compiled_CallBuiltin(b_file_text_open_write, self, other, path);
            frame.Line(11);
            if (file >= ScriptVar(0.0)) {
                Compiled_CallBuiltin(b_file_text_write_string, self, other, file, email);
                Compiled_CallBuiltin(b_file_text_writeln, self, other, file);
                Compiled_CallBuiltin(b_file_text_close, self, other, file);
            }
        }
    } catch (const VXDVLException&) {
        // An unreadable file leaves the field as it is.
    }
    return frame.Return();
}
