// The asset scr_menu, the account windows: the options hub "Account" (one
// button for each entry of optionsMenu, each opening its window), the
// disconnect question (a red warning while the player is in a fight) and
// the change-password window, which only opens the masked prompt.
//
// function menu_options(gx, gy, device) {}
// function menu_options_draw() {
//     npcSelected = noone;
//     draw_sprite(982, 0, 160, 66);
//     lettering("Account").base_format("GUI_outline", c_white).scale(0.75).align(1, 1).draw(285, 66);
//     if (window_close_button(395, 60)) exit;
//     for (var i = 0; i < array_length(optionsMenu); i++) {
//         var bx = 245, by = 91 + 24 * i, name = string(optionsMenu[i]);
//         draw_sprite(460, 0, bx, by);
//         lettering(name).base_format("GUI_outline", c_white).scale(0.6).align(1, 1).draw(bx + 45, by + 9);
//         if (window_pressed_on(460, bx, by)) {
//             show_debug_message(name);
//             switch (name) {
//             case "Store Shop": menu_clicked = true;
//                 menu_swap(menu_closed, menu_closed_draw, menu_ostrand_shop, menu_ostrand_shop_draw); break;
//             case "Harlun's Website": menu_clicked = true;
//                 menu_swap(menu_closed, menu_closed_draw, menu_website, menu_website_draw); break;
//             case "Change Password": menu_clicked = true;
//                 menu_swap(menu_closed, menu_closed_draw, menu_change_password, menu_change_password_draw); break;
//             }
//         }
//     }
// }
// function menu_disconnect(gx, gy, device) {}
// function menu_disconnect_draw() {
//     var p = global.playerIns;
//     if (!instance_exists(p)) exit;
//     var until = p.antilogout;
//     var fight = is_real(until) && until > get_ms_now();
//     draw_sprite(991, 0, 210, 66);
//     text(fight ? "[c_red]Warning![/c]\nYour are involved in a fight\nDo you really want to disconnect?"
//                : "Logout Window\nDo you really want to disconnect?", 285, 67);
//     draw_sprite(718, 0, 230, 88);
//     text(fight ? "[c_red]Disconnect[/c]" : "[c_lime]Disconnect[/c]", 253, 94);
//     draw_sprite(718, 0, 300, 88);
//     text("Cancel", 322, 96);
//     if (window_pressed_on(718, 230, 88)) game_restart();
//     else if (window_pressed_on(718, 300, 88)) window_close();
// }
// function menu_change_password(gx, gy, device) {}
// function menu_change_password_draw() {
//     hud_prompt_open("toChangePwd", "password", "Set your new password:", "");
//     window_close();
// }
//
// The fight lasts while antilogout, a time in ms that the server sets to
// now + 65 s, is later than now; a missing or non-number antilogout shows
// the plain question and is traced once until a number comes back. The
// new password is typed into a masked prompt and never drawn or traced;
// the HUD's Async Dialog event sends it and forgets it.
#include "foundation/Foundation_Scripts.h"
#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/Hud_Handles.h"
#include "hud/objGUI/objGUI.h"
#include "hud/objGUI/objGUI_Prompts.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "session/scrClient/scrClient_Events.h"

