// txtPassword, Draw GUI End: the field, then its prompt above it.
//
// event_inherited();
// lettering("Password:").base_format("GUI_outline", c_white).scale(0.5).align(0, 1).draw(x, y - 14);
#include "account/Account_Handles.h"
#include "foundation/Screens.h"

namespace {
constinit CompiledString s_txtPasswordDraw75_prompt{"Password:"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_txtPassword_Draw_75)
{
    CompiledFrame frame(dvl_Object_txtPassword_Draw_75_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_event_inherited, self, other);
    frame.Line(2);
    Screen_InputPrompt(self, other, s_txtPasswordDraw75_prompt);
    return frame.Return();
}
