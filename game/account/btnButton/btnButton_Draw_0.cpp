// btnButton, Draw: the button's sprite and its label, centred one unit
// above its origin.
//
// draw_self();
// lettering(text).base_format("GUI_outline", c_white).scale(1.5).align(1, 1).draw(x, y - 1);
#include "foundation/Screens.h"

COMPILED_FUNCTION(dvl_Object_btnButton_Draw_0)
{
    CompiledFrame frame(dvl_Object_btnButton_Draw_0_entry, self, result, argc, args);
    frame.Line(1);
    Screen_ButtonDraw(self, other, 1.5);
    return frame.Return();
}
