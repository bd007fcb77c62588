// objEntity, Draw: nothing. Every kind draws its own figure in its own
// Draw event (the local player's runs this one first, through
// event_inherited); the event exists so that the engine does not draw the
// kinds' flat object sprites by itself.
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objEntity_Draw_0)
{
    CompiledFrame frame(dvl_Object_objEntity_Draw_0_entry, self, result, argc, args);
    return frame.Return();
}
