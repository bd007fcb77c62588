// objText, Draw GUI End: the entries that the Draw End of this frame left
// to the GUI pass because the HUD had a window open, drawn after the HUD
// and its window at the places the world's pass gives them on the screen.
//
// if (!overWindow) exit;
// var vx = camera_get_view_x(view_camera[0]), vy = camera_get_view_y(view_camera[0]);
// (the Draw End's loop, each text at (draw_x - vx, draw_y - vy + 20 + 10 * row))
#include "social/objText/Notice_List.h"

COMPILED_FUNCTION(dvl_Object_objText_Draw_75)
{
    CompiledFrame frame(dvl_Object_objText_Draw_75_entry, self, result, argc, args);
    frame.Line(1);
    NoticeList_DrawOverWindow(self, other, false);
    return frame.Return();
}
