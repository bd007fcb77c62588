// objNoDamage, Animation End: played once; with alarm 0 running it plays on
// until the alarm rings.
//
// if (alarm[0] < 0) instance_destroy();
#include "foundation/Marker_Draw.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objNoDamage_Other_7)
{
    CompiledFrame frame(dvl_Object_objNoDamage_Other_7_entry, self, result, argc, args);
    frame.Line(1);
    if (!Marker_AlarmRunning(self, other)) Compiled_CallBuiltin(b_instance_destroy, self, other);
    return frame.Return();
}
