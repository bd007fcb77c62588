// objPlayer, Alarm 0: the local player's ban notice, every five seconds
// while its ban lasts. Create arms it for one second (objPlayer_ArmBanNotice).
//
// alarm[0] = 5 * room_speed;
// if (id != global.playerIns || !is_struct(ban) || ban.timer == 0) exit;
// var left = timeToString(ban.timer - get_ms_now(), undefined);
// var reason = (is_undefined(ban.reason) || ban.reason == "") ? "Unspecified" : ban.reason;
// var text = "You are banned.\nTime left: " + left + "\nReason: " + string(reason);
// if (!instance_exists(banNotice)) banNotice = instance_create_layer(x, y, "Instances", objText);
// with (banNotice) { text = other_text; textList = []; addText(draw_textBroadcast, text, 5 * room_speed, undefined, undefined); }
//
// The ban keeps one holder with one entry, renewed each time, rather than
// a new holder every five seconds: the notice is one entry per ban however
// long it lasts. Other players (objOtherPlayer) show no notice.
#include "world/objPlayer/objPlayer_BanNotice.h"

#include "foundation/Foundation_Scripts.h"
#include "foundation/World.h"
#include "session/scrClient/scrClient_Events.h"
#include "world/World_Handles.h"

namespace {
constinit CompiledString s_objPlayerAlarm0_Instances{"Instances"};
}  // namespace

void objPlayer_ArmBanNotice(VXObjectBase* self, VXObjectBase* other)
{
    Compiled_CallBuiltin(b_alarm_set, self, other, ScriptVar(0.0), Compiled_GetGlobal(v_room_speed));
}

COMPILED_FUNCTION(dvl_Object_objPlayer_Alarm_0)
{
    CompiledFrame frame(dvl_Object_objPlayer_Alarm_0_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar life = Compiled_GetGlobal(v_room_speed) * ScriptVar(5.0);
    Compiled_CallBuiltin(b_alarm_set, self, other, ScriptVar(0.0), life);
    frame.Line(2);
    if (Compiled_GetMember(self, v_id) != Compiled_GetGlobal(v_playerIns)) return frame.Return();
    const ScriptVar ban = scrClient_Member(self, v_ban, "ban", other);
    if (!Compiled_CallBuiltin(b_is_struct, self, other, ban).Bool()) return frame.Return();
    const ScriptVar timer = scrClient_Member(ban, v_timer, "timer", self, other);
    if (!World_IsNumber(timer) || timer.Real() == 0) return frame.Return();
    frame.Line(3);
    const ScriptVar left = Compiled_CallScript(dvl_Script_timeToString, self, other,
                                               timer - Compiled_CallScript(dvl_Script_get_ms_now, self, other),
                                               ScriptVar());
    frame.Line(4);
    ScriptVar reason = scrClient_Member(ban, v_reason, "reason", self, other);
    if (reason.Kind() == VALUE_UNDEFINED || reason == ScriptVar("")) reason = ScriptVar("Unspecified");
    frame.Line(5);
    const ScriptVar text = ScriptVar("You are banned.\nTime left: ") + Compiled_CallBuiltin(b_string, self, other, left) +
                           ScriptVar("\nReason: ") + Compiled_CallBuiltin(b_string, self, other, reason);
    frame.Line(6);
    ScriptVar holder = scrClient_Member(self, v_banNotice, "banNotice", other);
    if (holder.Kind() == VALUE_UNDEFINED || !Compiled_CallBuiltin(b_instance_exists, self, other, holder).Bool()) {
        const ScriptVar x = Compiled_GetMember(self, v_x), y = Compiled_GetMember(self, v_y);
        holder = Compiled_CallBuiltin(b_layer_exists, self, other, s_objPlayerAlarm0_Instances).Bool()
                     ? Compiled_CallBuiltin(b_instance_create_layer, self, other, x, y, s_objPlayerAlarm0_Instances, ScriptVar(kObjText))
                     : Compiled_CallBuiltin(b_instance_create_depth, self, other, x, y, ScriptVar(0.0),
                                            ScriptVar(kObjText));
        Compiled_SetMember(self, v_banNotice, holder);
    }
    frame.Line(7);
    Compiled_SetMember(holder, v_text, text);
    Compiled_SetMember(holder, v_textList, Compiled_CallBuiltin(b_newArray, self, other));
    const ScriptVar drawing = Compiled_CallBuiltin(b_variable_global_get, self, other, ScriptVar("draw_textBroadcast"));
    scrClient_With(self, other, holder, [&](VXObjectBase* s, VXObjectBase* o) {
        Compiled_CallMethod(Compiled_GetMember(s, v_addText), s, o, drawing, text, life, ScriptVar(), ScriptVar());
    });
    return frame.Return();
}
