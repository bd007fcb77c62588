// objNotificationWindow, Create: an empty notice centred on the GUI layer;
// its creator sets txt right after creating it.
//
// txt = "";
// draw_x = 200;
// draw_y = 126;
#include "account/Account_Handles.h"
#include "script/Compiled_Api.h"

namespace {
constinit CompiledString s_objNotificationWindowCreate0_empty{""};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objNotificationWindow_Create_0)
{
    CompiledFrame frame(dvl_Object_objNotificationWindow_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_txt, s_objNotificationWindowCreate0_empty);
    frame.Line(2);
    Compiled_SetMember(self, v_draw_x, ScriptVar(200.0));
    frame.Line(3);
    Compiled_SetMember(self, v_draw_y, ScriptVar(126.0));
    return frame.Return();
}
