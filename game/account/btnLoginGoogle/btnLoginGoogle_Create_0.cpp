// btnLoginGoogle, Create: the "Google Sign In" button (btnButton).
//
// event_inherited();
// onClick = function() {};
// text = "Google Sign In";
#include "foundation/Screens.h"

namespace {
constinit CompiledString s_btnLoginGoogleCreate0_label{"Google Sign In"};
}  // namespace

// The handler opens its frame and returns at once, so a press sends no request and changes no
// room.
COMPILED_FUNCTION(dvl_Script_anon_dvl_Object_btnLoginGoogle_Create_0_61109_dvl_Object_btnLoginGoogle_Create_0)
{
    CompiledFrame frame(dvl_Script_anon_dvl_Object_btnLoginGoogle_Create_0_61109_dvl_Object_btnLoginGoogle_Create_0_entry, self, result, argc, args);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_btnLoginGoogle_Create_0)
{
    CompiledFrame frame(dvl_Object_btnLoginGoogle_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    // Create doesn't run the handler. It passes the function itself with the label, and this one
    // call stands for the inherited event and both assignments.
    Screen_ButtonCreate(self, other, dvl_Script_anon_dvl_Object_btnLoginGoogle_Create_0_61109_dvl_Object_btnLoginGoogle_Create_0, s_btnLoginGoogleCreate0_label);
    return frame.Return();
}
