// objEntity, Create: the parent of every entity of the world. The drawn
// position starts at the instance's position; the server's entity record
// gives the rest (worldInd among it).
//
// draw_x = x;
// draw_y = y;
#include "script/Compiled_Api.h"

namespace {
CompiledVariable v_x{"x"};
CompiledVariable v_y{"y"};
CompiledVariable v_draw_x{"draw_x"};
CompiledVariable v_draw_y{"draw_y"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objEntity_Create_0)
{
    CompiledFrame frame(dvl_Object_objEntity_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_draw_x, Compiled_GetMember(self, v_x));
    frame.Line(2);
    Compiled_SetMember(self, v_draw_y, Compiled_GetMember(self, v_y));
    return frame.Return();
}
