// objEntity, Clean Up: the step queue is freed and the entity's id leaves
// the registry (only while it still names this instance).
//
// ds_queue_destroy(movePath);
// movePathSize = 0;
// EntityRemove(self.entityId, id);
#include "foundation/World.h"
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

namespace {
constexpr double kObjEntityCleanUp0DsTypeQueue = 4;
}  // namespace

COMPILED_FUNCTION(dvl_Object_objEntity_CleanUp_0)
{
    CompiledFrame frame(dvl_Object_objEntity_CleanUp_0_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar queue = Compiled_GetMember(self, v_movePath);
    if (World_IsNumber(queue) && Compiled_CallBuiltin(b_ds_exists, self, other, queue, ScriptVar(kObjEntityCleanUp0DsTypeQueue)).Bool())
        Compiled_CallBuiltin(b_ds_queue_destroy, self, other, queue);
    frame.Line(2);
    Compiled_SetMember(self, v_movePathSize, ScriptVar(0.0));
    frame.Line(3);
    Compiled_CallScript(dvl_Script_EntityRemove, self, other, Compiled_GetMember(self, v_entityId),
                        Compiled_GetMember(self, v_id));
    return frame.Return();
}
