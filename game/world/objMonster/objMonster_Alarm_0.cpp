// objMonster, Alarm 0: empty; the alarm serves as a plain timer.
#include "script/Compiled_Api.h"

COMPILED_FUNCTION(dvl_Object_objMonster_Alarm_0)
{
    CompiledFrame frame(dvl_Object_objMonster_Alarm_0_entry, self, result, argc, args);
    return frame.Return();
}
