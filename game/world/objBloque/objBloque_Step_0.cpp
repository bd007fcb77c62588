// objBloque, Step: a block keeps the entities' draw order.
//
// depth = -y - x;
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objBloque_Step_0)
{
    CompiledFrame frame(dvl_Object_objBloque_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_depth, ScriptVar(0.0) - Compiled_GetMember(self, v_y) - Compiled_GetMember(self, v_x));
    return frame.Return();
}
