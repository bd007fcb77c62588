// objSkull, Create: an invisible mark of an owner entity, for 50 seconds at
// most; whoever makes it names the owner.
//
// alarm[0] = 50 * global.room_speed;
// owner = noone;
#include "foundation/Marker_Draw.h"
#include "foundation/Session.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objSkull_Create_0)
{
    CompiledFrame frame(dvl_Object_objSkull_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Marker_SetLifetime(self, other, 50);
    frame.Line(2);
    Compiled_SetMember(self, v_owner, ScriptVar(kNoone));
    return frame.Return();
}
