// objTextDamage, Create: a floating number over a hit. objTextDamageMp,
// objTextDamageElemental, objTextHealing, objTextHealMana and the critical
// marker objTextDamageCritical are its children and share its events; the
// creator sets text (and textColor where the child reads it).
//
// text = "";
// textColor = 255;
// size = 0.45;
// alarm[0] = global.room_speed;
#include "session/scrClient/scrClient_Events.h"
#include "social/Social_Handles.h"

namespace {
constinit CompiledString s_objTextDamageCreate0_empty{""};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objTextDamage_Create_0)
{
    CompiledFrame frame(dvl_Object_objTextDamage_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_text, s_objTextDamageCreate0_empty);
    frame.Line(2);
    Compiled_SetMember(self, v_textColor, ScriptVar(255.0));
    frame.Line(3);
    Compiled_SetMember(self, v_size, ScriptVar(0.45));
    frame.Line(4);
    Compiled_CallBuiltin(b_alarm_set, self, other, ScriptVar(0.0), Compiled_GetGlobal(v_room_speed));
    return frame.Return();
}
