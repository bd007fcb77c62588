// objCamera, Room Start: view 0 and the GUI layer of the room, before its
// first frame. A room shown whole takes its own size; every other room is
// seen through a 600 x 378 view with a GUI layer of that size.
//
// view_enabled = true;
// view_visible[0] = true;
// if (ds_map_exists(fullscreenRooms, string(room))) {
//     show_debug_message("Is the fullscreen room");
//     camera_set_view_size(view_camera[0], room_width, room_height);
//     display_set_gui_size(room_width, room_height);
// } else {
//     camera_set_view_size(view_camera[0], size_width, size_height);
//     display_set_gui_size(size_width, size_height);
// }
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

namespace {
constinit CompiledString s_fullscreen{"Is the fullscreen room"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objCamera_Other_4)
{
    CompiledFrame frame(dvl_Object_objCamera_Other_4_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetGlobal(v_view_enabled, ScriptVar(true));
    frame.Line(2);
    Compiled_SetGlobalAt(v_view_visible, 0, ScriptVar(true));
    frame.Line(3);
    const ScriptVar key = Compiled_CallBuiltin(b_string, self, other, Compiled_GetGlobal(v_room));
    if (Compiled_CallBuiltin(b_ds_map_exists, self, other, Compiled_GetMember(self, v_fullscreenRooms), key).Bool()) {
        frame.Line(4);
        Compiled_CallBuiltin(b_show_debug_message, self, other, s_fullscreen);
        frame.Line(5);
        const ScriptVar width = Compiled_GetGlobal(v_room_width);
        const ScriptVar height = Compiled_GetGlobal(v_room_height);
        Compiled_CallBuiltin(b_camera_set_view_size, self, other, Compiled_GetGlobalAt(v_view_camera, 0), width,
                             height);
        frame.Line(6);
        Compiled_CallBuiltin(b_display_set_gui_size, self, other, width, height);
    } else {
        frame.Line(8);
        const ScriptVar width = Compiled_GetMember(self, v_size_width);
        const ScriptVar height = Compiled_GetMember(self, v_size_height);
        Compiled_CallBuiltin(b_camera_set_view_size, self, other, Compiled_GetGlobalAt(v_view_camera, 0), width,
                             height);
        frame.Line(9);
        Compiled_CallBuiltin(b_display_set_gui_size, self, other, width, height);
    }
    return frame.Return();
}
