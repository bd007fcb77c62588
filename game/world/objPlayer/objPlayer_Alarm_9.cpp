// objPlayer, Alarm 9: two seconds after the latest experience gain (and
// every minute from the Step), the hunting statistics show the experience
// per hour. Before any gain the rate was never set: nothing changes.
//
// try { global.resultExperience = global.experienceMinute; } catch (e) {}
#include "script/Compiled_Api.h"
#include "script/Script_Exception.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objPlayer_Alarm_9)
{
    CompiledFrame frame(dvl_Object_objPlayer_Alarm_9_entry, self, result, argc, args);
    frame.Line(1);
    try {
        const ScriptVar rate = Compiled_GetGlobal(v_experienceMinute);
        if (rate.Kind() != VALUE_UNDEFINED) Compiled_SetGlobal(v_resultExperience, rate);
    } catch (const VXDVLException&) {
    }
    return frame.Return();
}
