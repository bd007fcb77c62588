// F12 lays the runner's debug overlay over the demo, with the frame
// statistics and the audio window open (the console window is in its Debug
// menu), and takes it away again on the next press. The whole overlay goes
// through audio_sync_group_debug(-1), the one builtin that clears the
// overlay's word, menu bar included.
//
//   if (!overlay_shown) { show_debug_overlay(true); audio_debug(true); }
//   else { show_debug_overlay(false); audio_debug(false); audio_sync_group_debug(-1); }
//   overlay_shown = !overlay_shown;
#include "Demo_Handles.h"
#include "script/Compiled_Api.h"

using namespace demo_handles;

namespace {

bool g_shown = false;

}  // namespace

COMPILED_FUNCTION(dvl_Object_obj_director_KeyPress_123)
{
    CompiledFrame frame(dvl_Object_obj_director_KeyPress_123_entry, self, result, argc, args);
    frame.Line(1);
    if (!g_shown) {
        Compiled_CallBuiltin(b_show_debug_overlay, self, other, ScriptVar(1.0));
        Compiled_CallBuiltin(b_audio_debug, self, other, ScriptVar(1.0));
    } else {
        frame.Line(2);
        Compiled_CallBuiltin(b_show_debug_overlay, self, other, ScriptVar(0.0));
        Compiled_CallBuiltin(b_audio_debug, self, other, ScriptVar(0.0));
        Compiled_CallBuiltin(b_audio_sync_group_debug, self, other, ScriptVar(-1.0));
    }
    frame.Line(3);
    g_shown = !g_shown;
    return frame.Return();
}
