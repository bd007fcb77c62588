// objTextChat: the speech bubble over a speaker.
//
// Create:
//     text = "";
//     sameWorld = true;
//     owner = noone;
//     alarm[0] = global.room_speed * 5;
//     shown = undefined;
//     shownName = undefined;
//     shownText = undefined;
// Alarm 0:
//     instance_destroy();
// Draw End:
//     if (!sameWorld || !instance_exists(owner)) exit;
//     var who = string(owner.name);
//     if (shown == undefined || shownName != who || shownText != text) {
//         shownName = who;
//         shownText = text;
//         shown = LetteringExt(LetteringLiteral(who) + " says:\n " + LetteringLiteral(string(text)), 1, 2,
//                              GUI_outline, 0.5);
//     }
//     var filter = gpu_get_tex_filter();
//     gpu_set_tex_filter(true);
//     shown.Draw(owner.draw_x, owner.draw_y - BUBBLE_RISE, c_white);
//     gpu_set_tex_filter(filter);
//
// The name and the line come from the server and other players: they are
// drawn literally and cut to what the screen keeps. A bubble lays its text
// out once and keeps the handle (again only when its speaker's name or its
// line changes), and the bubbles draw at the end of the frame's drawing,
// one after another over the world, so their letters go out together
// instead of between the speakers' sprites.
#include "lettering/__LetteringSystem/Lettering.h"
#include "foundation/Hud_Fit.h"
#include "foundation/Session.h"
#include "session/scrClient/scrClient_Events.h"

namespace {
CompiledBuiltin b_alarm_set{"alarm_set"};
CompiledBuiltin b_instance_destroy{"instance_destroy"};
CompiledBuiltin b_instance_exists{"instance_exists"};
CompiledBuiltin b_string{"string"};
CompiledBuiltin b_gpu_get_tex_filter{"gpu_get_tex_filter"};
CompiledBuiltin b_gpu_set_tex_filter{"gpu_set_tex_filter"};
CompiledVariable v_text{"text"};
CompiledVariable v_sameWorld{"sameWorld"};
CompiledVariable v_owner{"owner"};
CompiledVariable v_name{"name"};
CompiledVariable v_draw_x{"draw_x"};
CompiledVariable v_draw_y{"draw_y"};
CompiledVariable v_room_speed{"room_speed"};
CompiledVariable v_shown{"shown"};
CompiledVariable v_shownName{"shownName"};
CompiledVariable v_shownText{"shownText"};
CompiledVariable v_GUI_outline{"GUI_outline"};
CompiledVariable v_Draw{"Draw"};
constinit CompiledString s_empty{""};
constinit CompiledString s_says{" says:\n "};
constexpr double kWhite = 16777215;
// Room pixels from the speaker's centre to the bubble's foot.
constexpr double kBubbleRise = 20;
constexpr double kCentred = 1, kBottom = 2, kScale = 0.5;

}  // namespace

COMPILED_FUNCTION(dvl_Object_objTextChat_Create_0)
{
    CompiledFrame frame(dvl_Object_objTextChat_Create_0_entry, self, result, argc, args);
    frame.Line(2);
    Compiled_SetMember(self, v_text, s_empty);
    frame.Line(3);
    Compiled_SetMember(self, v_sameWorld, ScriptVar(true));
    frame.Line(4);
    Compiled_SetMember(self, v_owner, ScriptVar(kNoone));
    frame.Line(5);
    Compiled_CallBuiltin(b_alarm_set, self, other, ScriptVar(0.0), Compiled_GetGlobal(v_room_speed) * ScriptVar(5.0));
    frame.Line(6);
    Compiled_SetMember(self, v_shown, ScriptVar());
    Compiled_SetMember(self, v_shownName, ScriptVar());
    Compiled_SetMember(self, v_shownText, ScriptVar());
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objTextChat_Alarm_0)
{
    CompiledFrame frame(dvl_Object_objTextChat_Alarm_0_entry, self, result, argc, args);
    frame.Line(11);
    Compiled_CallBuiltin(b_instance_destroy, self, other);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objTextChat_Draw_73)
{
    CompiledFrame frame(dvl_Object_objTextChat_Draw_73_entry, self, result, argc, args);
    frame.Line(13);
    const ScriptVar owner = Compiled_GetMember(self, v_owner);
    if (!Compiled_GetMember(self, v_sameWorld).Bool() ||
        !Compiled_CallBuiltin(b_instance_exists, self, other, owner).Bool())
        return frame.Return();
    frame.Line(14);
    const ScriptVar who = Compiled_CallBuiltin(b_string, self, other, scrClient_Member(owner, v_name, "name", self, other));
    const ScriptVar line = Compiled_GetMember(self, v_text);
    ScriptVar shown = Compiled_GetMember(self, v_shown);
    frame.Line(15);
    if (shown.Kind() != VALUE_OBJECT || Compiled_GetMember(self, v_shownName) != who ||
        Compiled_GetMember(self, v_shownText) != line) {
        frame.Line(16);
        Compiled_SetMember(self, v_shownName, who);
        Compiled_SetMember(self, v_shownText, line);
        frame.Line(18);
        const ScriptVar text = scrClient_ShownText(who, self, other) + ScriptVar(s_says) +
                               scrClient_ShownText(Compiled_CallBuiltin(b_string, self, other, line), self, other);
        shown = Compiled_CallScript(dvl_Script_LetteringExt, self, other, text, ScriptVar(kCentred),
                                    ScriptVar(kBottom), Compiled_GetGlobal(v_GUI_outline),
                                    ScriptVar(kScale * Screen_HudFit(self, other)));
        Compiled_SetMember(self, v_shown, shown);
    }
    frame.Line(21);
    const ScriptVar filter = Compiled_CallBuiltin(b_gpu_get_tex_filter, self, other);
    frame.Line(22);
    Compiled_CallBuiltin(b_gpu_set_tex_filter, self, other, ScriptVar(true));
    LetteringFilterRestore restore(self, other, filter);
    frame.Line(23);
    Lettering_CallOn(shown, v_Draw, other, Compiled_GetMember(owner, v_draw_x),
                     Compiled_GetMember(owner, v_draw_y) - ScriptVar(kBubbleRise), ScriptVar(kWhite));
    return frame.Return();
}
