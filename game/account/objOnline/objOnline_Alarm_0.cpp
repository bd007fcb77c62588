// objOnline, Alarm 0: empty; its presence makes the alarm count down.
#include "script/Compiled_Api.h"

COMPILED_FUNCTION(dvl_Object_objOnline_Alarm_0)
{
    CompiledFrame frame(dvl_Object_objOnline_Alarm_0_entry, self, result, argc, args);
    return frame.Return();
}
