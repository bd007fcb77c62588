// objMonster, Step: the entity's step, then the draw order follows the
// position.
//
// event_inherited();
// depth = -y - x;
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objMonster_Step_0)
{
    CompiledFrame frame(dvl_Object_objMonster_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_event_inherited, self, other);
    frame.Line(2);
    // x and y are the instance's own numbers.
    Compiled_SetReal(self, v_depth, 0.0 - Compiled_GetReal(self, v_y) - Compiled_GetReal(self, v_x));
    return frame.Return();
}
