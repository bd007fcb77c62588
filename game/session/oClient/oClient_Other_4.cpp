// oClient, Room Start: the entities of the last World message are made once
// the player's world room has started (made in the room being left, the
// room change would destroy them).
//
// if (is_array(worldEntities) && instance_exists(global.playerIns)
//     && room == global.ROOM_LIST[global.playerIns.worldInd]) {
//     var entities = worldEntities;
//     worldEntities = undefined;
//     for (var i = 0; i < array_length(entities); i++) handleCreation(entities[i]);
// }
#include "foundation/World.h"
#include "script/Compiled_Api.h"
#include "session/Session_Handles.h"

COMPILED_FUNCTION(dvl_Object_oClient_Other_4)
{
    CompiledFrame frame(dvl_Object_oClient_Other_4_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar entities = Compiled_GetMember(self, v_worldEntities);
    if (!Compiled_CallBuiltin(b_is_array, self, other, entities).Bool()) return frame.Return();
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    if (!Compiled_CallBuiltin(b_instance_exists, self, other, player).Bool()) return frame.Return();
    // The player's world was checked against ROOM_LIST when World arrived;
    // a later teleport checks its own.
    const ScriptVar worlds = Compiled_GetGlobal(v_ROOM_LIST);
    const ScriptVar world = Compiled_GetMember(player, v_worldInd);
    if (!World_IsNumber(world) || world.Real() < 0 || world.Real() >= double(worlds.Length())) return frame.Return();
    if (Compiled_GetGlobal(v_room) != worlds[world.Int()]) return frame.Return();
    frame.Line(3);
    Compiled_SetMember(self, v_worldEntities, ScriptVar());
    frame.Line(5);
    for (int32_t i = 0; i < Compiled_CallBuiltin(b_array_length, self, other, entities).Int(); ++i)
        Compiled_CallScript(dvl_Script_handleCreation, self, other, entities[i]);
    return frame.Return();
}
