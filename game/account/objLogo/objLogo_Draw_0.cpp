// objLogo, Draw: the logo is the instance's own sprite.
//
// draw_self();
#include "script/Compiled_Api.h"

namespace {
CompiledBuiltin b_draw_self{"draw_self"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objLogo_Draw_0)
{
    CompiledFrame frame(dvl_Object_objLogo_Draw_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_draw_self, self, other);
    return frame.Return();
}
