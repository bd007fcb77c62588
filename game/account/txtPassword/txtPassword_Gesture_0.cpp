// txtPassword, Tap: a tap on the field asks for its text.
//
// if (clickedOn()) value = get_password_async("Password:", "");
#include "foundation/Screens.h"

namespace {
constinit CompiledString s_txtPasswordGesture0_prompt{"Password:"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_txtPassword_Gesture_0)
{
    CompiledFrame frame(dvl_Object_txtPassword_Gesture_0_entry, self, result, argc, args);
    frame.Line(1);
    Screen_InputTap(self, other, s_txtPasswordGesture0_prompt, true);
    return frame.Return();
}
