// The demo's star: a five-pointed star built once into a vertex buffer and
// frozen, then drawn every frame through the tint shader (shader 6, after the
// text library's six) at the
// instance's place, its tint pulsing along the curve asset ac_pulse (curve 1)
// once every half turn. A frame time source turns it by two
// degrees a step; at its first turn it asks, with call_later, to be tinted
// green 30 frames later.
//
//     Create:
//         ... build and freeze star_buffer ...
//         star_angle = 0;
//         star_tint = 1;
//         star_turn = function() {
//             if (star_angle == 0) call_later(30, time_source_units_frames, star_retint);
//             star_angle += 2;
//         }
//         star_retint = function() { star_tint = 0.25; }
//         time_source_start(time_source_create(time_source_global, 1, time_source_units_frames,
//                                              star_turn, [], -1));
//     Draw:
//         var pulse = animcurve_channel_evaluate(animcurve_get_channel(1, 0), (star_angle mod 180) / 180);
//         shader_set(sh_tint);
//         shader_set_uniform_f(shader_get_uniform(sh_tint, "u_tint"), pulse * star_tint, 0.6 + 0.4 * pulse,
//                              star_tint, 1);
//         matrix_set(matrix_world, matrix_build(x, y, 0, 0, 0, star_angle, 1, 1, 1));
//         vertex_submit(star_buffer, pr_trianglelist, -1);
//         matrix_set(matrix_world, matrix_build_identity());
//         shader_reset();
#include <cmath>

#include "Demo_Handles.h"
#include "script/Compiled_Api.h"

using namespace demo_handles;

