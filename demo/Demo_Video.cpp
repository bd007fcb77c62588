// The director's video: V opens the clip beside the game (written by the
// data writer: coloured quadrants with a walking bar and a tone), its
// frames are drawn at the top right of the GUI layer while it plays, and
// its start and end are noted in the debug output.
#include "Demo_Handles.h"
#include "script/Compiled_Api.h"

using namespace demo_handles;

namespace {

// The clip is 160 x 120; shown at that size, 16 pixels in from the corner.
constexpr double kClipWidth = 160;
constexpr double kClipHeight = 120;

}  // namespace

COMPILED_FUNCTION(dvl_Object_obj_director_KeyPress_86)
{
    CompiledFrame frame(dvl_Object_obj_director_KeyPress_86_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_video_open, self, other, ScriptVar("clip.mkv"));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_director_DrawGUIEnd_75)
{
    CompiledFrame frame(dvl_Object_obj_director_DrawGUIEnd_75_entry, self, result, argc, args);
    frame.Line(1);
    if (Compiled_CallBuiltin(b_video_get_status, self, other).Real() == 0) return frame.Return();
    frame.Line(2);
    const ScriptVar drawn = Compiled_CallBuiltin(b_video_draw, self, other);
    if (drawn[0].Real() != 0) return frame.Return();
    frame.Line(3);
    const double x = Compiled_CallBuiltin(b_display_get_gui_width, self, other).Real() - kClipWidth - 16;
    Compiled_CallBuiltin(b_draw_surface_stretched, self, other, drawn[1], ScriptVar(x), ScriptVar(16.0),
                         ScriptVar(kClipWidth), ScriptVar(kClipHeight));
    return frame.Return();
}

// The Social event: "video_start" and "video_end".
COMPILED_FUNCTION(dvl_Object_obj_director_Other_70)
{
    CompiledFrame frame(dvl_Object_obj_director_Other_70_entry, self, result, argc, args);
    frame.Line(1);
    if (b_ds_map_find_value.Id() < 0) return frame.Return();
    frame.Line(2);
    Compiled_CallBuiltin(b_show_debug_message, self, other,
                         ScriptVar("video: ") + Compiled_CallBuiltin(b_ds_map_find_value, self, other,
                                                                      Compiled_GetGlobal(v_async_load),
                                                                      ScriptVar("type")));
    return frame.Return();
}
