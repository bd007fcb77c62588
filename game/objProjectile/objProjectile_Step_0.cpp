// objProjectile, Step: flies to its target (a tile's centre, an entity's
// drawn position, or the point it was given) at spd pixels a step at 60
// steps a second (scaled to the game's speed, so that it flies as fast at
// any), facing its way, and ends on arrival. With nothing to fly to it ends
// at once.
//
// var tx, ty;
// if (is_struct(target)) { tx = target.x + 16; ty = target.y + 16; }
// else if (instance_exists(target)) { tx = target.draw_x; ty = target.draw_y; }
// else if (targetPos != undefined) { tx = targetPos.x; ty = targetPos.y; }
// else { instance_destroy(); exit; }
// var step = spd * 60 / game_get_speed(gamespeed_fps);
// var dist = point_distance(x, y, tx, ty);
// image_angle = point_direction(x, y, tx, ty);
// if (dist <= step) { x = tx; y = ty; instance_destroy(); exit; }
// x += lengthdir_x(step, image_angle); y += lengthdir_y(step, image_angle);
#include <cmath>

#include "foundation/World.h"
#include "script/Compiled_Api.h"

namespace {
CompiledBuiltin b_is_struct{"is_struct"};
CompiledBuiltin b_instance_exists{"instance_exists"};
CompiledBuiltin b_instance_destroy{"instance_destroy"};
CompiledBuiltin b_point_direction{"point_direction"};
CompiledBuiltin b_game_get_speed{"game_get_speed"};
CompiledVariable v_target{"target"};
CompiledVariable v_targetPos{"targetPos"};
CompiledVariable v_x{"x"};
CompiledVariable v_y{"y"};
CompiledVariable v_draw_x{"draw_x"};
CompiledVariable v_draw_y{"draw_y"};
CompiledVariable v_spd{"spd"};
CompiledVariable v_image_angle{"image_angle"};

}  // namespace

COMPILED_FUNCTION(dvl_Object_objProjectile_Step_0)
{
    CompiledFrame frame(dvl_Object_objProjectile_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar target = Compiled_GetMember(self, v_target);
    ScriptVar tx, ty;
    if (Compiled_CallBuiltin(b_is_struct, self, other, target).Bool()) {
        tx = Compiled_GetMember(target, v_x) + ScriptVar(kTile / 2);
        ty = Compiled_GetMember(target, v_y) + ScriptVar(kTile / 2);
    } else if (Compiled_CallBuiltin(b_instance_exists, self, other, target).Bool()) {
        tx = Compiled_GetMember(target, v_draw_x);
        ty = Compiled_GetMember(target, v_draw_y);
    } else {
        const ScriptVar pos = Compiled_GetMember(self, v_targetPos);
        if (Compiled_CallBuiltin(b_is_struct, self, other, pos).Bool()) {
            tx = Compiled_GetMember(pos, v_x);
            ty = Compiled_GetMember(pos, v_y);
        }
    }
    frame.Line(5);
    if (!World_IsNumber(tx) || !World_IsNumber(ty)) {
        Compiled_CallBuiltin(b_instance_destroy, self, other);
        return frame.Return();
    }
    frame.Line(6);
    const ScriptVar spd = Compiled_GetMember(self, v_spd);
    const double fps = Compiled_CallBuiltin(b_game_get_speed, self, other, ScriptVar(0.0)).Real();
    const double step = (World_IsNumber(spd) ? spd.Real() : 0) * (fps > 0 ? 60.0 / fps : 1.0);
    const double x = Compiled_GetMember(self, v_x).Real(), y = Compiled_GetMember(self, v_y).Real();
    const double dx = tx.Real() - x, dy = ty.Real() - y;
    const double dist = std::sqrt(dx * dx + dy * dy);
    frame.Line(8);
    Compiled_SetMember(self, v_image_angle,
                       Compiled_CallBuiltin(b_point_direction, self, other, ScriptVar(x), ScriptVar(y), tx, ty));
    frame.Line(9);
    if (dist <= step) {
        Compiled_SetMember(self, v_x, tx);
        Compiled_SetMember(self, v_y, ty);
        Compiled_CallBuiltin(b_instance_destroy, self, other);
        return frame.Return();
    }
    frame.Line(10);
    Compiled_SetMember(self, v_x, ScriptVar(x + dx / dist * step));
    Compiled_SetMember(self, v_y, ScriptVar(y + dy / dist * step));
    return frame.Return();
}
