// objNpc, Draw (74), the first GUI pass: the NPC's plate. Staff show
// "GM " + name in red without a bar, the storage NPC "Depot" shows nothing,
// every other NPC its name in lime over a health bar (hp and maxHp -1: full).
//
// var cx = camera_get_view_x(view_camera[0]), cy = camera_get_view_y(view_camera[0]);
// var x1 = draw_x - cx - 8, y1 = draw_y - cy - 19, x2 = draw_x - cx + 6, y2 = draw_y - cy - 17;
// var fill = ceil(hp / maxHp * 100);
// var nx = draw_x - cx - 1, ny = draw_y - 24 - cy;
// if (name == "Harlun" || name == global.STAFF_NAME)
//     lettering("GM " + name).base_format("GUI_outline", c_red).scale(0.5).align(1, 1).draw(nx, ny);
// else if (name == "Depot") {}
// else {
//     lettering(name).base_format("GUI_outline", c_lime).scale(0.5).align(1, 1).draw(nx, ny);
//     draw_healthbar(x1, y1, x2, y2, fill, c_black, c_red, c_lime, 0, true, true);
// }
//
// The name is the server's text: drawn as typed, never read as markup.
#include "world/Plates.h"
#include "world/World_Handles.h"

namespace {
constinit CompiledString s_objNpcDraw74_depot{"Depot"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objNpc_Draw_74)
{
    CompiledFrame frame(dvl_Object_objNpc_Draw_74_entry, self, result, argc, args);
    frame.Line(1);
    const PlateCorner corner = Plate_Corner(self, other);
    const ScriptVar gx = Compiled_GetMember(self, v_draw_x) - corner.cx;
    const ScriptVar gy = Compiled_GetMember(self, v_draw_y) - corner.cy;
    frame.Line(5);
    const ScriptVar name = Compiled_GetMember(self, v_name);
    if (!Plate_IsStaff(name) && name.Kind() == VALUE_STRING && name == ScriptVar(s_objNpcDraw74_depot)) return frame.Return();
    frame.Line(6);
    if (Plate_Name(self, other, name, gx, gy)) return frame.Return();
    frame.Line(11);
    Plate_Bar(self, other, Compiled_GetMember(self, v_hp), Compiled_GetMember(self, v_maxHp), gx, gy);
    return frame.Return();
}
