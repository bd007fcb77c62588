// objGUI, Create: the HUD's state that the world events write and its
// windows read.
//
// optPvp = instance_exists(global.playerIns) && is_struct(global.playerIns.pvp) ? global.playerIns.pvp.enabled : false;
// optFactor = instance_exists(global.playerIns) ? global.playerIns.factor : undefined;
// attackTarget = noone;
// chatMessages = [];
// owner = noone;
// textToSend = "";
// rankList = "";
// hotkeys = array_create(HOTKEY_SLOTS, noone);
// menu_state = undefined;
// menu_state_draw = undefined;
// setTarget = function(target) {
//     attackTarget = target;
//     scrSend({Type: "AttackUpdate", id: instance_exists(target) ? target.entityId : pointer_null});
// }
#include "foundation/Session.h"
#include "scrClient/scrClient_Events.h"

namespace {
CompiledBuiltin b_instance_exists{"instance_exists"};
CompiledBuiltin b_is_struct{"is_struct"};
CompiledBuiltin b_newArray{"@@NewDVLArray@@"};
CompiledBuiltin b_array_create{"array_create"};
CompiledVariable v_playerIns{"playerIns"};
CompiledVariable v_pvp{"pvp"};
CompiledVariable v_enabled{"enabled"};
CompiledVariable v_factor{"factor"};
CompiledVariable v_optPvp{"optPvp"};
CompiledVariable v_optFactor{"optFactor"};
CompiledVariable v_attackTarget{"attackTarget"};
CompiledVariable v_chatMessages{"chatMessages"};
CompiledVariable v_owner{"owner"};
CompiledVariable v_textToSend{"textToSend"};
CompiledVariable v_rankList{"rankList"};
CompiledVariable v_hotkeys{"hotkeys"};
CompiledVariable v_menu_state{"menu_state"};
CompiledVariable v_menu_state_draw{"menu_state_draw"};
constinit CompiledString s_empty{""};
// Length of the hotkeys array; Create fills that many slots, indices 0 to 11.
constexpr double kHotkeySlots = 12;
CompiledVariable v_setTarget{"setTarget"};
CompiledVariable v_Type{"Type"};
CompiledVariable v_id{"id"};
CompiledVariable v_entityId{"entityId"};
CompiledVariable v_pointer_null{"pointer_null"};
constinit CompiledString s_AttackUpdate{"AttackUpdate"};
}  // namespace

// Records the target on the HUD first, then builds a fresh struct with Type and id and hands it to
// scrSend. A message goes out on every call, even when the target is unchanged or is noone, so
// callers that repeat a target repeat the message.
COMPILED_FUNCTION(dvl_Script_setTarget_dvl_Object_objGUI_Create_0)
{
    CompiledFrame frame(dvl_Script_setTarget_dvl_Object_objGUI_Create_0_entry, self, result, argc, args);
    const ScriptVar target(frame.Arg(0));
    frame.Line(15);
    Compiled_SetMember(self, v_attackTarget, target);
    frame.Line(16);
    ScriptVar msg = Compiled_NewStruct();
    Compiled_SetMember(msg, v_Type, s_AttackUpdate);
    // The struct test comes first and short-circuits, so instance_exists is not asked about a
    // struct. A struct target therefore counts as not existing here, although attackTarget already
    // holds it.
    const bool exists = !Compiled_CallBuiltin(b_is_struct, self, other, target).Bool() &&
                        Compiled_CallBuiltin(b_instance_exists, self, other, target).Bool();
    // Only the chosen branch is evaluated, so entityId is read from a live instance alone. With
    // noone, a destroyed instance or a struct, the id sent is the global pointer_null.
    Compiled_SetMember(msg, v_id,
                       exists ? scrClient_Member(target, v_entityId, "entityId", self, other)
                              : Compiled_GetGlobal(v_pointer_null));
    Compiled_CallScript(dvl_Script_scrSend, self, other, msg, ScriptVar());
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objGUI_Create_0)
{
    CompiledFrame frame(dvl_Object_objGUI_Create_0_entry, self, result, argc, args);
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    // Tested once and used for both options below, so neither reads a member of a player that is
    // not there.
    const bool here = Compiled_CallBuiltin(b_instance_exists, self, other, player).Bool();
    frame.Line(1);
    // Without a player this is undefined, which fails the struct test below and leaves optPvp
    // false. A player whose pvp is not a struct ends the same way.
    const ScriptVar pvp = here ? scrClient_Member(player, v_pvp, "pvp", self, other) : ScriptVar();
    Compiled_SetMember(self, v_optPvp,
                       Compiled_CallBuiltin(b_is_struct, self, other, pvp).Bool() ? scrClient_Member(pvp, v_enabled, "enabled", self, other)
                                                                                  : ScriptVar(false));
    frame.Line(2);
    // Unlike optPvp, this has no fallback value: without a player it stays undefined, and readers
    // must allow for that.
    Compiled_SetMember(self, v_optFactor, here ? scrClient_Member(player, v_factor, "factor", self, other) : ScriptVar());
    frame.Line(3);
    // Written directly and not through setTarget, so creating the HUD sends no AttackUpdate.
    Compiled_SetMember(self, v_attackTarget, ScriptVar(kNoone));
    frame.Line(4);
    // End Step and Draw GUI trim this same array in place, deleting from index 0, so new entries
    // belong at the end.
    Compiled_SetMember(self, v_chatMessages, Compiled_CallBuiltin(b_newArray, self, other));
    frame.Line(5);
    Compiled_SetMember(self, v_owner, ScriptVar(kNoone));
    frame.Line(6);
    Compiled_SetMember(self, v_textToSend, s_empty);
    frame.Line(7);
    Compiled_SetMember(self, v_rankList, s_empty);
    frame.Line(8);
    Compiled_SetMember(self, v_hotkeys,
                       Compiled_CallBuiltin(b_array_create, self, other, ScriptVar(kHotkeySlots), ScriptVar(kNoone)));
    frame.Line(9);
    Compiled_SetMember(self, v_menu_state, ScriptVar());
    frame.Line(10);
    // Draw GUI calls this value only when it is a method, so undefined means no window is drawn.
    Compiled_SetMember(self, v_menu_state_draw, ScriptVar());
    frame.Line(14);
    // Bound to this instance, so that setTarget writes attackTarget on the HUD whichever object
    // calls it.
    Compiled_SetMember(self, v_setTarget,
                       Compiled_MethodValue(dvl_Script_setTarget_dvl_Object_objGUI_Create_0, self));
    return frame.Return();
}
