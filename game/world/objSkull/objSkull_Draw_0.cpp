// objSkull, Draw: the skull is invisible; the event only keeps the
// default drawing away.
//
// with (owner) {}
#include "script/Compiled_Api.h"

COMPILED_FUNCTION(dvl_Object_objSkull_Draw_0)
{
    CompiledFrame frame(dvl_Object_objSkull_Draw_0_entry, self, result, argc, args);
    frame.Line(1);
    return frame.Return();
}
