// objProjectile, Destroy: where it ends, its hit effect plays (when it has
// one).
//
// if (hitSpr != undefined) instance_create_layer(x, y, "Instances", objEffect, {sprite_index: hitSpr});
#include "session/scrClient/scrClient_Events.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objProjectile_Destroy_0)
{
    CompiledFrame frame(dvl_Object_objProjectile_Destroy_0_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar hit = Compiled_GetMember(self, v_hitSpr);
    if (hit.Kind() != VALUE_UNDEFINED)
        scrClient_Feedback(kObjEffect, Compiled_GetMember(self, v_x), Compiled_GetMember(self, v_y), self, other,
                           scrClient_SpriteCreation(hit));
    return frame.Return();
}
