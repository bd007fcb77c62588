// objProjectile, Step: re-aims at its target (a tile's centre, an entity's
// drawn position, or where the target stood when it was announced), flies
// at spd pixels a step scaled by the frame time, faces its way, and ends
// once it was closer than spd to the aim point before this step's move.
// With nothing ever to aim at it ends at once.
//
// depth = -y - 9999;
// if (is_struct(target)) { tarX = target.x + 16; tarY = target.y + 16; }
// else if (instance_exists(target)) { tarX = target.draw_x; tarY = target.draw_y; }
// else if (targetPos != undefined) { tarX = targetPos.x; tarY = targetPos.y; }
// if (tarX == undefined) { instance_destroy(); exit; }
// var dt = global.room_speed * (delta_time / 1000000);
// move_towards_point(tarX, tarY, spd * dt);
// image_angle = direction;
// if (point_distance(x, y, tarX, tarY) < spd) instance_destroy();
//
// A speed that is no number above 0 would never arrive and never end: such
// a projectile ends in its first step (its burst shown), as does one whose
// aim point is no pair of numbers.
#include "foundation/World.h"
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objProjectile_Step_0)
{
    CompiledFrame frame(dvl_Object_objProjectile_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_depth, ScriptVar(0.0) - Compiled_GetMember(self, v_y) - ScriptVar(9999.0));
    frame.Line(2);
    const ScriptVar target = Compiled_GetMember(self, v_target);
    // The aim point as set here (a member just written reads back as
    // written), else as an earlier step left it.
    ScriptVar tarX, tarY;
    bool aimed = true;
    if (Compiled_CallBuiltin(b_is_struct, self, other, target).Bool()) {
        const ScriptVar half(kTile / 2);
        tarX = Compiled_GetMember(target, v_x) + half;
        tarY = Compiled_GetMember(target, v_y) + half;
    } else if (Compiled_CallBuiltin(b_instance_exists, self, other, target).Bool()) {
        frame.Line(3);
        tarX = Compiled_GetMember(target, v_draw_x);
        tarY = Compiled_GetMember(target, v_draw_y);
    } else {
        frame.Line(4);
        const ScriptVar pos = Compiled_GetMember(self, v_targetPos);
        aimed = Compiled_CallBuiltin(b_is_struct, self, other, pos).Bool();
        if (aimed) {
            tarX = Compiled_GetMember(pos, v_x);
            tarY = Compiled_GetMember(pos, v_y);
        }
    }
    if (aimed) {
        Compiled_SetMember(self, v_tarX, tarX);
        Compiled_SetMember(self, v_tarY, tarY);
    } else {
        tarX = Compiled_GetMember(self, v_tarX);
        tarY = Compiled_GetMember(self, v_tarY);
    }
    frame.Line(5);
    const ScriptVar spd = Compiled_GetMember(self, v_spd);
    if (!World_IsNumber(tarX) || !World_IsNumber(tarY) || !World_IsNumber(spd) || !(spd.Real() > 0)) {
        Compiled_CallBuiltin(b_instance_destroy, self, other);
        return frame.Return();
    }
    frame.Line(6);
    const ScriptVar dt = Compiled_GetGlobal(v_room_speed) * (Compiled_GetGlobal(v_delta_time) / ScriptVar(1000000.0));
    frame.Line(7);
    Compiled_CallBuiltin(b_move_towards_point, self, other, tarX, tarY, spd * dt);
    frame.Line(8);
    Compiled_SetMember(self, v_image_angle, Compiled_GetMember(self, v_direction));
    frame.Line(9);
    if (Compiled_CallBuiltin(b_point_distance, self, other, Compiled_GetMember(self, v_x), Compiled_GetMember(self, v_y),
                             tarX, tarY) < spd)
        Compiled_CallBuiltin(b_instance_destroy, self, other);
    return frame.Return();
}
