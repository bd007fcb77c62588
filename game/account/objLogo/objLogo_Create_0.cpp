// objLogo, Create: empty; the logo's sprite and place come from its room.
#include "script/Compiled_Api.h"

COMPILED_FUNCTION(dvl_Object_objLogo_Create_0)
{
    CompiledFrame frame(dvl_Object_objLogo_Create_0_entry, self, result, argc, args);
    return frame.Return();
}
