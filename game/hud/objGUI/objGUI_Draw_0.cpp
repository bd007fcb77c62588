// objGUI, Draw: draws nothing; drops an attack target whose instance is
// gone, and tells the server (once: the target is noone afterwards).
//
// if (attackTarget != noone && !instance_exists(attackTarget)) setTarget(noone);
#include "foundation/Session.h"
#include "hud/Hud_Handles.h"
#include "script/Compiled_Api.h"

COMPILED_FUNCTION(dvl_Object_objGUI_Draw_0)
{
    CompiledFrame frame(dvl_Object_objGUI_Draw_0_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar target = Compiled_GetMember(self, v_attackTarget);
    if (target == ScriptVar(kNoone)) return frame.Return();
    if (!Compiled_CallBuiltin(b_is_struct, self, other, target).Bool() &&
        Compiled_CallBuiltin(b_instance_exists, self, other, target).Bool())
        return frame.Return();
    Compiled_CallMethod(Compiled_GetMember(self, v_setTarget), self, other, ScriptVar(kNoone));
    return frame.Return();
}
