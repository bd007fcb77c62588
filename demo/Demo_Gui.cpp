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

ScriptVar GuiR(double d) { return ScriptVar(d); }

// The badge: a gold ring around a blue disc on a clear ground.
void DrawBadge(VXObjectBase* self, VXObjectBase* other)
{
    g_badge = Compiled_CallBuiltin(b_surface_create, self, other, GuiR(kBadgeSize), GuiR(kBadgeSize)).Real();
    if (g_badge < 0) return;
    if (Compiled_CallBuiltin(b_surface_set_target, self, other, GuiR(g_badge)).Real() != 1) return;
    Compiled_CallBuiltin(b_draw_clear_alpha, self, other, GuiR(0), GuiR(0));
    Compiled_CallBuiltin(b_draw_circle_colour, self, other, GuiR(32), GuiR(32), GuiR(30), GuiR(double(0x30D0FF)),
                         GuiR(double(0x1080C0)), GuiR(0));
    Compiled_CallBuiltin(b_draw_circle_colour, self, other, GuiR(32), GuiR(32), GuiR(20), GuiR(double(0xFFC040)),
                         GuiR(double(0x803010)), GuiR(0));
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
    Compiled_CallBuiltin(b_draw_healthbar, self, other, GuiR(16), GuiR(top + 8), GuiR(216), GuiR(top + 24), GuiR(amount),
                         GuiR(double(0x202020)), GuiR(double(0x2020E0)), GuiR(double(0x20E020)), GuiR(0), GuiR(1), GuiR(1));
    frame.Line(2);
    // Outlined and filled shapes.
    Compiled_CallBuiltin(b_draw_set_colour, self, other, GuiR(double(0xF0F0F0)));
    Compiled_CallBuiltin(b_draw_rectangle, self, other, GuiR(16), GuiR(top + 36), GuiR(64), GuiR(top + 76), GuiR(1));
    Compiled_CallBuiltin(b_draw_set_colour, self, other, GuiR(double(0x40C0F0)));
    Compiled_CallBuiltin(b_draw_rectangle, self, other, GuiR(72), GuiR(top + 36), GuiR(120), GuiR(top + 76), GuiR(0));
    Compiled_CallBuiltin(b_draw_set_colour, self, other, GuiR(double(0xF0A040)));
    Compiled_CallBuiltin(b_draw_circle, self, other, GuiR(148), GuiR(top + 56), GuiR(20), GuiR(0));
    Compiled_CallBuiltin(b_draw_circle, self, other, GuiR(196), GuiR(top + 56), GuiR(20), GuiR(1));
    Compiled_CallBuiltin(b_draw_set_colour, self, other, GuiR(double(0x80F080)));
    Compiled_CallBuiltin(b_draw_triangle, self, other, GuiR(224), GuiR(top + 76), GuiR(264), GuiR(top + 76), GuiR(244),
                         GuiR(top + 36), GuiR(0));
    Compiled_CallBuiltin(b_draw_roundrect, self, other, GuiR(276), GuiR(top + 36), GuiR(340), GuiR(top + 76), GuiR(1));
    Compiled_CallBuiltin(b_draw_ellipse_colour, self, other, GuiR(352), GuiR(top + 36), GuiR(420), GuiR(top + 76),
                         GuiR(double(0xFF80FF)), GuiR(double(0x402040)), GuiR(0));
    Compiled_CallBuiltin(b_draw_set_colour, self, other, GuiR(double(0xFFFFFF)));
    Compiled_CallBuiltin(b_draw_line_width, self, other, GuiR(232), GuiR(top + 8), GuiR(420), GuiR(top + 24), GuiR(3));
    frame.Line(3);
    // A quad textured with the mover's first frame, its corners tinted.
    if (Compiled_CallBuiltin(b_sprite_exists, self, other, GuiR(kMoverSprite)).Real() != 0) {
        ScriptVar texture = Compiled_CallBuiltin(b_sprite_get_texture, self, other, GuiR(kMoverSprite), GuiR(0));
        Compiled_CallBuiltin(b_draw_primitive_begin_texture, self, other, GuiR(kPrimitiveTriangleStrip), texture);
        const double corners[4][5] = {{436, top + 12, 0, 0, double(0xFFFFFF)},
                                      {500, top + 12, 1, 0, double(0x80FFFF)},
                                      {436, top + 76, 0, 1, double(0xFF80FF)},
                                      {500, top + 76, 1, 1, double(0xFFFF80)}};
        for (const auto& c : corners)
            Compiled_CallBuiltin(b_draw_vertex_texture_colour, self, other, GuiR(c[0]), GuiR(c[1]), GuiR(c[2]), GuiR(c[3]),
                                 GuiR(c[4]), GuiR(1));
        Compiled_CallBuiltin(b_draw_primitive_end, self, other);
    }
    frame.Line(4);
    // The badge, drawn into its surface once and shown turning.
    if (g_badge < 0 || Compiled_CallBuiltin(b_surface_exists, self, other, GuiR(g_badge)).Real() == 0)
        DrawBadge(self, other);
    if (g_badge >= 0)
        Compiled_CallBuiltin(b_draw_surface_ext, self, other, GuiR(g_badge), GuiR(548), GuiR(top + 44), GuiR(1), GuiR(1),
                             GuiR(std::fmod(t * 45.0, 360.0)), GuiR(double(0xFFFFFF)), GuiR(1));
    frame.Line(5);
    ScriptVar status, at(top);
    RValue* statusArgs[1] = {Compiled_ArgPointer(at)};
    dvl_Demo_DrawStatus(self, other, status.Value(), 1, statusArgs);
    return frame.Return();
}
