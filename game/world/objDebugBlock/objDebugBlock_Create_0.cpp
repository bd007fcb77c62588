// objDebugBlock, Create: a plain marker until its creator says which kind.
//
// idFlag = int64(0);
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objDebugBlock_Create_0)
{
    CompiledFrame frame(dvl_Object_objDebugBlock_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_idFlag, Compiled_CallBuiltin(b_int64, self, other, ScriptVar(0.0)));
    return frame.Return();
}
