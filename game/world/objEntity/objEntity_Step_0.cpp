// objEntity, Step: a monster beside the local player reports its state to
// the server every frame; then the walk advances one frame.
//
// if (type == 5 && worldInd == global.playerIns.worldInd && inRangeEntity(id, global.playerIns))
//     scrSend({ Type: "monsterStateCheck", entityId: entityId, walking: walking, adjacent: adjacent });
// entityStep();
//
// Without a local player (between the login and the character's data)
// there is nobody to report to: nothing is sent.
#include "foundation/Session.h"
#include "foundation/World.h"
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

namespace {
constinit CompiledString s_monsterStateCheck{"monsterStateCheck"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objEntity_Step_0)
{
    CompiledFrame frame(dvl_Object_objEntity_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    if (Compiled_MemberEquals(self, v_type, ScriptVar(kEntityMonster))) {
        const ScriptVar player = Compiled_GetGlobal(v_playerIns);
        if (Compiled_InstanceExists(b_instance_exists, self, other, player) &&
            Compiled_GetMember(self, v_worldInd) == Compiled_GetMember(CompiledTarget(player), v_worldInd) &&
            Compiled_CallScript(dvl_Script_inRangeEntity, self, other, Compiled_GetMember(self, v_id), player)
                .Bool()) {
            frame.Line(2);
            ScriptVar msg = Compiled_NewStruct();
            Compiled_SetMember(msg, v_Type, s_monsterStateCheck);
            Compiled_SetMember(msg, v_entityId, Compiled_GetMember(self, v_entityId));
            Compiled_SetMember(msg, v_walking, Compiled_GetMember(self, v_walking));
            Compiled_SetMember(msg, v_adjacent, Compiled_GetMember(self, v_adjacent));
            Compiled_CallScript(dvl_Script_scrSend, self, other, msg);
        }
    }
    frame.Line(3);
    Compiled_CallOwnMember(self, v_entityStep, other);
    return frame.Return();
}
