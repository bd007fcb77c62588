// objMonster, Step: the entity's step, then the draw order follows the
// position.
//
// event_inherited();
// depth = -y - x;
#include "script/Compiled_Api.h"

namespace {
CompiledBuiltin b_event_inherited{"event_inherited"};
CompiledVariable v_x{"x"};
CompiledVariable v_y{"y"};
CompiledVariable v_depth{"depth"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objMonster_Step_0)
{
    CompiledFrame frame(dvl_Object_objMonster_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_event_inherited, self, other);
    frame.Line(2);
    Compiled_SetMember(self, v_depth, ScriptVar(0.0) - Compiled_GetMember(self, v_y) - Compiled_GetMember(self, v_x));
    return frame.Return();
}
