// objNotificationWindow, Step: empty; the notice has no timer and no input.
#include "script/Compiled_Api.h"

COMPILED_FUNCTION(dvl_Object_objNotificationWindow_Step_0)
{
    CompiledFrame frame(dvl_Object_objNotificationWindow_Step_0_entry, self, result, argc, args);
    return frame.Return();
}
