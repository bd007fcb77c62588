// txtEmail, Tap: a tap on the field asks for its text.
//
// if (clickedOn()) value = get_string_async("Email:", "");
#include "foundation/Screens.h"

namespace {
constinit CompiledString s_txtEmailGesture0_prompt{"Email:"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_txtEmail_Gesture_0)
{
    CompiledFrame frame(dvl_Object_txtEmail_Gesture_0_entry, self, result, argc, args);
    frame.Line(1);
    Screen_InputTap(self, other, s_txtEmailGesture0_prompt, false);
    return frame.Return();
}
