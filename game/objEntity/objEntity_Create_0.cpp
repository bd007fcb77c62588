// objEntity, Create: the parent of every entity of the world. The drawn
// position starts at the instance's position, the step queue empty; the
// server's entity record gives the rest (worldInd among it). Two methods
// move the entity: applyMoveAnimate queues one step from the last queued
// position, applyMoveForce puts it on a tile at once.
//
// draw_x = x;
// draw_y = y;
// movePath = [];
// movePathSize = 0;
// isMoving = false;
// path = false;
// face = "S";
// action = "Stand";
// override_visible = true;
// applyMoveAnimate = function(dx, dy, check) {
//     var lastX = movePathSize > 0 ? movePath[movePathSize * 2 - 2] : x;
//     var lastY = movePathSize > 0 ? movePath[movePathSize * 2 - 1] : y;
//     var nx = lastX + dx * 32, ny = lastY + dy * 32;
//     if (check && (draw_x != lastX || draw_y != lastY)) return false;
//     if (check && place_meeting(nx, ny, objEntity)) return false;
//     if (movePathSize >= MAX_QUEUED_STEPS) { movePath = []; movePathSize = 0; }
//     array_push(movePath, nx, ny);
//     movePathSize++;
//     isMoving = true;
//     return true;
// }
// applyMoveForce = function(tx, ty) {
//     var px = (tx + 0.5) * 32, py = (ty + 0.5) * 32;
//     movePath = [px, py];
//     movePathSize = 1;
//     x = px; y = py;
//     draw_x = x; draw_y = y;
//     isMoving = false;
// }
//
// The queue holds each step as two numbers, x then y in room pixels, so
// that a step allocates nothing of its own. A step past the queue's
// cap replaces the queue, so the entity heads straight for the newest
// position. The collision test of the checked form looks for another
// entity on the step's point until the world's collision objects exist.
#include "foundation/World.h"
#include "script/Compiled_Api.h"
#include "script/Script_Static.h"

