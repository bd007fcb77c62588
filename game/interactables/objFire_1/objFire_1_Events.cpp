// objFire_1: a fire field. The local player's box touching the field's own
// (a gap of 0, edges included) tells the server once as the touch begins,
// then once a second while it lasts; stepping off ends it.
//
// Create:
//     stepIn = false;
// Step:
//     var touching = instance_exists(global.playerIns) && inRangeElement(global.playerIns, id);
//     if (touching && !stepIn) { stepIn = true; report(); alarm[0] = global.room_speed; }
//     else if (!touching && stepIn) { stepIn = false; alarm[0] = -1; }
// Alarm 0:
//     if (stepIn) { report(); alarm[0] = global.room_speed; }
// Draw:
//     draw_self();
// report():
//     scrSend({ Type: "fireDamage", posX: x / 16, posY: y / 16, onField: true });
//
// Each field tests its own box, so of two fields only the one touched
// reports; without a local player nothing is sent. The gap is measured from
// the local player's instance, never from the player kind: other players
// are instances of that kind too (objOtherPlayer is its child), and one of
// them standing in a fire is no touch of this client's.
#include "foundation/Session.h"
#include "foundation/World.h"
#include "interactables/Interactables_Handles.h"
#include "interactables/objInteractable/Map_Objects.h"

namespace {
constinit CompiledString s_fireDamage{"fireDamage"};
// Room pixels to the unit of the message's position.
constexpr double kUnit = 16;

bool Touching(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    if (!Compiled_CallBuiltin(b_instance_exists, self, other, player).Bool()) return false;
    return Compiled_CallScript(dvl_Script_inRangeElement, self, other, player, Compiled_GetMember(self, v_id)).Bool();
}

void Report(VXObjectBase* self, VXObjectBase* other)
{
    if (Interactable_Player(self, other) == ScriptVar(kNoone)) return;
    ScriptVar msg = Compiled_NewStruct();
    Compiled_SetMember(msg, v_Type, s_fireDamage);
    Compiled_SetMember(msg, v_posX, ScriptVar(Compiled_GetMember(self, v_x).Real() / kUnit));
    Compiled_SetMember(msg, v_posY, ScriptVar(Compiled_GetMember(self, v_y).Real() / kUnit));
    Compiled_SetMember(msg, v_onField, ScriptVar(true));
    Compiled_CallScript(dvl_Script_scrSend, self, other, msg, ScriptVar());
    Compiled_CallBuiltin(b_alarm_set, self, other, ScriptVar(0.0), Compiled_GetGlobal(v_room_speed));
}
}  // namespace

COMPILED_FUNCTION(dvl_Object_objFire_1_Create_0)
{
    CompiledFrame frame(dvl_Object_objFire_1_Create_0_entry, self, result, argc, args);
    frame.Line(2);
    Compiled_SetMember(self, v_stepIn, ScriptVar(false));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objFire_1_Step_0)
{
    CompiledFrame frame(dvl_Object_objFire_1_Step_0_entry, self, result, argc, args);
    frame.Line(4);
    const bool touching = Touching(self, other);
    const bool in = Compiled_GetMember(self, v_stepIn).Bool();
    frame.Line(5);
    if (touching && !in) {
        Compiled_SetMember(self, v_stepIn, ScriptVar(true));
        Report(self, other);
    } else if (!touching && in) {
        frame.Line(6);
        Compiled_SetMember(self, v_stepIn, ScriptVar(false));
        Compiled_CallBuiltin(b_alarm_set, self, other, ScriptVar(0.0), ScriptVar(-1.0));
    }
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objFire_1_Alarm_0)
{
    CompiledFrame frame(dvl_Object_objFire_1_Alarm_0_entry, self, result, argc, args);
    frame.Line(8);
    if (Compiled_GetMember(self, v_stepIn).Bool() && Touching(self, other)) Report(self, other);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objFire_1_Draw_0)
{
    CompiledFrame frame(dvl_Object_objFire_1_Draw_0_entry, self, result, argc, args);
    frame.Line(10);
    Compiled_CallBuiltin(b_draw_self, self, other);
    return frame.Return();
}
