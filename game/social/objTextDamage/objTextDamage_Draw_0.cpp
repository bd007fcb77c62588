// objTextDamage, Draw: nothing in the room; the number is drawn on the GUI
// layer.
#include "script/Compiled_Api.h"

COMPILED_FUNCTION(dvl_Object_objTextDamage_Draw_0)
{
    CompiledFrame frame(dvl_Object_objTextDamage_Draw_0_entry, self, result, argc, args);
    return frame.Return();
}
