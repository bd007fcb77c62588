// txtUsername, Tap: a tap on the field asks for its text.
//
// if (clickedOn()) value = get_string_async("Character Name:", "");
#include "foundation/Screens.h"

namespace {
constinit CompiledString s_txtUsernameGesture0_prompt{"Character Name:"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_txtUsername_Gesture_0)
{
    CompiledFrame frame(dvl_Object_txtUsername_Gesture_0_entry, self, result, argc, args);
    frame.Line(1);
    Screen_InputTap(self, other, s_txtUsernameGesture0_prompt, false);
    return frame.Return();
}
