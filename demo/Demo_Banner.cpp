// The director hears the banner sequence: at its middle frame the banner
// broadcasts "banner_half", which the director counts once a loop, notes
// in the debug output and shows in its status line; a moment at the same
// frame runs scr_banner_half with the banner's sequence instance as self,
// which counts the middles in a global that the status line shows too.
//
// scr_banner_half (the banner's moment at frame 30):
//     global.banner_moments += 1;
//
// The movers' sprite, spr_mover, has a sequence of its own whose message
// keyframe "mover_glint" lies halfway through its third image (frame 5 of
// 8, two frames an image), so each animating mover sends it once a loop
// (and the banner's graphic track as it shows the sprite); the director
// counts the sprite events it hears and shows the count in its status line.
//
// Broadcast Message event (Other 76) of obj_director:
//     if (event_data[? "event_type"] == "sprite event" && event_data[? "message"] == "mover_glint") {
//         mover_glints += 1;
//         exit;
//     }
//     if (event_data[? "message"] == "banner_half") {
//         banner_halves += 1;
//         show_debug_message("banner half " + string(banner_halves));
//     }
#include "Demo_Handles.h"
#include "script/Compiled_Api.h"

using namespace demo_handles;

namespace {

}  // namespace

COMPILED_FUNCTION(dvl_Object_obj_director_Other_76)
{
    CompiledFrame frame(dvl_Object_obj_director_Other_76_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar data = Compiled_GetGlobal(v_event_data);
    const ScriptVar message = Compiled_CallBuiltin(b_ds_map_find_value, self, other, data, ScriptVar("message"));
    if (Compiled_CallBuiltin(b_ds_map_find_value, self, other, data, ScriptVar("event_type")) ==
            ScriptVar("sprite event") &&
        message == ScriptVar("mover_glint")) {
        frame.Line(2);
        Compiled_SetMember(self, v_mover_glints, Compiled_GetMember(self, v_mover_glints) + ScriptVar(1.0));
        return frame.Return();
    }
    frame.Line(5);
    if (!(message == ScriptVar("banner_half"))) return frame.Return();
    frame.Line(6);
    const ScriptVar halves = Compiled_GetMember(self, v_banner_halves) + ScriptVar(1.0);
    Compiled_SetMember(self, v_banner_halves, halves);
    frame.Line(7);
    Compiled_CallBuiltin(b_show_debug_message, self, other,
                         ScriptVar("banner half ") + Compiled_CallBuiltin(b_string, self, other, halves));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_scr_banner_half)
{
    CompiledFrame frame(dvl_Script_scr_banner_half_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetGlobal(v_banner_moments, Compiled_GetGlobal(v_banner_moments) + ScriptVar(1.0));
    return frame.Return();
}