namespace {
constinit CompiledString s_account{"Account"};
constinit CompiledString s_storeShop{"Store Shop"};
constinit CompiledString s_website{"Harlun's Website"};
constinit CompiledString s_changePassword{"Change Password"};
constinit CompiledString s_fightMessage{
    "[c_red]Warning![/c]\nYour are involved in a fight\nDo you really want to disconnect?"};
constinit CompiledString s_plainMessage{"Logout Window\nDo you really want to disconnect?"};
constinit CompiledString s_fightConfirm{"[c_red]Disconnect[/c]"};
constinit CompiledString s_plainConfirm{"[c_lime]Disconnect[/c]"};
constinit CompiledString s_cancel{"Cancel"};
constinit CompiledString s_newPassword{"Set your new password:"};
constinit CompiledString s_account_empty{""};
constinit CompiledString s_noAntilogout{"Disconnect window: the player's antilogout is no number"};

constexpr double kSprOptionsFrame = 982, kSprEntry = 460, kSprDisconnectFrame = 991;
constexpr double kTitleScale = 0.75, kBodyScale = 0.6;
constexpr double kCloseX = 395, kCloseY = 60;
constexpr double kFrameX = 160, kFrameY = 66, kTitleX = 285, kTitleY = 66;
constexpr double kEntryX = 245, kEntryY = 91, kEntryStep = 24, kEntryLabelX = 45, kEntryLabelY = 9;
constexpr double kDiscFrameX = 210, kDiscFrameY = 66, kMessageX = 285, kMessageY = 67;
constexpr double kConfirmX = 230, kConfirmY = 88, kConfirmLabelX = 253, kConfirmLabelY = 94;
constexpr double kCancelX = 300, kCancelY = 88, kCancelLabelX = 322, kCancelLabelY = 96;

// The options entries and the window each opens.
struct Entry {
    const CompiledString& name;
    const CompiledVariable& input;
    const CompiledVariable& drawing;
};
const Entry kEntries[] = {{s_storeShop, v_menu_ostrand_shop, v_menu_ostrand_shop_draw},
                          {s_website, v_menu_website, v_menu_website_draw},
                          {s_changePassword, v_menu_change_password, v_menu_change_password_draw}};

void Text(VXObjectBase* self, VXObjectBase* other, const ScriptVar& text, double s, double x, double y)
{
    scr_menu_Text(self, other, text, kWindowWhite, s, 1, 1, x, y);
}

void Open(VXObjectBase* self, VXObjectBase* other, const Entry& entry)
{
    Compiled_SetMember(self, v_menu_clicked, ScriptVar(true));
    Compiled_CallScript(dvl_Script_menu_swap, self, other, Compiled_GetGlobal(v_menu_closed),
                        Compiled_GetGlobal(v_menu_closed_draw), Compiled_GetGlobal(entry.input),
                        Compiled_GetGlobal(entry.drawing));
}

// Whether the bad antilogout has been traced since the last good one.
bool g_antilogoutTraced = false;

// True while the player's fight lasts: antilogout is a later time than now.
bool InFight(VXObjectBase* self, VXObjectBase* other, const ScriptVar& player)
{
    const ScriptVar until = scrClient_Member(player, v_antilogout, "antilogout", self, other);
    if (!World_IsNumber(until)) {
        if (!g_antilogoutTraced) Compiled_CallBuiltin(b_show_debug_message, self, other, s_noAntilogout);
        g_antilogoutTraced = true;
        return false;
    }
    g_antilogoutTraced = false;
    return until.Real() > Compiled_CallScript(dvl_Script_get_ms_now, self, other).Real();
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_menu_options)
{
    CompiledFrame frame(dvl_Script_menu_options_entry, self, result, argc, args);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_menu_options_draw)
{
    CompiledFrame frame(dvl_Script_menu_options_draw_entry, self, result, argc, args);
    frame.Line(8);
    Compiled_SetMember(self, v_npcSelected, ScriptVar(kNoone));
    frame.Line(9);
    scr_menu_Panel(self, other, kSprOptionsFrame, kFrameX, kFrameY);
    frame.Line(10);
    Text(self, other, s_account, kTitleScale, kTitleX, kTitleY);
    frame.Line(11);
    if (scr_menu_CloseButton(self, other, kCloseX, kCloseY)) return frame.Return();
    const ScriptVar names = Compiled_GetMember(self, v_optionsMenu);
    if (!Compiled_CallBuiltin(b_is_array, self, other, names).Bool()) return frame.Return();
    for (int32_t i = 0; i < names.Length(); ++i) {
        frame.Line(13);
        const double bx = kEntryX, by = kEntryY + kEntryStep * i;
        const ScriptVar name = Compiled_CallBuiltin(b_string, self, other, names[i]);
        frame.Line(14);
        scr_menu_Sprite(self, other, kSprEntry, bx, by);
        frame.Line(15);
        Text(self, other, name, kBodyScale, bx + kEntryLabelX, by + kEntryLabelY);
        frame.Line(16);
        if (!scr_menu_PressedOn(self, other, kSprEntry, bx, by)) continue;
        frame.Line(17);
        Compiled_CallBuiltin(b_show_debug_message, self, other, name);
        frame.Line(18);
        for (const Entry& entry : kEntries)
            if (name == ScriptVar(entry.name)) {
                Open(self, other, entry);
                break;
            }
    }
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_menu_disconnect)
{
    CompiledFrame frame(dvl_Script_menu_disconnect_entry, self, result, argc, args);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_menu_disconnect_draw)
{
    CompiledFrame frame(dvl_Script_menu_disconnect_draw_entry, self, result, argc, args);
    frame.Line(31);
    const ScriptVar p = Compiled_GetGlobal(v_playerIns);
    frame.Line(32);
    if (Compiled_CallBuiltin(b_is_struct, self, other, p).Bool() ||
        !Compiled_CallBuiltin(b_instance_exists, self, other, p).Bool())
        return frame.Return();
    frame.Line(34);
    const bool fight = InFight(self, other, p);
    frame.Line(35);
    scr_menu_Panel(self, other, kSprDisconnectFrame, kDiscFrameX, kDiscFrameY);
    frame.Line(36);
    Text(self, other, fight ? s_fightMessage : s_plainMessage, kBodyScale, kMessageX, kMessageY);
    frame.Line(38);
    scr_menu_Sprite(self, other, kSprButton, kConfirmX, kConfirmY);
    frame.Line(39);
    Text(self, other, fight ? s_fightConfirm : s_plainConfirm, kBodyScale, kConfirmLabelX, kConfirmLabelY);
    frame.Line(40);
    scr_menu_Sprite(self, other, kSprButton, kCancelX, kCancelY);
    frame.Line(41);
    Text(self, other, s_cancel, kBodyScale, kCancelLabelX, kCancelLabelY);
    frame.Line(42);
    if (scr_menu_PressedOn(self, other, kSprButton, kConfirmX, kConfirmY)) {
        Compiled_CallBuiltin(b_game_restart, self, other);
    } else {
        frame.Line(43);
        if (scr_menu_PressedOn(self, other, kSprButton, kCancelX, kCancelY)) scr_menu_Close(self);
    }
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_menu_change_password)
{
    CompiledFrame frame(dvl_Script_menu_change_password_entry, self, result, argc, args);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_menu_change_password_draw)
{
    CompiledFrame frame(dvl_Script_menu_change_password_draw_entry, self, result, argc, args);
    frame.Line(47);
    objGUI_OpenPrompt(self, other, v_toChangePwd, objGUI_PromptKind::Password, s_newPassword, s_account_empty);
    frame.Line(48);
    scr_menu_Close(self);
    return frame.Return();
}

void scr_menu_BindAccount(VXObjectBase* self)
{
    Compiled_BindFunction(self, v_menu_options, dvl_Script_menu_options);
    Compiled_BindFunction(self, v_menu_options_draw, dvl_Script_menu_options_draw);
    Compiled_BindFunction(self, v_menu_disconnect, dvl_Script_menu_disconnect);
    Compiled_BindFunction(self, v_menu_disconnect_draw, dvl_Script_menu_disconnect_draw);
    Compiled_BindFunction(self, v_menu_change_password, dvl_Script_menu_change_password);
    Compiled_BindFunction(self, v_menu_change_password_draw, dvl_Script_menu_change_password_draw);
}
