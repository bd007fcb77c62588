// The director's GUI layer, along the bottom of the window: a health bar
// that drains and refills, outlined and filled shapes, a quad textured with
// the mover's first frame, and a badge drawn once into a surface and then
// shown every frame, turned, with draw_surface_ext; above them the status
// line (Demo_Text.cpp). The surface is made
// again only when it is lost (a display reset frees every surface).
#include <cmath>

#include "Demo_Handles.h"
#include "script/Compiled_Api.h"

using namespace demo_handles;

namespace {

constexpr double kMoverSprite = 0;
constexpr double kBadgeSize = 64;
constexpr double kPrimitiveTriangleStrip = 5;

// -1 until the badge is made; a surface id afterwards.
double g_badge = -1;

ScriptVar R(double d) { return ScriptVar(d); }

// The badge: a gold ring around a blue disc on a clear ground.
void DrawBadge(VXObjectBase* self, VXObjectBase* other)
{
    g_badge = Compiled_CallBuiltin(b_surface_create, self, other, R(kBadgeSize), R(kBadgeSize)).Real();
    if (g_badge < 0) return;
    if (Compiled_CallBuiltin(b_surface_set_target, self, other, R(g_badge)).Real() != 1) return;
    Compiled_CallBuiltin(b_draw_clear_alpha, self, other, R(0), R(0));
    Compiled_CallBuiltin(b_draw_circle_colour, self, other, R(32), R(32), R(30), R(double(0x30D0FF)),
                         R(double(0x1080C0)), R(0));
    Compiled_CallBuiltin(b_draw_circle_colour, self, other, R(32), R(32), R(20), R(double(0xFFC040)),
                         R(double(0x803010)), R(0));
    Compiled_CallBuiltin(b_surface_reset_target, self, other);
}

}  // namespace

// The frame rate and the status line (Demo_Text.cpp), above `top`.
RValue& dvl_Demo_DrawStatus(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

COMPILED_FUNCTION(dvl_Object_obj_director_DrawGUI_64)
{
    CompiledFrame frame(dvl_Object_obj_director_DrawGUI_64_entry, self, result, argc, args);
    frame.Line(1);
    const double bottom = Compiled_CallBuiltin(b_display_get_gui_height, self, other).Real();
    const double top = bottom - 88;
    // Seconds of the room by its steps, so that a frame shows the same bar
    // however long it took.
    const double speed = Compiled_GetGlobal(v_room_speed).Real();
    const double t = speed > 0 ? Compiled_GetMember(self, v_ticks).Real() / speed : 0.0;
    // The health bar: drains over four seconds, then refills; red to green
    // through their merge, on a dark back with a border.
    const double amount = 100.0 * std::fabs(std::fmod(t / 4.0, 2.0) - 1.0);
    Compiled_CallBuiltin(b_draw_healthbar, self, other, R(16), R(top + 8), R(216), R(top + 24), R(amount),
                         R(double(0x202020)), R(double(0x2020E0)), R(double(0x20E020)), R(0), R(1), R(1));
    frame.Line(2);
    // Outlined and filled shapes.
    Compiled_CallBuiltin(b_draw_set_colour, self, other, R(double(0xF0F0F0)));
    Compiled_CallBuiltin(b_draw_rectangle, self, other, R(16), R(top + 36), R(64), R(top + 76), R(1));
    Compiled_CallBuiltin(b_draw_set_colour, self, other, R(double(0x40C0F0)));
    Compiled_CallBuiltin(b_draw_rectangle, self, other, R(72), R(top + 36), R(120), R(top + 76), R(0));
    Compiled_CallBuiltin(b_draw_set_colour, self, other, R(double(0xF0A040)));
    Compiled_CallBuiltin(b_draw_circle, self, other, R(148), R(top + 56), R(20), R(0));
    Compiled_CallBuiltin(b_draw_circle, self, other, R(196), R(top + 56), R(20), R(1));
    Compiled_CallBuiltin(b_draw_set_colour, self, other, R(double(0x80F080)));
    Compiled_CallBuiltin(b_draw_triangle, self, other, R(224), R(top + 76), R(264), R(top + 76), R(244),
                         R(top + 36), R(0));
    Compiled_CallBuiltin(b_draw_roundrect, self, other, R(276), R(top + 36), R(340), R(top + 76), R(1));
    Compiled_CallBuiltin(b_draw_ellipse_colour, self, other, R(352), R(top + 36), R(420), R(top + 76),
                         R(double(0xFF80FF)), R(double(0x402040)), R(0));
    Compiled_CallBuiltin(b_draw_set_colour, self, other, R(double(0xFFFFFF)));
    Compiled_CallBuiltin(b_draw_line_width, self, other, R(232), R(top + 8), R(420), R(top + 24), R(3));
    frame.Line(3);
    // A quad textured with the mover's first frame, its corners tinted.
    if (Compiled_CallBuiltin(b_sprite_exists, self, other, R(kMoverSprite)).Real() != 0) {
        ScriptVar texture = Compiled_CallBuiltin(b_sprite_get_texture, self, other, R(kMoverSprite), R(0));
        Compiled_CallBuiltin(b_draw_primitive_begin_texture, self, other, R(kPrimitiveTriangleStrip), texture);
        const double corners[4][5] = {{436, top + 12, 0, 0, double(0xFFFFFF)},
                                      {500, top + 12, 1, 0, double(0x80FFFF)},
                                      {436, top + 76, 0, 1, double(0xFF80FF)},
                                      {500, top + 76, 1, 1, double(0xFFFF80)}};
        for (const auto& c : corners)
            Compiled_CallBuiltin(b_draw_vertex_texture_colour, self, other, R(c[0]), R(c[1]), R(c[2]), R(c[3]),
                                 R(c[4]), R(1));
        Compiled_CallBuiltin(b_draw_primitive_end, self, other);
    }
    frame.Line(4);
    // The badge, drawn into its surface once and shown turning.
    if (g_badge < 0 || Compiled_CallBuiltin(b_surface_exists, self, other, R(g_badge)).Real() == 0)
        DrawBadge(self, other);
    if (g_badge >= 0)
        Compiled_CallBuiltin(b_draw_surface_ext, self, other, R(g_badge), R(548), R(top + 44), R(1), R(1),
                             R(std::fmod(t * 45.0, 360.0)), R(double(0xFFFFFF)), R(1));
    frame.Line(5);
    ScriptVar status, at(top);
    RValue* statusArgs[1] = {Compiled_ArgPointer(at)};
    dvl_Demo_DrawStatus(self, other, status.Value(), 1, statusArgs);
    return frame.Return();
}
