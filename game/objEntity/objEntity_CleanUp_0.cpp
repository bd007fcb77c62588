// objEntity, Clean Up: the entity's id leaves the registry (only while it
// still names this instance).
//
// EntityRemove(entityId, id);
#include "foundation/World.h"
#include "script/Compiled_Api.h"

namespace {
CompiledVariable v_entityId{"entityId"};
CompiledVariable v_id{"id"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objEntity_CleanUp_0)
{
    CompiledFrame frame(dvl_Object_objEntity_CleanUp_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallScript(dvl_Script_EntityRemove, self, other, Compiled_GetMember(self, v_entityId),
                        Compiled_GetMember(self, v_id));
    return frame.Return();
}
