// The asset CameraGlobalVariables: the start values of the culling
// extents, which the start-up object's Begin Step recomputes every step
// before it reads them.
//
// global.cameraLeftExtended = 0;
// global.cameraTopExtended = 0;
// global.cameraRightExtended = 1366;
// global.cameraBottomExtended = 768;
#include "foundation/Foundation_Handles.h"
#include "script/Compiled_Api.h"

COMPILED_FUNCTION(dvl_GlobalScript_CameraGlobalVariables)
{
    CompiledFrame frame(dvl_GlobalScript_CameraGlobalVariables_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetGlobal(v_cameraLeftExtended, ScriptVar(0.0));
    Compiled_SetGlobal(v_cameraTopExtended, ScriptVar(0.0));
    Compiled_SetGlobal(v_cameraRightExtended, ScriptVar(1366.0));
    Compiled_SetGlobal(v_cameraBottomExtended, ScriptVar(768.0));
    return frame.Return();
}
