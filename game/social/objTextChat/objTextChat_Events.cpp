// objTextChat: one chat line as a bubble over the point where its speaker
// stood when the line arrived, for five seconds.
//
// Create:
//     text = "";
//     sameWorld = true;
//     owner = noone;
//     alarm[0] = global.room_speed * 5;
//     shown = undefined; shownName = undefined; shownLevel = undefined; shownText = undefined;
// Alarm 0:
//     instance_destroy();
// Draw GUI:
//     var vx = camera_get_view_x(view_camera[0]), vy = camera_get_view_y(view_camera[0]);
//     if (!sameWorld) exit;
//     if (owner == noone || !instance_exists(owner)) { instance_destroy(); exit; }
//     var who = string(owner.name), level = variable_instance_exists(owner, "level") ? owner.level : undefined;
//     if (shown == undefined || shownName != who || shownLevel != level || shownText != text) {
//         shownName = who; shownLevel = level; shownText = text;
//         shown = LetteringLiteral(who)
//             + (level == undefined ? "" : " " + LetteringLiteral("[") + LetteringLiteral(string(level)) + "]")
//             + " says:\n " + LetteringLiteral(string(text));
//     }
//     lettering(shown).base_format("GUI_outline", c_yellow).scale(0.6).align(1, 0).draw(x - vx, y - vy - 36);
//
// The name and the line come from the server and other players: they are
// drawn literally and cut to what the screen keeps. A bubble builds its
// text once and again only when its speaker's name or level or its line
// changes. The bubble stays where it was made; a speaker who goes takes
// its bubbles with it. Without view 0's camera the view's corner counts as
// (0, 0).
#include "foundation/Hud_Fit.h"
#include "foundation/Screens.h"
#include "foundation/Session.h"
#include "lettering/__LetteringSystem/Lettering.h"
#include "session/scrClient/scrClient_Events.h"
#include "social/Social_Handles.h"

namespace {
constinit CompiledString s_objTextChatEvents_empty{""};
constinit CompiledString s_objTextChatEvents_space{" "};
constinit CompiledString s_objTextChatEvents_open{"["};
constinit CompiledString s_objTextChatEvents_close{"]"};
constinit CompiledString s_says{" says:\n "};
constexpr double kObjTextChatEventsYellow = 65535;
constexpr double kScale = 0.6, kCentred = 1, kTop = 0;
// GUI units from the speaker's point up to the bubble's top.
constexpr double kBubbleRise = 36;

}  // namespace

COMPILED_FUNCTION(dvl_Object_objTextChat_Create_0)
{
    CompiledFrame frame(dvl_Object_objTextChat_Create_0_entry, self, result, argc, args);
    frame.Line(2);
    Compiled_SetMember(self, v_text, s_objTextChatEvents_empty);
    frame.Line(3);
    Compiled_SetMember(self, v_sameWorld, ScriptVar(true));
    frame.Line(4);
    Compiled_SetMember(self, v_owner, ScriptVar(kNoone));
    frame.Line(5);
    Compiled_CallBuiltin(b_alarm_set, self, other, ScriptVar(0.0), Compiled_GetGlobal(v_room_speed) * ScriptVar(5.0));
    frame.Line(6);
    Compiled_SetMember(self, v_shown, ScriptVar());
    Compiled_SetMember(self, v_shownName, ScriptVar());
    Compiled_SetMember(self, v_shownLevel, ScriptVar());
    Compiled_SetMember(self, v_shownText, ScriptVar());
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objTextChat_Alarm_0)
{
    CompiledFrame frame(dvl_Object_objTextChat_Alarm_0_entry, self, result, argc, args);
    frame.Line(8);
    Compiled_CallBuiltin(b_instance_destroy, self, other);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objTextChat_Draw_64)
{
    CompiledFrame frame(dvl_Object_objTextChat_Draw_64_entry, self, result, argc, args);
    frame.Line(10);
    const ScriptVar camera = Compiled_GetGlobalAt(v_view_camera, 0);
    double vx = 0, vy = 0;
    if (World_IsNumber(camera) && camera.Real() >= 0) {
        vx = Compiled_CallBuiltin(b_camera_get_view_x, self, other, camera).Real();
        vy = Compiled_CallBuiltin(b_camera_get_view_y, self, other, camera).Real();
    }
    frame.Line(11);
    if (!Compiled_GetMember(self, v_sameWorld).Bool()) return frame.Return();
    frame.Line(12);
    const ScriptVar owner = Compiled_GetMember(self, v_owner);
    if (owner == ScriptVar(kNoone) || !Compiled_CallBuiltin(b_instance_exists, self, other, owner).Bool()) {
        Compiled_CallBuiltin(b_instance_destroy, self, other);
        return frame.Return();
    }
    frame.Line(13);
    const ScriptVar who = Compiled_CallBuiltin(b_string, self, other, scrClient_Member(owner, v_name, "name", self, other));
    const ScriptVar level = scrClient_Member(owner, v_level, "level", self, other);
    const ScriptVar line = Compiled_GetMember(self, v_text);
    ScriptVar shown = Compiled_GetMember(self, v_shown);
    frame.Line(14);
    if (shown.Kind() != VALUE_STRING || Compiled_GetMember(self, v_shownName) != who ||
        Compiled_GetMember(self, v_shownLevel) != level || Compiled_GetMember(self, v_shownText) != line) {
        frame.Line(15);
        Compiled_SetMember(self, v_shownName, who);
        Compiled_SetMember(self, v_shownLevel, level);
        Compiled_SetMember(self, v_shownText, line);
        frame.Line(16);
        shown = scrClient_ShownText(who, self, other);
        if (level.Kind() != VALUE_UNDEFINED)
            shown = shown + ScriptVar(s_objTextChatEvents_space) + Compiled_CallScript(dvl_Script_LetteringLiteral, self, other, s_objTextChatEvents_open) +
                    scrClient_ShownText(Compiled_CallBuiltin(b_string, self, other, level), self, other) + ScriptVar(s_objTextChatEvents_close);
        shown = shown + ScriptVar(s_says) +
                scrClient_ShownText(Compiled_CallBuiltin(b_string, self, other, line), self, other);
        Compiled_SetMember(self, v_shown, shown);
    }
    frame.Line(21);
    const ScriptVar filter = Compiled_CallBuiltin(b_gpu_get_tex_filter, self, other);
    Compiled_CallBuiltin(b_gpu_set_tex_filter, self, other, ScriptVar(true));
    LetteringFilterRestore restore(self, other, filter);
    // The bubble's size is that of the font the layout was made for
    // (Screen_HudFit), so that bubbles of two lines keep apart.
    Screen_Letter(self, other, shown, kScale * Screen_HudFit(self, other), kCentred, kTop,
                  ScriptVar(Compiled_GetMember(self, v_x).Real() - vx),
                  ScriptVar(Compiled_GetMember(self, v_y).Real() - vy - kBubbleRise), kObjTextChatEventsYellow);
    return frame.Return();
}
