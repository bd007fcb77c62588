// objPlayer, Draw: the local player in its outfit with its marks, from set-up on.
//
// if (!override_visible) exit;
// event_inherited();
// if (!didSetup) exit;
// drawAppearance();
#include "world/World_Handles.h"
#include "world/objPlayer/objPlayer_Appearance.h"

COMPILED_FUNCTION(dvl_Object_objPlayer_Draw_0)
{
    CompiledFrame frame(dvl_Object_objPlayer_Draw_0_entry, self, result, argc, args);
    frame.Line(1);
    if (!Compiled_GetMember(self, v_override_visible).Bool()) return frame.Return();
    frame.Line(2);
    Compiled_CallBuiltin(b_event_inherited, self, other);
    frame.Line(3);
    if (!Compiled_GetMember(self, v_didSetup).Bool()) return frame.Return();
    frame.Line(4);
    objPlayer_DrawAppearance(self, other);
    return frame.Return();
}
