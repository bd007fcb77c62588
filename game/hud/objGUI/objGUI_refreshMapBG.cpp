// objGUI's method refreshMapBG (stored by Create): the minimap's picture,
// one pixel per tile, made by drawing the room's tile layers full size on
// a temporary surface and shrinking that into surfMinimap in one draw.
//
// refreshMapBG = function() {
//     surfMinimap = surface_create(map_width, map_height);
//     var full = surface_create(room_width, room_height);
//     if (surface_exists(full) && surface_set_target(full)) {
//         draw_clear(c_black);
//         var names = ["Base", "Ground1", "Ground2", "Walls1", "Walls2", "Decor1", "Decor2"];
//         for (var i = 0; i < array_length(names); i++)
//             draw_tilemap(layer_tilemap_get_id(layer_get_id(names[i])), 0, 0);
//         surface_reset_target();
//     }
//     if (surface_exists(surfMinimap) && surface_set_target(surfMinimap)) {
//         draw_surface_stretched(full, 0, 0, map_width, map_height);
//         surface_reset_target();
//     }
//     if (surface_exists(full)) surface_free(full);
// }
//
// The old surfMinimap is not freed: the method runs only when there is none
// (at Create, and when the engine reports it lost). A surface the engine
// cannot make (no display, a lost device) is neither drawn on nor reset:
// the next check finds surfMinimap missing and asks again.
#include "hud/Hud_Handles.h"
#include "hud/objGUI/objGUI.h"
#include "script/Compiled_Api.h"

namespace {
// The tile layers, bottom first.
constinit CompiledString kLayers[] = {"Base", "Ground1", "Ground2", "Walls1", "Walls2", "Decor1", "Decor2"};
constexpr double kObjGUIRefreshMapBGBlack = 0;
}  // namespace

COMPILED_FUNCTION(dvl_Script_refreshMapBG_dvl_Object_objGUI_Create_0)
{
    CompiledFrame frame(dvl_Script_refreshMapBG_dvl_Object_objGUI_Create_0_entry, self, result, argc, args);
    frame.Line(2);
    const ScriptVar width = Compiled_GetMember(self, v_map_width);
    const ScriptVar height = Compiled_GetMember(self, v_map_height);
    Compiled_SetMember(self, v_surfMinimap, Compiled_CallBuiltin(b_surface_create, self, other, width, height));
    frame.Line(3);
    const ScriptVar full = Compiled_CallBuiltin(b_surface_create, self, other, Compiled_GetGlobal(v_room_width),
                                                Compiled_GetGlobal(v_room_height));
    frame.Line(4);
    if (Compiled_CallBuiltin(b_surface_exists, self, other, full).Bool() &&
        Compiled_CallBuiltin(b_surface_set_target, self, other, full).Bool()) {
        frame.Line(5);
        Compiled_CallBuiltin(b_draw_clear, self, other, ScriptVar(kObjGUIRefreshMapBGBlack));
        frame.Line(7);
        for (const CompiledString& name : kLayers) {
            frame.Line(8);
            const ScriptVar layer = Compiled_CallBuiltin(b_layer_get_id, self, other, name);
            const ScriptVar tilemap = Compiled_CallBuiltin(b_layer_tilemap_get_id, self, other, layer);
            Compiled_CallBuiltin(b_draw_tilemap, self, other, tilemap, ScriptVar(0.0), ScriptVar(0.0));
        }
        frame.Line(9);
        Compiled_CallBuiltin(b_surface_reset_target, self, other);
    }
    frame.Line(11);
    const ScriptVar minimap = Compiled_GetMember(self, v_surfMinimap);
    if (Compiled_CallBuiltin(b_surface_exists, self, other, minimap).Bool() &&
        Compiled_CallBuiltin(b_surface_set_target, self, other, minimap).Bool()) {
        frame.Line(12);
        Compiled_CallBuiltin(b_draw_surface_stretched, self, other, full, ScriptVar(0.0), ScriptVar(0.0), width, height);
        frame.Line(13);
        Compiled_CallBuiltin(b_surface_reset_target, self, other);
    }
    frame.Line(15);
    if (Compiled_CallBuiltin(b_surface_exists, self, other, full).Bool())
        Compiled_CallBuiltin(b_surface_free, self, other, full);
    return frame.Return();
}
