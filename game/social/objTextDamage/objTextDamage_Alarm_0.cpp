// objTextDamage, Alarm 0: a second on screen is enough.
//
// instance_destroy();
#include "script/Compiled_Api.h"
#include "social/Social_Handles.h"

COMPILED_FUNCTION(dvl_Object_objTextDamage_Alarm_0)
{
    CompiledFrame frame(dvl_Object_objTextDamage_Alarm_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_instance_destroy, self, other);
    return frame.Return();
}
