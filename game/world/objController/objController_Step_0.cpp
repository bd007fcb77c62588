// objController, Step: keeps the lock file while the client runs on
// Windows; a file deleted meanwhile is written again on the next step.
//
// if (os_type == os_windows) {
//     var path = working_directory + "game_lock.txt";
//     if (!file_exists(path)) {
//         var file = file_text_open_write(path);
//         file_text_write_string(file, "lock");
//         file_text_close(file);
//     }
// }
//
// The path is the game's own name under the working folder, which the file
// layer keeps inside the save area.
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

namespace {
constinit CompiledString s_objControllerStep0_lockFile{"game_lock.txt"};
constinit CompiledString s_lock{"lock"};
constexpr double kObjControllerStep0OsWindows = 0;
}  // namespace

COMPILED_FUNCTION(dvl_Object_objController_Step_0)
{
    CompiledFrame frame(dvl_Object_objController_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    if (Compiled_GetGlobal(v_os_type) == ScriptVar(kObjControllerStep0OsWindows)) {
        frame.Line(2);
        const ScriptVar path = Compiled_GetGlobal(v_working_directory) + ScriptVar(s_objControllerStep0_lockFile);
        frame.Line(3);
        if (!Compiled_CallBuiltin(b_file_exists, self, other, path).Bool()) {
            frame.Line(4);
            const ScriptVar file = Compiled_CallBuiltin(b_file_text_open_write, self, other, path);
            frame.Line(5);
            Compiled_CallBuiltin(b_file_text_write_string, self, other, file, s_lock);
            frame.Line(6);
            Compiled_CallBuiltin(b_file_text_close, self, other, file);
        }
    }
    return frame.Return();
}
