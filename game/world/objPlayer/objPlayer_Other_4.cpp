// objPlayer, Room Start: the attack target is dropped in every new room,
// and the HUD reports the cleared target to the server.
//
// if (id != global.playerIns) exit;
// with (objGUI) setTarget(noone);
//
// Other players inherit this event and may already stand in the new room
// when it starts; the target is the local player's, so only it reports.
#include "foundation/Session.h"
#include "session/scrClient/scrClient_Events.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Object_objPlayer_Other_4)
{
    CompiledFrame frame(dvl_Object_objPlayer_Other_4_entry, self, result, argc, args);
    frame.Line(1);
    if (Compiled_GetMember(self, v_id) != Compiled_GetGlobal(v_playerIns)) return frame.Return();
    frame.Line(2);
    scrClient_With(self, other, ScriptVar(kObjGUI), [](VXObjectBase* s, VXObjectBase* o) {
        Compiled_CallMethod(Compiled_GetMember(s, v_setTarget), s, o, ScriptVar(kNoone));
    });
    return frame.Return();
}
