// btnPrivacyPolicy, Draw: its sprite and its label at half size.
//
// draw_self();
// lettering(text).base_format("GUI_outline", c_white).scale(0.5).align(1, 1).draw(x, y - 1);
#include "foundation/Screens.h"

COMPILED_FUNCTION(dvl_Object_btnPrivacyPolicy_Draw_0)
{
    CompiledFrame frame(dvl_Object_btnPrivacyPolicy_Draw_0_entry, self, result, argc, args);
    frame.Line(1);
    Screen_ButtonDraw(self, other, 0.5);
    return frame.Return();
}
