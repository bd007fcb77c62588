// objLogo, Draw: the logo is the instance's own sprite.
//
// draw_self();
#include "account/Account_Handles.h"
#include "script/Compiled_Api.h"

COMPILED_FUNCTION(dvl_Object_objLogo_Draw_0)
{
    CompiledFrame frame(dvl_Object_objLogo_Draw_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_draw_self, self, other);
    return frame.Return();
}
