// txtEmail, Draw GUI End: the field, then its prompt above it.
//
// event_inherited();
// lettering("Email:").base_format("GUI_outline", c_white).scale(0.5).align(0, 1).draw(x, y - 14);
#include "account/Account_Handles.h"
#include "foundation/Screens.h"

namespace {
constinit CompiledString s_prompt{"Email:"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_txtEmail_Draw_75)
{
    CompiledFrame frame(dvl_Object_txtEmail_Draw_75_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_event_inherited, self, other);
    frame.Line(2);
    Screen_InputPrompt(self, other, s_prompt);
    return frame.Return();
}
