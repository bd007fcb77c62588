// objSkull, Step: lives only while its owner exists in player-versus-player
// mode.
//
// depth = -y - 2000;
// if (!instance_exists(owner) || !owner.pvp.enabled) instance_destroy();
//
// An owner whose pvp record (or its `enabled`) is missing counts as out of
// that mode.
#include "session/scrClient/scrClient_Events.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objSkull_Step_0)
{
    CompiledFrame frame(dvl_Object_objSkull_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_depth, ScriptVar(0.0) - Compiled_GetMember(self, v_y) - ScriptVar(2000.0));
    frame.Line(2);
    const ScriptVar owner = Compiled_GetMember(self, v_owner);
    bool enabled = false;
    if (Compiled_CallBuiltin(b_instance_exists, self, other, owner).Bool()) {
        const ScriptVar pvp = scrClient_Member(owner, v_pvp, "pvp", self, other);
        enabled = Compiled_CallBuiltin(b_is_struct, self, other, pvp).Bool() &&
                  Compiled_GetMember(pvp, v_enabled).Bool();
    }
    if (!enabled) Compiled_CallBuiltin(b_instance_destroy, self, other);
    return frame.Return();
}
