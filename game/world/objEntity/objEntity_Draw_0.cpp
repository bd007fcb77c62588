// objEntity, Draw: empty. Every kind draws its own figure in its own Draw
// (the local player calls this one first, and it adds nothing); the event
// exists so that no entity falls back to the runner's default drawing of
// its flat sprite.
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objEntity_Draw_0)
{
    CompiledFrame frame(dvl_Object_objEntity_Draw_0_entry, self, result, argc, args);
    return frame.Return();
}