namespace {

// time_source_global and time_source_units_frames.
constexpr double kTimeSourceGlobal = 0;
constexpr double kUnitsFrames = 1;

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// The star's two functions, bound to it by its Create event.
RValue& dvl_Object_obj_star_Create_0_star_turn(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**);
RValue& dvl_Object_obj_star_Create_0_star_retint(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**);

COMPILED_FUNCTION(dvl_Object_obj_star_Create_0)
{
    CompiledFrame frame(dvl_Object_obj_star_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_vertex_format_begin, self, other);
    Compiled_CallBuiltin(b_vertex_format_add_position, self, other);
    Compiled_CallBuiltin(b_vertex_format_add_colour, self, other);
    ScriptVar format = Compiled_CallBuiltin(b_vertex_format_end, self, other);
    frame.Line(2);
    ScriptVar buffer = Compiled_CallBuiltin(b_vertex_create_buffer, self, other);
    Compiled_CallBuiltin(b_vertex_begin, self, other, buffer, format);
    // Ten triangles from the centre: the points (radius 90) white-gold, the
    // dents (radius 38) orange.
    for (int i = 0; i < 10; ++i) {
        const double a0 = kPi * i / 5.0 - kPi / 2.0, a1 = kPi * (i + 1) / 5.0 - kPi / 2.0;
        const double r0 = i % 2 == 0 ? 90.0 : 38.0, r1 = i % 2 == 0 ? 38.0 : 90.0;
        const double c0 = i % 2 == 0 ? double(0x80F0FF) : double(0x2080FF);
        const double c1 = i % 2 == 0 ? double(0x2080FF) : double(0x80F0FF);
        Compiled_CallBuiltin(b_vertex_position, self, other, buffer, ScriptVar(0.0), ScriptVar(0.0));
        Compiled_CallBuiltin(b_vertex_colour, self, other, buffer, ScriptVar(double(0xFFFFFF)), ScriptVar(1.0));
        Compiled_CallBuiltin(b_vertex_position, self, other, buffer, ScriptVar(r0 * std::cos(a0)),
                             ScriptVar(r0 * std::sin(a0)));
        Compiled_CallBuiltin(b_vertex_colour, self, other, buffer, ScriptVar(c0), ScriptVar(1.0));
        Compiled_CallBuiltin(b_vertex_position, self, other, buffer, ScriptVar(r1 * std::cos(a1)),
                             ScriptVar(r1 * std::sin(a1)));
        Compiled_CallBuiltin(b_vertex_colour, self, other, buffer, ScriptVar(c1), ScriptVar(1.0));
    }
    Compiled_CallBuiltin(b_vertex_end, self, other, buffer);
    Compiled_CallBuiltin(b_vertex_freeze, self, other, buffer);
    Compiled_SetMember(self, v_star_buffer, buffer);
    frame.Line(3);
    Compiled_SetMember(self, v_star_angle, ScriptVar(0.0));
    frame.Line(4);
    Compiled_SetMember(self, v_star_tint, ScriptVar(1.0));
    frame.Line(5);
    Compiled_BindFunction(self, v_star_turn, dvl_Object_obj_star_Create_0_star_turn);
    frame.Line(9);
    Compiled_BindFunction(self, v_star_retint, dvl_Object_obj_star_Create_0_star_retint);
    frame.Line(10);
    ScriptVar source = Compiled_CallBuiltin(b_time_source_create, self, other, ScriptVar(kTimeSourceGlobal),
                                            ScriptVar(1.0), ScriptVar(kUnitsFrames),
                                            Compiled_GetMember(self, v_star_turn), ScriptVar::NewArray(),
                                            ScriptVar(-1.0));
    Compiled_CallBuiltin(b_time_source_start, self, other, source);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_star_Create_0_star_turn)
{
    CompiledFrame frame(dvl_Object_obj_star_Create_0_star_turn_entry, self, result, argc, args);
    frame.Line(6);
    if (Compiled_GetMember(self, v_star_angle) == ScriptVar(0.0))
        Compiled_CallBuiltin(b_call_later, self, other, ScriptVar(30.0), ScriptVar(kUnitsFrames),
                             Compiled_GetMember(self, v_star_retint));
    frame.Line(7);
    Compiled_SetMember(self, v_star_angle, Compiled_GetMember(self, v_star_angle) + ScriptVar(2.0));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_star_Create_0_star_retint)
{
    CompiledFrame frame(dvl_Object_obj_star_Create_0_star_retint_entry, self, result, argc, args);
    frame.Line(9);
    Compiled_SetMember(self, v_star_tint, ScriptVar(0.25));
    return frame.Return();
}

namespace {
// "sh_tint": the data file's shaders start with the text library's six.
constexpr double kTintShader = 6;
// "ac_pulse": the second curve asset.
constexpr double kPulseCurve = 1;
}  // namespace

COMPILED_FUNCTION(dvl_Object_obj_star_Draw_0)
{
    CompiledFrame frame(dvl_Object_obj_star_Draw_0_entry, self, result, argc, args);
    frame.Line(1);
    ScriptVar angle = Compiled_GetMember(self, v_star_angle);
    ScriptVar channel =
        Compiled_CallBuiltin(b_animcurve_get_channel, self, other, ScriptVar(kPulseCurve), ScriptVar(0.0));
    const double pulse = Compiled_CallBuiltin(b_animcurve_channel_evaluate, self, other, channel,
                                              ScriptVar(std::fmod(angle.Real(), 180.0) / 180.0))
                             .Real();
    frame.Line(2);
    Compiled_CallBuiltin(b_shader_set, self, other, ScriptVar(kTintShader));
    frame.Line(3);
    ScriptVar tint =
        Compiled_CallBuiltin(b_shader_get_uniform, self, other, ScriptVar(kTintShader), ScriptVar("u_tint"));
    const double k = Compiled_GetMember(self, v_star_tint).Real();
    Compiled_CallBuiltin(b_shader_set_uniform_f, self, other, tint, ScriptVar(pulse * k),
                         ScriptVar(0.6 + 0.4 * pulse), ScriptVar(k), ScriptVar(1.0));
    frame.Line(5);
    ScriptVar world = Compiled_CallBuiltin(b_matrix_build, self, other, Compiled_GetMember(self, v_x),
                                           Compiled_GetMember(self, v_y), ScriptVar(0.0), ScriptVar(0.0),
                                           ScriptVar(0.0), angle, ScriptVar(1.0), ScriptVar(1.0), ScriptVar(1.0));
    Compiled_CallBuiltin(b_matrix_set, self, other, ScriptVar(2.0), world);
    Compiled_CallBuiltin(b_vertex_submit, self, other, Compiled_GetMember(self, v_star_buffer), ScriptVar(4.0),
                         ScriptVar(-1.0));
    frame.Line(7);
    Compiled_CallBuiltin(b_matrix_set, self, other, ScriptVar(2.0),
                         Compiled_CallBuiltin(b_matrix_build_identity, self, other));
    Compiled_CallBuiltin(b_shader_reset, self, other);
    return frame.Return();
}
