// objPlayer, Alarm 9: two seconds after the latest experience gain, the
// hunting statistics show the experience per hour.
//
// try { global.resultExperience = global.experienceMinute; } catch (e) {}
#include "script/Compiled_Api.h"

namespace {
CompiledVariable v_experienceMinute{"experienceMinute"};
CompiledVariable v_resultExperience{"resultExperience"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objPlayer_Alarm_9)
{
    CompiledFrame frame(dvl_Object_objPlayer_Alarm_9_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetGlobal(v_resultExperience, Compiled_GetGlobal(v_experienceMinute));
    return frame.Return();
}
