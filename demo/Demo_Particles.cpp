// The demo's scripted particles: a snowfall of star-shaped particles over
// the middle room, streamed from an emitter along its top edge on the
// "Front" layer, and an orange explosion where a mover is tapped (and once
// at a fixed place in the middle room, half a second in).
//
//     // the director, entering room_middle:
//     snow_system = part_system_create_layer("Front");
//     snow_type = part_type_create();
//     part_type_shape(snow_type, pt_shape_star);
//     part_type_size(snow_type, 0.15, 0.3, 0, 0);
//     part_type_speed(snow_type, 1, 2, 0, 0);
//     part_type_direction(snow_type, 255, 285, 0, 0);
//     part_type_gravity(snow_type, 0.02, 270);
//     part_type_life(snow_type, 240, 300);
//     part_type_colour3(snow_type, c_white, $FFE0C0, $FFC080);
//     part_type_alpha3(snow_type, 1, 0.9, 0.4);
//     snow_emitter = part_emitter_create(snow_system);
//     part_emitter_region(snow_system, snow_emitter, 0, room_width, 0, 0, ps_shape_line, ps_distr_linear);
//     part_emitter_stream(snow_system, snow_emitter, snow_type, 2);
//
//     // the director's step, in room_middle:
//     if (ticks == 30) effect_create_above(ef_explosion, 480, 440, 1, c_orange);
//
//     // a mover's tap event:
//     effect_create_above(ef_explosion, x, y, 1, c_orange);
#include "Demo_Handles.h"
#include "script/Compiled_Api.h"

using namespace demo_handles;

namespace {

// pt_shape_star, ps_shape_line, ps_distr_linear, ef_explosion.
constexpr double kShapeStar = 4, kRegionLine = 3, kLinear = 0, kExplosion = 0;
// c_white, c_orange and two light blues (blue-green-red words).
constexpr double kWhite = double(0xFFFFFF), kOrange = double(0x40A0FF);
constexpr double kIce = double(0xFFE0C0), kBlue = double(0xFFC080);

void Explode(VXObjectBase* self, VXObjectBase* other, const ScriptVar& x, const ScriptVar& y)
{
    Compiled_CallBuiltin(b_effect_create_above, self, other, ScriptVar(kExplosion), x, y, ScriptVar(1.0),
                         ScriptVar(kOrange));
}

}  // namespace

void Demo_StartSnowfall(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar zero(0.0);
    ScriptVar system = Compiled_CallBuiltin(b_part_system_create_layer, self, other, ScriptVar("Front"));
    ScriptVar type = Compiled_CallBuiltin(b_part_type_create, self, other);
    Compiled_CallBuiltin(b_part_type_shape, self, other, type, ScriptVar(kShapeStar));
    Compiled_CallBuiltin(b_part_type_size, self, other, type, ScriptVar(0.15), ScriptVar(0.3), zero, zero);
    Compiled_CallBuiltin(b_part_type_speed, self, other, type, ScriptVar(1.0), ScriptVar(2.0), zero, zero);
    Compiled_CallBuiltin(b_part_type_direction, self, other, type, ScriptVar(255.0), ScriptVar(285.0), zero, zero);
    Compiled_CallBuiltin(b_part_type_gravity, self, other, type, ScriptVar(0.02), ScriptVar(270.0));
    Compiled_CallBuiltin(b_part_type_life, self, other, type, ScriptVar(240.0), ScriptVar(300.0));
    Compiled_CallBuiltin(b_part_type_colour3, self, other, type, ScriptVar(kWhite), ScriptVar(kIce), ScriptVar(kBlue));
    Compiled_CallBuiltin(b_part_type_alpha3, self, other, type, ScriptVar(1.0), ScriptVar(0.9), ScriptVar(0.4));
    ScriptVar emitter = Compiled_CallBuiltin(b_part_emitter_create, self, other, system);
    Compiled_CallBuiltin(b_part_emitter_region, self, other, system, emitter, zero, Compiled_GetGlobal(v_room_width),
                         zero, zero, ScriptVar(kRegionLine), ScriptVar(kLinear));
    Compiled_CallBuiltin(b_part_emitter_stream, self, other, system, emitter, type, ScriptVar(2.0));
}

void Demo_MiddleRoomStep(VXObjectBase* self, VXObjectBase* other, const ScriptVar& ticks)
{
    if (ticks == ScriptVar(30.0)) Explode(self, other, ScriptVar(480.0), ScriptVar(440.0));
}

void Demo_TapExplosion(VXObjectBase* self, VXObjectBase* other)
{
    Explode(self, other, Compiled_GetMember(self, v_x), Compiled_GetMember(self, v_y));
}
