// objRespawn, Alarm 0: its time is over.
//
// instance_destroy();
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objRespawn_Alarm_0)
{
    CompiledFrame frame(dvl_Object_objRespawn_Alarm_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_instance_destroy, self, other);
    return frame.Return();
}
