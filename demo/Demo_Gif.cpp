// F9 records two seconds of the application surface into "demo.gif" in the
// save area: a frame every sixth step (ten a second, each shown for ten
// hundredths), taken in the Post-Draw event once the surface holds the whole
// frame. The recording goes on across room changes and is saved after its
// twentieth frame. Frames use the fixed palette: a whole frame through the
// quantizer would hold up the game while it records.
#include "Demo_Handles.h"
#include "script/Compiled_Api.h"

using namespace demo_handles;

namespace {

constexpr int kFrames = 20;
constexpr int kStepsPerFrame = 6;
constexpr double kDelay = 10;  // hundredths of a second

// -1 while nothing records.
double g_gif = -1;
int g_frames = 0;
int g_draws = 0;

ScriptVar R(double d) { return ScriptVar(d); }

}  // namespace

COMPILED_FUNCTION(dvl_Object_obj_director_KeyPress_120)
{
    CompiledFrame frame(dvl_Object_obj_director_KeyPress_120_entry, self, result, argc, args);
    frame.Line(1);
    // A runner without the GIF builtins (an older game header) records nothing.
    if (g_gif >= 0 || b_gif_open.Id() < 0) return frame.Return();
    ScriptVar surface = Compiled_GetGlobal(v_application_surface);
    if (Compiled_CallBuiltin(b_surface_exists, self, other, surface).Real() == 0) return frame.Return();
    frame.Line(2);
    g_gif = Compiled_CallBuiltin(b_gif_open, self, other, Compiled_CallBuiltin(b_surface_get_width, self, other, surface),
                                 Compiled_CallBuiltin(b_surface_get_height, self, other, surface))
                .Real();
    g_frames = 0;
    g_draws = 0;
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_director_Draw_77)
{
    CompiledFrame frame(dvl_Object_obj_director_Draw_77_entry, self, result, argc, args);
    frame.Line(1);
    if (g_gif < 0 || g_draws++ % kStepsPerFrame != 0) return frame.Return();
    frame.Line(2);
    Compiled_CallBuiltin(b_gif_add_surface, self, other, R(g_gif), Compiled_GetGlobal(v_application_surface),
                         R(kDelay), R(0), R(0), R(0));
    if (++g_frames < kFrames) return frame.Return();
    frame.Line(3);
    Compiled_CallBuiltin(b_gif_save, self, other, R(g_gif), ScriptVar("demo.gif"));
    Compiled_CallBuiltin(b_show_debug_message, self, other, ScriptVar("recorded demo.gif in the save area"));
    g_gif = -1;
    return frame.Return();
}
