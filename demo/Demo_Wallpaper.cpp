// The demo's live-wallpaper settings: a band of stars at the top of the GUI
// layer, between the director's panel and the badge, drifting right. The band's colour and the
// stars' speed are settings the wallpaper host may change (section "look":
// "background" and "speed"); in a window the same values apply and nothing
// is sent.
//
//     Create:
//         wp_x = 0;
//         wp_speed = 2;
//         wp_colour = $3A2A1E;
//         wallpaper_set_config([
//             { type: "section", name: "look", children: [
//                 { type: "colour", name: "background", value: $3A2A1E },
//                 { type: "range", name: "speed", value: 2, min: 0, max: 16 } ] } ]);
//     Other 79 (the settings changed):
//         var look = wallpaper_config.look;
//         wp_colour = look.background;
//         wp_speed = look.speed;
//     Step:
//         wp_x = (wp_x + wp_speed) mod 256;
//     Draw GUI:
//         draw_set_colour(wp_colour);
//         draw_rectangle(820, 0, 1075, 19, false);
//         draw_set_colour(c_white);
//         for (var i = 0; i < 8; i++) {
//             var sx = 820 + (wp_x + i * 32) mod 256;
//             var sy = 4 + (i mod 3) * 4;
//             draw_rectangle(sx, sy, sx + 3, sy + 3, false);
//         }
#include <cmath>

#include "Demo_Handles.h"
#include "script/Compiled_Api.h"

using namespace demo_handles;

namespace {

constexpr double kBandColour = 0x3A2A1E;
constexpr double kWallpaperWhite = 0xFFFFFF;
// The band: 256 pixels from x 820, 20 high.
constexpr double kLeft = 820;
constexpr double kWidth = 256;
constexpr int kStars = 8;

ScriptVar WallpaperR(double d) { return ScriptVar(d); }

ScriptVar Property(const char* type, const char* name, double value)
{
    ScriptVar item = Compiled_NewStruct();
    Compiled_SetMember(item, v_type, ScriptVar(type));
    Compiled_SetMember(item, v_name, ScriptVar(name));
    Compiled_SetMember(item, v_value, WallpaperR(value));
    return item;
}

}  // namespace

COMPILED_FUNCTION(dvl_Object_obj_wallpaper_Create_0)
{
    CompiledFrame frame(dvl_Object_obj_wallpaper_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_wp_x, WallpaperR(0));
    frame.Line(2);
    Compiled_SetMember(self, v_wp_speed, WallpaperR(2));
    frame.Line(3);
    Compiled_SetMember(self, v_wp_colour, WallpaperR(kBandColour));
    frame.Line(4);
    ScriptVar speed = Property("range", "speed", 2);
    Compiled_SetMember(speed, v_min, WallpaperR(0));
    Compiled_SetMember(speed, v_max, WallpaperR(16));
    ScriptVar children = ScriptVar::NewArray();
    children[0] = Property("colour", "background", kBandColour);
    children[1] = speed;
    ScriptVar look = Compiled_NewStruct();
    Compiled_SetMember(look, v_type, ScriptVar("section"));
    Compiled_SetMember(look, v_name, ScriptVar("look"));
    Compiled_SetMember(look, v_children, children);
    ScriptVar definition = ScriptVar::NewArray();
    definition[0] = look;
    Compiled_CallBuiltin(b_wallpaper_set_config, self, other, definition);
    return result;
}

COMPILED_FUNCTION(dvl_Object_obj_wallpaper_Other_79)
{
    CompiledFrame frame(dvl_Object_obj_wallpaper_Other_79_entry, self, result, argc, args);
    frame.Line(1);
    ScriptVar look = Compiled_GetMember(Compiled_GetGlobal(v_wallpaper_config), v_look);
    frame.Line(2);
    Compiled_SetMember(self, v_wp_colour, Compiled_GetMember(look, v_background));
    frame.Line(3);
    Compiled_SetMember(self, v_wp_speed, Compiled_GetMember(look, v_speed));
    return result;
}

COMPILED_FUNCTION(dvl_Object_obj_wallpaper_Step_0)
{
    CompiledFrame frame(dvl_Object_obj_wallpaper_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_wp_x,
                       (Compiled_GetMember(self, v_wp_x) + Compiled_GetMember(self, v_wp_speed)) % WallpaperR(kWidth));
    return result;
}

COMPILED_FUNCTION(dvl_Object_obj_wallpaper_DrawGUI_64)
{
    CompiledFrame frame(dvl_Object_obj_wallpaper_DrawGUI_64_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_draw_set_colour, self, other, Compiled_GetMember(self, v_wp_colour));
    frame.Line(2);
    Compiled_CallBuiltin(b_draw_rectangle, self, other, WallpaperR(kLeft), WallpaperR(0), WallpaperR(kLeft + kWidth - 1), WallpaperR(19), WallpaperR(0));
    frame.Line(3);
    Compiled_CallBuiltin(b_draw_set_colour, self, other, WallpaperR(kWallpaperWhite));
    frame.Line(4);
    const double x = Compiled_GetMember(self, v_wp_x).Real();
    for (int i = 0; i < kStars; ++i) {
        frame.Line(5);
        const double sx = kLeft + std::fmod(x + i * 32.0, kWidth);
        frame.Line(6);
        const double sy = 4 + (i % 3) * 4;
        frame.Line(7);
        Compiled_CallBuiltin(b_draw_rectangle, self, other, WallpaperR(sx), WallpaperR(sy), WallpaperR(sx + 3), WallpaperR(sy + 3), WallpaperR(0));
    }
    return result;
}
