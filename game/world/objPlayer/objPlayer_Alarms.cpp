// objPlayer, Alarms 1, 2 and 10: plain countdowns that the Step polls (the
// movement interval, the attack interval and the analyser's second). The
// engine counts an alarm down only when its object has an event for it.
#include "script/Compiled_Api.h"

#define EMPTY_ALARM(n)                                                                 \
    COMPILED_FUNCTION(dvl_Object_objPlayer_Alarm_##n)                                  \
    {                                                                                  \
        CompiledFrame frame(dvl_Object_objPlayer_Alarm_##n##_entry, self, result, argc, args); \
        return frame.Return();                                                         \
    }
EMPTY_ALARM(1)
EMPTY_ALARM(2)
EMPTY_ALARM(10)
#undef EMPTY_ALARM