namespace {
CompiledBuiltin b_newArray{"@@NewDVLArray@@"};
CompiledBuiltin b_array_push{"array_push"};
CompiledBuiltin b_place_meeting{"place_meeting"};
CompiledVariable v_x{"x"};
CompiledVariable v_y{"y"};
CompiledVariable v_draw_x{"draw_x"};
CompiledVariable v_draw_y{"draw_y"};
CompiledVariable v_movePath{"movePath"};
CompiledVariable v_movePathSize{"movePathSize"};
CompiledVariable v_isMoving{"isMoving"};
CompiledVariable v_path{"path"};
CompiledVariable v_face{"face"};
CompiledVariable v_action{"action"};
CompiledVariable v_override_visible{"override_visible"};
CompiledVariable v_applyMoveAnimate{"applyMoveAnimate"};
CompiledVariable v_applyMoveForce{"applyMoveForce"};

constinit CompiledString s_S{"S"};
constinit CompiledString s_Stand{"Stand"};

void Bind(VXObjectBase* self, const CompiledVariable& name, CompiledFunction function)
{
    ScriptVar method;
    Method_Create(&method.Value(), function, self);
    Compiled_SetMember(self, name, method);
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_applyMoveAnimate_dvl_Object_objEntity_Create_0)
{
    CompiledFrame frame(dvl_Script_applyMoveAnimate_dvl_Object_objEntity_Create_0_entry, self, result, argc, args);
    const ScriptVar dx(frame.Arg(0));
    const ScriptVar dy(frame.Arg(1));
    const bool check = ScriptVar(frame.Arg(2)).Bool();
    frame.Line(17);
    const ScriptVar size = Compiled_GetMember(self, v_movePathSize);
    ScriptVar lastX, lastY;
    if (size > ScriptVar(0.0)) {
        const ScriptVar path = Compiled_GetMember(self, v_movePath);
        const int32_t end = size.Int() * 2;
        lastX = path[end - 2];
        lastY = path[end - 1];
    } else {
        lastX = Compiled_GetMember(self, v_x);
        lastY = Compiled_GetMember(self, v_y);
    }
    frame.Line(19);
    const ScriptVar nx = lastX + dx * ScriptVar(kTile);
    const ScriptVar ny = lastY + dy * ScriptVar(kTile);
    frame.Line(20);
    if (check && (Compiled_GetMember(self, v_draw_x) != lastX || Compiled_GetMember(self, v_draw_y) != lastY))
        return frame.Return(ScriptVar(false));
    frame.Line(21);
    if (check && Compiled_CallBuiltin(b_place_meeting, self, other, nx, ny, ScriptVar(kObjEntity)).Bool())
        return frame.Return(ScriptVar(false));
    frame.Line(22);
    if (size >= ScriptVar(kMaxQueuedSteps)) {
        Compiled_SetMember(self, v_movePath, Compiled_CallBuiltin(b_newArray, self, other));
        Compiled_SetMember(self, v_movePathSize, ScriptVar(0.0));
    }
    frame.Line(23);
    Compiled_CallBuiltin(b_array_push, self, other, Compiled_GetMember(self, v_movePath), nx, ny);
    frame.Line(24);
    Compiled_SetMember(self, v_movePathSize, Compiled_GetMember(self, v_movePathSize) + ScriptVar(1.0));
    frame.Line(25);
    Compiled_SetMember(self, v_isMoving, ScriptVar(true));
    frame.Line(26);
    return frame.Return(ScriptVar(true));
}

COMPILED_FUNCTION(dvl_Script_applyMoveForce_dvl_Object_objEntity_Create_0)
{
    CompiledFrame frame(dvl_Script_applyMoveForce_dvl_Object_objEntity_Create_0_entry, self, result, argc, args);
    const ScriptVar half(0.5), tile(kTile);
    frame.Line(29);
    const ScriptVar px = (ScriptVar(frame.Arg(0)) + half) * tile;
    const ScriptVar py = (ScriptVar(frame.Arg(1)) + half) * tile;
    frame.Line(30);
    Compiled_SetMember(self, v_movePath, Compiled_CallBuiltin(b_newArray, self, other, px, py));
    frame.Line(31);
    Compiled_SetMember(self, v_movePathSize, ScriptVar(1.0));
    frame.Line(32);
    Compiled_SetMember(self, v_x, px);
    Compiled_SetMember(self, v_y, py);
    frame.Line(33);
    Compiled_SetMember(self, v_draw_x, Compiled_GetMember(self, v_x));
    Compiled_SetMember(self, v_draw_y, Compiled_GetMember(self, v_y));
    frame.Line(34);
    Compiled_SetMember(self, v_isMoving, ScriptVar(false));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objEntity_Create_0)
{
    CompiledFrame frame(dvl_Object_objEntity_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_draw_x, Compiled_GetMember(self, v_x));
    frame.Line(2);
    Compiled_SetMember(self, v_draw_y, Compiled_GetMember(self, v_y));
    frame.Line(3);
    Compiled_SetMember(self, v_movePath, Compiled_CallBuiltin(b_newArray, self, other));
    frame.Line(4);
    Compiled_SetMember(self, v_movePathSize, ScriptVar(0.0));
    frame.Line(5);
    Compiled_SetMember(self, v_isMoving, ScriptVar(false));
    frame.Line(6);
    Compiled_SetMember(self, v_path, ScriptVar(false));
    frame.Line(7);
    Compiled_SetMember(self, v_face, s_S);
    frame.Line(8);
    Compiled_SetMember(self, v_action, s_Stand);
    frame.Line(9);
    Compiled_SetMember(self, v_override_visible, ScriptVar(true));
    frame.Line(10);
    Bind(self, v_applyMoveAnimate, dvl_Script_applyMoveAnimate_dvl_Object_objEntity_Create_0);
    frame.Line(28);
    Bind(self, v_applyMoveForce, dvl_Script_applyMoveForce_dvl_Object_objEntity_Create_0);
    return frame.Return();
}
