// objNoDamage, Step: drawn in front of what stands on its row.
//
// depth = -y - 50;
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objNoDamage_Step_0)
{
    CompiledFrame frame(dvl_Object_objNoDamage_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_depth, ScriptVar(0.0) - Compiled_GetMember(self, v_y) - ScriptVar(50.0));
    return frame.Return();
}
