// F12 lays the runner's debug overlay over the demo, with the frame
// statistics and the audio window open (the console window is in its Debug
// menu), and takes it away again on the next press. The whole overlay goes
// through audio_sync_group_debug(-1), the one builtin that clears the
// overlay's word, menu bar included. Whether it is shown is the game's own
// global, so a game started afresh begins with it away.
//
//   var shown = variable_global_exists("overlay_shown") && global.overlay_shown;
//   if (!shown) { show_debug_overlay(true); audio_debug(true); }
//   else { show_debug_overlay(false); audio_debug(false); audio_sync_group_debug(-1); }
//   global.overlay_shown = !shown;
#include "Demo_Handles.h"
#include "script/Compiled_Api.h"

using namespace demo_handles;

COMPILED_FUNCTION(dvl_Object_obj_director_KeyPress_123)
{
    CompiledFrame frame(dvl_Object_obj_director_KeyPress_123_entry, self, result, argc, args);
    frame.Line(1);
    const bool shown = Compiled_CallBuiltin(b_variable_global_exists, self, other, ScriptVar("overlay_shown")).Bool() &&
                       Compiled_GetGlobal(v_overlay_shown).Bool();
    frame.Line(2);
    if (!shown) {
        Compiled_CallBuiltin(b_show_debug_overlay, self, other, ScriptVar(1.0));
        Compiled_CallBuiltin(b_audio_debug, self, other, ScriptVar(1.0));
    } else {
        frame.Line(3);
        Compiled_CallBuiltin(b_show_debug_overlay, self, other, ScriptVar(0.0));
        Compiled_CallBuiltin(b_audio_debug, self, other, ScriptVar(0.0));
        Compiled_CallBuiltin(b_audio_sync_group_debug, self, other, ScriptVar(-1.0));
    }
    frame.Line(4);
    Compiled_SetGlobal(v_overlay_shown, ScriptVar(!shown));
    return frame.Return();
}
