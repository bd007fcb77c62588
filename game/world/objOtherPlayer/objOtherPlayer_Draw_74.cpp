// objOtherPlayer, Draw (74): another player's name plate only; the caption
// and the loot button are the local player's.
//
// if (!override_visible) exit;
// var cx = camera_get_view_x(view_camera[0]), cy = camera_get_view_y(view_camera[0]);
// draw_healthbar(draw_x - cx - 8, draw_y - cy - 19, draw_x - cx + 6, draw_y - cy - 17,
//                ceil(hp / maxHp * 100), c_black, c_red, c_lime, 0, true, true);
// var staff = name == "Harlun" || name == global.STAFF_NAME;
// lettering(staff ? "GM " + name : name).base_format("GUI_outline", staff ? c_red : c_lime)
//     .scale(0.5).align(1, 1).draw(draw_x - cx - 1, draw_y - 24 - cy);
#include "world/objPlayer/objPlayer_Plate.h"

COMPILED_FUNCTION(dvl_Object_objOtherPlayer_Draw_74)
{
    CompiledFrame frame(dvl_Object_objOtherPlayer_Draw_74_entry, self, result, argc, args);
    frame.Line(1);
    objPlayer_DrawPlate(self, other);
    return frame.Return();
}
