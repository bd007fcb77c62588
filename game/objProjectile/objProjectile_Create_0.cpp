// objProjectile, Create: a projectile waiting for its creator's target.
//
// target = noone;
// targetPos = undefined; tarX = undefined; tarY = undefined;
// spd = 0; aoe = 0; range = 0;
// hitSpr = undefined;
#include "foundation/Session.h"
#include "script/Compiled_Api.h"

namespace {
CompiledVariable v_target{"target"};
CompiledVariable v_targetPos{"targetPos"};
CompiledVariable v_tarX{"tarX"};
CompiledVariable v_tarY{"tarY"};
CompiledVariable v_spd{"spd"};
CompiledVariable v_aoe{"aoe"};
CompiledVariable v_range{"range"};
CompiledVariable v_hitSpr{"hitSpr"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objProjectile_Create_0)
{
    CompiledFrame frame(dvl_Object_objProjectile_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_target, ScriptVar(kNoone));
    frame.Line(2);
    Compiled_SetMember(self, v_targetPos, ScriptVar());
    Compiled_SetMember(self, v_tarX, ScriptVar());
    Compiled_SetMember(self, v_tarY, ScriptVar());
    frame.Line(3);
    Compiled_SetMember(self, v_spd, ScriptVar(0.0));
    Compiled_SetMember(self, v_aoe, ScriptVar(0.0));
    Compiled_SetMember(self, v_range, ScriptVar(0.0));
    frame.Line(4);
    Compiled_SetMember(self, v_hitSpr, ScriptVar());
    return frame.Return();
}
