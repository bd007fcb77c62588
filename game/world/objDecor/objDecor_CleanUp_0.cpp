// objDecor, Clean Up: the entity leaves the registry, and the blocker of
// its tile goes with it.
//
// event_inherited();
// if (instance_exists(collider)) instance_destroy(collider);
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objDecor_CleanUp_0)
{
    CompiledFrame frame(dvl_Object_objDecor_CleanUp_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_event_inherited, self, other);
    frame.Line(2);
    const ScriptVar collider = Compiled_GetMember(self, v_collider);
    if (Compiled_CallBuiltin(b_instance_exists, self, other, collider).Bool())
        Compiled_CallBuiltin(b_instance_destroy, self, other, collider);
    return frame.Return();
}
