// The asset scr_menu, the ranking window: five category tabs, each press
// asking the server for that top list, and the list last received, one
// numbered line per entry [value, vocation, name] with the vocation.
//
// function menu_ranking(gx, gy, device) {}
// function menu_ranking_draw() {
//     npcSelected = noone;
//     draw_sprite(80, 0, 160, 66);
//     lettering("Ranking").base_format("GUI_outline", c_white).scale(0.75).align(1, 1).draw(280, 66);
//     if (window_close_button(395, 60)) exit;
//     var labels = ["Level", "Melee", "Magic", "Ranged", "Shield"];
//     for (var k = 0; k < 5; k++) {
//         var tx = 165 + 48 * k, ty = 81;
//         draw_sprite(718, 0, tx, ty);
//         lettering(labels[k]).base_format("GUI_outline", c_white).scale(0.6).align(0, 0).draw(tx + 8, ty + 3);
//         if (window_pressed_on(718, tx, ty)) {
//             optionRank = labels[k];
//             scrSend({Type: "ranking", option: labels[k]});
//         }
//     }
//     for (var j = 0; j < array_length(rankList); j++) {
//         var e = rankList[j];
//         if (!is_array(e) || array_length(e) != 3) continue;
//         var ly = 139 + 21 * j;
//         if (ly > display_get_gui_height()) break;
//         if (array_contains(labels, optionRank))
//             lettering("Top 10 Ranking " + optionRank).base_format("GUI_outline", c_white).scale(0.65)
//                 .align(0, 0).draw(235, 111);
//         var suffix = "";
//         switch (e[1]) { case 1: suffix = " (Non-Voc)"; break; case 2: suffix = " (Knight)"; break;
//             case 4: suffix = " (Sorcerer)"; break; case 8: suffix = " (Paladin)"; break;
//             case 16: suffix = " (Druid)"; break; }
//         lettering(string(j + 1) + ". " + LetteringLiteral(string(e[2])) + suffix + " "
//                   + LetteringLiteral(string(e[0])))
//             .base_format("GUI_outline", c_white).scale(0.65).align(1, 1).draw(281, ly);
//     }
// }
//
// The names and values are the server's texts: cut to what the screen
// keeps and made literal for the markup. An entry that is not an array of
// three is skipped (its line stays empty); lines below the GUI's bottom
// (378 units) are not drawn.
#include <iterator>

#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/objGUI/objGUI.h"
#include "session/scrClient/scrClient_Events.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "hud/Hud_Handles.h"

namespace {
constinit CompiledString s_ranking_title{"Ranking"};
constinit CompiledString s_ranking{"ranking"};
constinit CompiledString s_heading{"Top 10 Ranking "};
constinit CompiledString s_dot{". "};
constinit CompiledString s_ranking_space{" "};
constinit CompiledString s_ranking_empty{""};
constinit CompiledString s_tabs[] = {"Level", "Melee", "Magic", "Ranged", "Shield"};
constinit CompiledString s_suffixes[] = {" (Non-Voc)", " (Knight)", " (Sorcerer)", " (Paladin)", " (Druid)"};
constexpr double kSuffixVocations[] = {1, 2, 4, 8, 16};
constexpr double kRankingSprPanel = 80;
constexpr double kRankingWhite = 16777215;
constexpr double kTabX = 165, kTabY = 81, kTabStep = 48;
constexpr double kLineX = 281, kLineTop = 139, kLineStep = 21;
// The GUI layer's height: lines below it are not drawn.
constexpr double kGuiBottom = 378;

// The suffix of a vocation number, by its exact value (a text of digits is
// no vocation number).
ScriptVar Suffix(const ScriptVar& vocation)
{
    if (!World_IsNumber(vocation)) return ScriptVar(s_ranking_empty);
    for (size_t k = 0; k < std::size(kSuffixVocations); ++k)
        if (vocation == ScriptVar(kSuffixVocations[k])) return ScriptVar(s_suffixes[k]);
    return ScriptVar(s_ranking_empty);
}

bool IsTab(const ScriptVar& option)
{
    for (const CompiledString& tab : s_tabs)
        if (option == ScriptVar(tab)) return true;
    return false;
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_menu_ranking)
{
    CompiledFrame frame(dvl_Script_menu_ranking_entry, self, result, argc, args);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_menu_ranking_draw)
{
    CompiledFrame frame(dvl_Script_menu_ranking_draw_entry, self, result, argc, args);
    frame.Line(7);
    Compiled_SetMember(self, v_npcSelected, ScriptVar(kNoone));
    frame.Line(8);
    scr_menu_Panel(self, other, kRankingSprPanel, 160, 66);
    frame.Line(9);
    objGUI_Text(self, other, s_ranking_title, kRankingWhite, 0.75, 1, 1, 280, 66);
    frame.Line(10);
    if (scr_menu_CloseButton(self, other, 395, 60)) return frame.Return();

    frame.Line(12);
    for (int k = 0; k < 5; ++k) {
        const double tx = kTabX + kTabStep * k, ty = kTabY;
        Compiled_CallBuiltin(b_draw_sprite, self, other, ScriptVar(kSprButton), ScriptVar(0.0), ScriptVar(tx),
                             ScriptVar(ty));
        objGUI_Text(self, other, s_tabs[k], kRankingWhite, 0.6, 0, 0, tx + 8, ty + 3);
        if (!scr_menu_PressedOn(self, other, kSprButton, tx, ty)) continue;
        frame.Line(17);
        Compiled_SetMember(self, v_optionRank, s_tabs[k]);
        frame.Line(18);
        ScriptVar msg = Compiled_NewStruct();
        Compiled_SetMember(msg, v_Type, s_ranking);
        Compiled_SetMember(msg, v_option, s_tabs[k]);
        Compiled_CallScript(dvl_Script_scrSend, self, other, msg, ScriptVar());
    }

    frame.Line(21);
    const ScriptVar list = Compiled_GetMember(self, v_rankList);
    if (!Compiled_CallBuiltin(b_is_array, self, other, list).Bool()) return frame.Return();
    for (int32_t j = 0; j < list.Length(); ++j) {
        frame.Line(22);
        const ScriptVar e = list[j];
        if (!Compiled_CallBuiltin(b_is_array, self, other, e).Bool() || e.Length() != 3) continue;
        const double ly = kLineTop + kLineStep * j;
        if (ly > kGuiBottom) break;
        frame.Line(26);
        const ScriptVar option = Compiled_GetMember(self, v_optionRank);
        if (IsTab(option)) objGUI_Text(self, other, ScriptVar(s_heading) + option, kRankingWhite, 0.65, 0, 0, 235, 111);
        frame.Line(33);
        auto shown = [&](const ScriptVar& v) {
            return scrClient_ShownText(Compiled_CallBuiltin(b_string, self, other, v), self, other);
        };
        const ScriptVar line = Compiled_CallBuiltin(b_string, self, other, ScriptVar(double(j + 1))) +
                               ScriptVar(s_dot) + shown(e[2]) + Suffix(e[1]) + ScriptVar(s_ranking_space) + shown(e[0]);
        objGUI_Text(self, other, line, kRankingWhite, 0.65, 1, 1, kLineX, ly);
    }
    return frame.Return();
}
