// objGUI, Create: the HUD's state that the world events touch, taken from
// the local player where it has it, and setTarget, which changes the attack
// target and tells the server.
//
// optPvp = false; optFactor = 0;
// if (instance_exists(global.playerIns)) {
//     if (is_struct(global.playerIns.pvp)) optPvp = global.playerIns.pvp.enabled;
//     optFactor = global.playerIns.factor;
// }
// attackTarget = noone;
// chatMessages = [];
// rankList = "";
// setTarget = function(target) {
//     attackTarget = target;
//     scrSend({Type: "AttackUpdate", id: instance_exists(target) ? target.entityId : pointer_null});
// }
//
// A player without a pvp record or a factor leaves the options off.
#include "foundation/Session.h"
#include "scrClient/scrClient_Feedback.h"

namespace {
CompiledBuiltin b_newArray{"@@NewDVLArray@@"};
CompiledBuiltin b_is_struct{"is_struct"};
CompiledBuiltin b_instance_exists{"instance_exists"};
CompiledBuiltin b_variable_instance_exists{"variable_instance_exists"};
CompiledBuiltin b_variable_struct_exists{"variable_struct_exists"};
CompiledVariable v_optPvp{"optPvp"};
CompiledVariable v_optFactor{"optFactor"};
CompiledVariable v_pvp{"pvp"};
CompiledVariable v_enabled{"enabled"};
CompiledVariable v_factor{"factor"};
CompiledVariable v_attackTarget{"attackTarget"};
CompiledVariable v_chatMessages{"chatMessages"};
CompiledVariable v_rankList{"rankList"};
CompiledVariable v_setTarget{"setTarget"};
CompiledVariable v_Type{"Type"};
CompiledVariable v_id{"id"};
CompiledVariable v_entityId{"entityId"};
CompiledVariable v_pointer_null{"pointer_null"};
constinit CompiledString s_empty{""};
constinit CompiledString s_AttackUpdate{"AttackUpdate"};
constinit CompiledString s_factor{"factor"};
constinit CompiledString s_pvp{"pvp"};
constinit CompiledString s_enabled{"enabled"};
}  // namespace

COMPILED_FUNCTION(dvl_Script_setTarget_dvl_Object_objGUI_Create_0)
{
    CompiledFrame frame(dvl_Script_setTarget_dvl_Object_objGUI_Create_0_entry, self, result, argc, args);
    const ScriptVar target(frame.Arg(0));
    frame.Line(14);
    Compiled_SetMember(self, v_attackTarget, target);
    frame.Line(15);
    ScriptVar msg = Compiled_NewStruct();
    Compiled_SetMember(msg, v_Type, s_AttackUpdate);
    const bool exists = !Compiled_CallBuiltin(b_is_struct, self, other, target).Bool() &&
                        Compiled_CallBuiltin(b_instance_exists, self, other, target).Bool();
    ScriptVar id;
    if (exists) id = Compiled_GetMember(target, v_entityId);
    else id = Compiled_GetGlobal(v_pointer_null);
    Compiled_SetMember(msg, v_id, id);
    Compiled_CallScript(dvl_Script_scrSend, self, other, msg, ScriptVar());
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objGUI_Create_0)
{
    CompiledFrame frame(dvl_Object_objGUI_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_optPvp, ScriptVar(false));
    Compiled_SetMember(self, v_optFactor, ScriptVar(0.0));
    frame.Line(2);
    const ScriptVar player = scrClient_LocalPlayer(self, other);
    if (player.Kind() != VALUE_UNDEFINED) {
        const ScriptVar pvp = Compiled_CallBuiltin(b_variable_instance_exists, self, other, player, s_pvp).Bool()
                                  ? Compiled_GetMember(player, v_pvp)
                                  : ScriptVar();
        if (Compiled_CallBuiltin(b_is_struct, self, other, pvp).Bool() &&
            Compiled_CallBuiltin(b_variable_struct_exists, self, other, pvp, s_enabled).Bool())
            Compiled_SetMember(self, v_optPvp, Compiled_GetMember(pvp, v_enabled));
        if (Compiled_CallBuiltin(b_variable_instance_exists, self, other, player, s_factor).Bool())
            Compiled_SetMember(self, v_optFactor, Compiled_GetMember(player, v_factor));
    }
    frame.Line(6);
    Compiled_SetMember(self, v_attackTarget, ScriptVar(kNoone));
    frame.Line(7);
    Compiled_SetMember(self, v_chatMessages, Compiled_CallBuiltin(b_newArray, self, other));
    frame.Line(8);
    Compiled_SetMember(self, v_rankList, s_empty);
    frame.Line(9);
    Compiled_SetMember(self, v_setTarget,
                       Compiled_MethodValue(dvl_Script_setTarget_dvl_Object_objGUI_Create_0, self));
    return frame.Return();
}
