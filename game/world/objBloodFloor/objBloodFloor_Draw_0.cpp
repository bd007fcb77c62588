// objBloodFloor, Draw: the stain sprite's second frame at half size.
//
// draw_sprite_ext(842, 1, x, y, 0.5, 0.5, 0, c_white, 1);
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

namespace {
constexpr double kSprBloodStain = 842;
constexpr double kObjBloodFloorDraw0White = 16777215;
}  // namespace

COMPILED_FUNCTION(dvl_Object_objBloodFloor_Draw_0)
{
    CompiledFrame frame(dvl_Object_objBloodFloor_Draw_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_draw_sprite_ext, self, other, ScriptVar(kSprBloodStain), ScriptVar(1.0),
                         Compiled_GetMember(self, v_x), Compiled_GetMember(self, v_y), ScriptVar(0.5), ScriptVar(0.5),
                         ScriptVar(0.0), ScriptVar(kObjBloodFloorDraw0White), ScriptVar(1.0));
    return frame.Return();
}
