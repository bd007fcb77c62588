// objController, End Step: every frame's drawing starts with linear
// texture filtering on, whatever the previous frame left set (End Step runs
// before the frame is drawn).
//
// gpu_set_tex_filter(true);
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objController_Step_2)
{
    CompiledFrame frame(dvl_Object_objController_Step_2_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_gpu_set_tex_filter, self, other, ScriptVar(true));
    return frame.Return();
}
