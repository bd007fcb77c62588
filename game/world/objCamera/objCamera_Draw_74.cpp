// objCamera, Draw GUI Begin: reads the view's size into locals, which
// nothing uses.
//
// var width = camera_get_view_width(view_camera[0]);
// var height = camera_get_view_height(view_camera[0]);
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objCamera_Draw_74)
{
    CompiledFrame frame(dvl_Object_objCamera_Draw_74_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar width = Compiled_CallBuiltin(b_camera_get_view_width, self, other, Compiled_GetGlobalAt(v_view_camera, 0));
    frame.Line(2);
    const ScriptVar height =
        Compiled_CallBuiltin(b_camera_get_view_height, self, other, Compiled_GetGlobalAt(v_view_camera, 0));
    return frame.Return();
}

