// objController, Game End: removes the lock file on Windows.
//
// if (os_type == os_windows) {
//     var path = working_directory + "game_lock.txt";
//     if (file_exists(path)) file_delete(path);
// }
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

namespace {
constinit CompiledString s_lockFile{"game_lock.txt"};
constexpr double kOsWindows = 0;
}  // namespace

COMPILED_FUNCTION(dvl_Object_objController_Other_3)
{
    CompiledFrame frame(dvl_Object_objController_Other_3_entry, self, result, argc, args);
    frame.Line(1);
    if (Compiled_GetGlobal(v_os_type) == ScriptVar(kOsWindows)) {
        frame.Line(2);
        const ScriptVar path = Compiled_GetGlobal(v_working_directory) + ScriptVar(s_lockFile);
        frame.Line(3);
        if (Compiled_CallBuiltin(b_file_exists, self, other, path).Bool())
            Compiled_CallBuiltin(b_file_delete, self, other, path);
    }
    return frame.Return();
}
