// objEntity, Step: the drawn position walks towards the first queued step,
// a fixed distance a frame; on arrival the entity stands there and the
// step leaves the queue. An empty queue ends the walk and the server path.
//
// if (movePathSize > 0) {
//     var tx = movePath[0], ty = movePath[1];
//     var dist = point_distance(draw_x, draw_y, tx, ty);
//     if (dist <= DRAW_STEP) {
//         draw_x = tx; draw_y = ty;
//         x = draw_x; y = draw_y;
//         array_delete(movePath, 0, 2);
//         movePathSize--;
//     } else {
//         draw_x += (tx - draw_x) / dist * DRAW_STEP;
//         draw_y += (ty - draw_y) / dist * DRAW_STEP;
//     }
//     if (movePathSize == 0) { isMoving = false; path = false; }
// }
#include "foundation/World.h"
#include "script/Compiled_Api.h"

namespace {
CompiledBuiltin b_point_distance{"point_distance"};
CompiledBuiltin b_array_delete{"array_delete"};
CompiledVariable v_x{"x"};
CompiledVariable v_y{"y"};
CompiledVariable v_draw_x{"draw_x"};
CompiledVariable v_draw_y{"draw_y"};
CompiledVariable v_movePath{"movePath"};
CompiledVariable v_movePathSize{"movePathSize"};
CompiledVariable v_isMoving{"isMoving"};
CompiledVariable v_path{"path"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objEntity_Step_0)
{
    CompiledFrame frame(dvl_Object_objEntity_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    if (!(Compiled_GetMember(self, v_movePathSize) > ScriptVar(0.0))) return frame.Return();
    frame.Line(2);
    const ScriptVar path = Compiled_GetMember(self, v_movePath);
    const ScriptVar tx = path[0], ty = path[1];
    frame.Line(3);
    const ScriptVar drawX = Compiled_GetMember(self, v_draw_x), drawY = Compiled_GetMember(self, v_draw_y);
    const ScriptVar dist = Compiled_CallBuiltin(b_point_distance, self, other, drawX, drawY, tx, ty);
    frame.Line(4);
    if (dist <= ScriptVar(kDrawStepPixels)) {
        frame.Line(5);
        Compiled_SetMember(self, v_draw_x, tx);
        Compiled_SetMember(self, v_draw_y, ty);
        frame.Line(6);
        Compiled_SetMember(self, v_x, tx);
        Compiled_SetMember(self, v_y, ty);
        frame.Line(7);
        Compiled_CallBuiltin(b_array_delete, self, other, path, ScriptVar(0.0), ScriptVar(2.0));
        frame.Line(8);
        Compiled_SetMember(self, v_movePathSize, Compiled_GetMember(self, v_movePathSize) - ScriptVar(1.0));
    } else {
        frame.Line(10);
        Compiled_SetMember(self, v_draw_x, drawX + (tx - drawX) / dist * ScriptVar(kDrawStepPixels));
        frame.Line(11);
        Compiled_SetMember(self, v_draw_y, drawY + (ty - drawY) / dist * ScriptVar(kDrawStepPixels));
    }
    frame.Line(13);
    if (Compiled_GetMember(self, v_movePathSize) == ScriptVar(0.0)) {
        Compiled_SetMember(self, v_isMoving, ScriptVar(false));
        Compiled_SetMember(self, v_path, ScriptVar(false));
    }
    return frame.Return();
}
