// objOnline, Draw: one of three states beside the panel's position.
//
// if (noConnection) {
//     draw_sprite(627, 0, x + 8, y + 6);
//     lettering("Server Status: \n[c_red]Offline[/c]")...draw(x + 40, y + 24);
// } else if (actualVersion != newVersion) {
//     draw_sprite(468, 0, x + 8, y + 6);
//     lettering("Server Status: \nA new version\nis available.\n\nPlease update\nyour client.")...draw(x + 40, y + 36);
// } else {
//     draw_sprite(627, 0, x + 8, y + 6);
//     lettering("Server Status: \n[c_lime]Online[/c]\n\nPlayers Online:\n" + string(onlines))...draw(x + 40, y + 20);
// }
//
// The count comes from the server, so it is shown as typed. The texts are
// drawn smaller than 0.5 when their widest line would run past the panel.
#include <algorithm>

#include "lettering/__LetteringSystem/Lettering.h"
#include "foundation/Screens.h"
#include "account/Account_Handles.h"

namespace {
constinit CompiledString s_offline{"Server Status: \n[c_red]Offline[/c]"};
constinit CompiledString s_newVersion{
    "Server Status: \nA new version\nis available.\n\nPlease update\nyour client."};
constinit CompiledString s_online{"Server Status: \n[c_lime]Online[/c]\n\nPlayers Online:\n"};
constinit CompiledString s_widestLine{"Players Online:"};
constinit CompiledString s_statusLine{"Server Status: "};
constexpr double kSprPanel = 627;
constexpr double kSprPanelNewVersion = 468;
}  // namespace

COMPILED_FUNCTION(dvl_Object_objOnline_Draw_0)
{
    CompiledFrame frame(dvl_Object_objOnline_Draw_0_entry, self, result, argc, args);
    const ScriptVar x = Compiled_GetMember(self, v_x);
    const ScriptVar y = Compiled_GetMember(self, v_y);
    double panel = kSprPanel, dy = 20;
    ScriptVar text;
    frame.Line(1);
    if (Compiled_GetMember(self, v_noConnection).Bool()) {
        text = ScriptVar(s_offline);
        dy = 24;
    } else if (Compiled_GetMember(self, v_actualVersion) != Compiled_GetMember(self, v_newVersion)) {
        panel = kSprPanelNewVersion;
        text = ScriptVar(s_newVersion);
        dy = 36;
    } else {
        text = ScriptVar(s_online) +
               Compiled_CallScript(dvl_Script_LetteringLiteral, self, other,
                                   Compiled_CallBuiltin(b_string, self, other, Compiled_GetMember(self, v_onlines)));
    }
    Compiled_CallBuiltin(b_draw_sprite, self, other, ScriptVar(panel), ScriptVar(0.0), x + ScriptVar(8.0),
                         y + ScriptVar(6.0));
    const double width = Compiled_CallBuiltin(b_sprite_get_width, self, other, ScriptVar(panel)).Real() - 8;
    const double scale = std::min(Screen_FitScale(self, other, ScriptVar(s_widestLine), 0.5, width),
                                  Screen_FitScale(self, other, ScriptVar(s_statusLine), 0.5, width));
    Screen_Letter(self, other, text, scale, 1, 1, x + ScriptVar(40.0), y + ScriptVar(dy));
    return frame.Return();
}
