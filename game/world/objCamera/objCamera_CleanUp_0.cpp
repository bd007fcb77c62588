// objCamera, Clean Up: frees the map of the rooms shown whole.
//
// ds_map_destroy(fullscreenRooms);
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objCamera_CleanUp_0)
{
    CompiledFrame frame(dvl_Object_objCamera_CleanUp_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_ds_map_destroy, self, other, Compiled_GetMember(self, v_fullscreenRooms));
    return frame.Return();
}
