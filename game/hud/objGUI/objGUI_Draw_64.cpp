// objGUI, Draw GUI: the whole HUD, one pass in a fixed order, each step over
// the ones before: the button row, the change-name button, the anti-logout
// line, the player's bars with their figures, ping and frame rate, the PvP
// toggle, the hotkey menu and bar, the chat box, the task tracker, the open
// window and the minimap.
//
// var player = global.playerIns;
// for (var k = 0; k < array_length(pad); k++) {
//     var b = pad[k];
//     draw_sprite_ext(b.spr, 0, b.x, b.y, 1, 1, 0, c_white, 0.65);
//     lettering(b.txt).base_format("GUI_outline", c_white).scale(0.6).align(1, 1)
//         .draw(b.x + 22, b.y + (b.txt == "[c_red]Disconnect[/c]" ? 6 : 8));
// }
// if (player.canChangeName == true) {
//     draw_sprite(592, image_index, 281, 1);
//     if (device_mouse_check_button_pressed(0, mb_any) && point_in_rectangle(device_mouse_x_to_gui(0),
//         device_mouse_y_to_gui(0), 281, 1, 281 + sprite_get_width(592), 1 + sprite_get_height(592))
//         && !window_holds(device_mouse_x_to_gui(0), device_mouse_y_to_gui(0))) change_name();
// }
// var now = get_ms_now();
// lettering("Antilogout: " + timeToString(player.antilogout - now, undefined)).base_format("GUI_outline", c_white)
//     .scale(0.5).align(0, 0).draw(8, 42);
// if (instance_exists(player)) {
//     var hp = player.hp, mp = player.mp, L = player.level, F = global.formulaVariation;
//     var expCur = ceil((F * power(L - 1, 3) - 150 * sqr(L - 1) + 400 * (L - 1)) / 3);
//     var expNext = ceil((F * power(L, 3) - 150 * sqr(L) + 400 * L) / 3);
//     var pct = ceil(player.experience / (expNext - expCur) * 100), pctText = string(pct) + "%";
//     draw_healthbar(1, 1, 80, 12, player.hp / player.maxHp * 100, c_black, c_red, c_red, 0, true, true);
//     draw_healthbar(1, 14, 80, 26, player.mp / player.maxMp * 100, c_black, c_purple, c_purple, 0, true, true);
//     draw_healthbar(1, 28, 80, 40, pct, c_black, c_yellow, c_yellow, 0, true, true);
//     (texts: hp/maxHp at (35, 7), mp/maxMp at (35, 21), pctText at (35, 34), centred, 0.65;
//      "Ping: " + string(global.Ping) + "ms" at (1, 366), "Fps: " + string(fps) at (1, 354), left/top, 0.65)
// }
// var w = sprite_get_width(162), h = sprite_get_height(162);
// var tx = 300 - w + 270, ty = 5 + h;
// var rect = {x1: tx, y1: ty, x2: tx + w, y2: ty + h};
// switch (optPvp) { case 0: case 1: case 2:
//     draw_sprite_ext([162, 907, 1003][optPvp], 1, tx, ty + 2, 1, 1, image_angle, c_white, image_alpha);
//     if (device_mouse_check_button_pressed(0, mb_any) && point_in_rectangle(mx, my, rect.x1, rect.y1, rect.x2, rect.y2)
//         && !window_holds(mx, my)) {
//         scrSend({Type: "PvPSet", enable: optPvp});
//         if (optPvp != 0 && instance_exists(attackTarget) && attackTarget.object_index == objOtherPlayer) setTarget(noone);
//     }
// }
// if (hotkey_menu) hotkey_menu_draw(); hotkey_bar_draw();   (objGUI_Draw_Hotkeys.cpp)
// draw_sprite_ext(928, 0, 300, 315, 1, 1, 0, c_white, 0.65);
// draw_sprite(619, 0, 300, 362);
// (text "Click here to send a message...", c_white, 0.6, left/top, at (198, 366))
// if (device_mouse_check_button_released(0, mb_any) && point_in_rectangle(device_mouse_x_to_gui(0),
//     device_mouse_y_to_gui(0), 195, 362, 195 + sprite_get_width(619), 362 + sprite_get_height(619))
//     && menu_state == menu_closed) textWrite = {request: get_string_async("Message to send:", "")};
// var first = max(0, array_length(chatMessages) - 6);
// for (var j = first; j < array_length(chatMessages); j++) {
//     var ly = 316 + (j - first) * 7.5;
//     var m = chatMessages[j];
//     if (instance_exists(m.owner) && variable_instance_exists(m.owner, "level")) {
//         var who = string(m.owner.name);
//         var text = LetteringLiteral(who + "[" + string(m.level) + "]: " + string(m.msgs));
//         (text, who == "Harlun" || who == global.STAFF_NAME ? c_red : c_yellow, 0.55, left/top, at (197, ly))
//     }
// }
// if (array_length(chatMessages) > 6) array_delete(chatMessages, 0, 1);
// var ty = 78, task = player.currentTask, bonus = player.experienceBonus;
// if (task != -1) {
//     var monsterName = "";
//     for (var k = 0; k < array_length(global.tasksLists); k++)
//         if (global.tasksLists[k].idTask == task) { monsterName = global.tasksLists[k].monster.name[0]; break; }
//     if (bonus != 0) ty = 70;
//     ("You have killed " + string(player.taskKills) + " " + monsterName + "s", c_white, 0.5, left/top, at (98, 126 + ty))
// }
// if (bonus != 0) {
//     if (task != -1) ty = 78;
//     ("Experience bonus expires in: " + timeToString(bonus - get_ms_now(), undefined), c_white, 0.5,
//      left/top, at (98, 126 + ty))
// }
// menu_held = []; menu_held_draw = menu_state_draw;   // what the window holds (scr_menu_window.cpp)
// method(self, menu_state_draw)();
// player = global.playerIns;
// if (!surface_exists(surfMinimap)) refreshMapBG();
// draw_surface_part(surfMinimap, player.x / 32 - 38, player.y / 32 - 38, 76, 76, map_x, map_y);
// draw_circle_colour(map_x + 37, map_y + 37, 1, c_black, c_black, false);
// draw_circle_colour(map_x + 37, map_y + 37, 0.5, c_white, c_white, false);
// draw_sprite(845, 0, 8, 52);
//
// Without the local player the steps that read it (change-name, anti-logout,
// bars, task tracker, minimap) are skipped. The player's figures are server
// data: a value that is no finite number shows as `string` gives it and
// fills no bar; a maximum of 0, or an experience table that needs no
// experience for the level, fills nothing and shows "0%" instead of
// dividing by zero. The figures show the numbers as sent, past their
// maximum too (104% over a full bar between a kill and the server's
// level-up, 120/100 over a full one). Whatever the values, a bar fills at
// most its frame and its figure stays inside it: a figure too wide for its
// bar at 0.65 is drawn smaller. The toggle and the target upkeep drop a
// player target with setTarget(noone), so that the server hears of it.
//
// The chat panel and field are 210 units wide around their x (origin 105,
// 0), so the field drawn at x 300 covers the click rectangle from x 195.
// A chat line shows the speaker, the level in its brackets and the words
// exactly as sent: none of them can set a colour, a sprite or a font. A
// record that is no struct, or whose speaker is gone or has no level,
// keeps its row empty. The box shows the last six records on its six
// rows: records that arrive faster than the passes trim them (two lines in
// one message) are never drawn below the sixth row, over the field. The
// chat history loses one record per pass once it holds more than six (the
// server-message handler caps it, so a flood cannot outgrow this). A task
// or bonus that is no number, a task record that names no monster, or a
// kill count that is no number draws no line.
#include "foundation/Foundation_Scripts.h"
#include "foundation/Hud_Fit.h"
#include "foundation/Screens.h"
#include "foundation/Session.h"
#include "foundation/World.h"
#include "world/Plates.h"
#include "hud/objGUI/objGUI.h"
#include "hud/objGUI/objGUI_Prompts.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "session/scrClient/scrClient_Events.h"
#include "hud/Hud_Handles.h"

#include <algorithm>
#include <cmath>
#include <vector>

RValue& dvl_Script_change_name(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

namespace {
constinit CompiledString s_objGUIDraw64_empty{""};
constinit CompiledString s_open{"["};
constinit CompiledString s_close{"]"};
constinit CompiledString s_objGUIDraw64_colon{": "};
constinit CompiledString s_slash{"/"};
constinit CompiledString s_percent{"%"};
constinit CompiledString s_zeroPercent{"0%"};
constinit CompiledString s_objGUIDraw64_GUI_outline{"GUI_outline"};
constinit CompiledString s_disconnect{"[c_red]Disconnect[/c]"};
constinit CompiledString s_antilogout{"Antilogout: "};
constinit CompiledString s_ping{"Ping: "};
constinit CompiledString s_ms{"ms"};
constinit CompiledString s_fps{"Fps: "};
constinit CompiledString s_PvPSet{"PvPSet"};
constinit CompiledString s_clickToSend{"Click here to send a message..."};
constinit CompiledString s_messageToSend{"Message to send:"};
constinit CompiledString s_killed{"You have killed "};
constinit CompiledString s_space{" "};
constinit CompiledString s_plural{"s"};
constinit CompiledString s_bonus{"Experience bonus expires in: "};
constexpr double kObjGUIDraw64Black = 0, kObjGUIDraw64Red = 255, kPurple = 8388736, kObjGUIDraw64Yellow = 65535;  // kWhite: Screens.h
constexpr double kObjGUIDraw64MouseAny = -1;
// The chat box: six rows 7.5 apart, the last six records on them.
constexpr double kChatRow = 7.5, kChatRows = 6, kChatScale = 0.55;
constexpr double kRowAlpha = 0.65;

// The three bars: rectangle, fill colour and the centre line of the figure
// over it.
struct Bar {
    double x1, y1, x2, y2, colour, figureY;
};
constexpr Bar kBars[] = {{1, 1, 80, 12, kObjGUIDraw64Red, 7}, {1, 14, 80, 26, kPurple, 21}, {1, 28, 80, 40, kObjGUIDraw64Yellow, 34}};
// The figures over the bars: scale, centre x, and the room kept between a
// figure and its bar's ends.
constexpr double kFigureScale = 0.65, kFigureX = 35, kFigureMargin = 1;

// lettering(text).base_format("GUI_outline", colour).scale(s).align(h, v).draw(x, y)
// The HUD's own texts (the top bar, the figures, the chat box, the task
// lines) are fitted to the layout's line height (Screen_HudFit); the
// windows' texts through objGUI_Text keep their scales (`fit` false).
void Text(VXObjectBase* self, VXObjectBase* other, const ScriptVar& text, double colour, double s, double h, double v,
          double x, double y, bool fit = true)
{
    ScriptVar chain = Compiled_CallMethod(Compiled_GetGlobal(v_lettering), self, other, text);
    chain = Compiled_CallMember(chain, v_base_format, self, s_objGUIDraw64_GUI_outline, ScriptVar(colour));
    chain = Compiled_CallMember(chain, v_scale, self, ScriptVar(fit ? s * Screen_HudFit(self, other) : s));
    chain = Compiled_CallMember(chain, v_align, self, ScriptVar(h), ScriptVar(v));
    Compiled_CallMember(chain, v_draw, self, ScriptVar(x), ScriptVar(y));
}

bool Exists(const ScriptVar& ins, VXObjectBase* self, VXObjectBase* other)
{
    return !Compiled_CallBuiltin(b_is_struct, self, other, ins).Bool() &&
           Compiled_CallBuiltin(b_instance_exists, self, other, ins).Bool();
}

// An edge (check: pressed or released) of any button of mouse device 0 with
// the pointer inside the rectangle (edges in).
bool MouseEdgeIn(CompiledBuiltin& check, VXObjectBase* self, VXObjectBase* other, double x1, double y1, double x2,
                 double y2)
{
    if (!Compiled_CallBuiltin(check, self, other, ScriptVar(0.0), ScriptVar(kObjGUIDraw64MouseAny)).Bool()) return false;
    const ScriptVar mx = Compiled_CallBuiltin(b_device_mouse_x_to_gui, self, other, ScriptVar(0.0));
    const ScriptVar my = Compiled_CallBuiltin(b_device_mouse_y_to_gui, self, other, ScriptVar(0.0));
    return Compiled_CallBuiltin(b_point_in_rectangle, self, other, mx, my, ScriptVar(x1), ScriptVar(y1), ScriptVar(x2),
                                ScriptVar(y2))
        .Bool();
}

// A press on one of the HUD's own buttons; a press that the open window
// holds is the window's alone.
bool PressedIn(VXObjectBase* self, VXObjectBase* other, double x1, double y1, double x2, double y2)
{
    if (!MouseEdgeIn(b_device_mouse_check_button_pressed, self, other, x1, y1, x2, y2)) return false;
    const double mx = Compiled_CallBuiltin(b_device_mouse_x_to_gui, self, other, ScriptVar(0.0)).Real();
    const double my = Compiled_CallBuiltin(b_device_mouse_y_to_gui, self, other, ScriptVar(0.0)).Real();
    return !scr_menu_Holds(self, mx, my);
}

// part / whole as a percentage, 0 when either is no finite number or the
// whole is 0.
double Percent(const ScriptVar& part, const ScriptVar& whole)
{
    if (!World_IsNumber(part) || !World_IsNumber(whole) || whole.Real() == 0) return 0;
    return part.Real() / whole.Real() * 100;
}

// A bar's figure, centred where the layout places it and made smaller when
// at its scale it would reach past either end of the bar (less the margin),
// so that any figure stays in its box. The figure is server data: it is
// made literal for the markup, and a text past the length the screen keeps
// is cut (only a hostile value is that long).
void Figure(VXObjectBase* self, VXObjectBase* other, const ScriptVar& figure, const Bar& bar)
{
    const ScriptVar text = scrClient_ShownText(figure, self, other);
    const double half = std::min(kFigureX - bar.x1, bar.x2 - kFigureX) - kFigureMargin;
    const double scale = Screen_FitScale(self, other, text, kFigureScale * Screen_HudFit(self, other), 2 * half);
    Text(self, other, text, kWhite, scale, 1, 1, kFigureX, bar.figureY, false);
}

// The experience needed to reach level L (the server's cubic table).
double ExperienceFor(double F, double L)
{
    return std::ceil((F * L * L * L - 150 * L * L + 400 * L) / 3);
}

void ButtonRow(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar pad = Compiled_GetMember(self, v_pad);
    if (!Compiled_CallBuiltin(b_is_array, self, other, pad).Bool()) return;
    const int32_t n = pad.Length();
    for (int32_t k = 0; k < n; ++k) {
        const ScriptVar b = pad[k];
        // Entries that were never built (pad[12]) are skipped.
        if (!Compiled_CallBuiltin(b_is_struct, self, other, b).Bool()) continue;
        const ScriptVar x = Compiled_GetMember(b, v_x), y = Compiled_GetMember(b, v_y);
        Compiled_CallBuiltin(b_draw_sprite_ext, self, other, Compiled_GetMember(b, v_spr), ScriptVar(0.0), x, y,
                             ScriptVar(1.0), ScriptVar(1.0), ScriptVar(0.0), ScriptVar(kWhite), ScriptVar(kRowAlpha));
        const ScriptVar txt = Compiled_GetMember(b, v_txt);
        if (txt == ScriptVar(s_objGUIDraw64_empty)) continue;
        const double lift = txt == ScriptVar(s_disconnect) ? 6 : 8;
        Text(self, other, txt, kWhite, 0.6, 1, 1, x.Real() + 22, y.Real() + lift);
    }
}

bool CanChangeName(VXObjectBase* self, VXObjectBase* other, const ScriptVar& player)
{
    return scrClient_Member(player, v_canChangeName, "canChangeName", self, other) == ScriptVar(true);
}

// The change-name button's right and bottom edges: its sprite's size from
// where it is drawn.
void ChangeNameCorner(VXObjectBase* self, VXObjectBase* other, double& right, double& bottom)
{
    right = kChangeNameX + Compiled_CallBuiltin(b_sprite_get_width, self, other, ScriptVar(kSprChangeName)).Real();
    bottom = kChangeNameY + Compiled_CallBuiltin(b_sprite_get_height, self, other, ScriptVar(kSprChangeName)).Real();
}

void ChangeName(VXObjectBase* self, VXObjectBase* other, const ScriptVar& player)
{
    if (!CanChangeName(self, other, player)) return;
    Compiled_CallBuiltin(b_draw_sprite, self, other, ScriptVar(kSprChangeName), Compiled_GetMember(self, v_image_index),
                         ScriptVar(kChangeNameX), ScriptVar(kChangeNameY));
    double right, bottom;
    ChangeNameCorner(self, other, right, bottom);
    if (PressedIn(self, other, kChangeNameX, kChangeNameY, right, bottom))
        Compiled_CallScript(dvl_Script_change_name, self, other);
}

void Antilogout(VXObjectBase* self, VXObjectBase* other, const ScriptVar& player)
{
    const ScriptVar now = Compiled_CallScript(dvl_Script_get_ms_now, self, other);
    const ScriptVar until = scrClient_Member(player, v_antilogout, "antilogout", self, other);
    const ScriptVar left = World_IsNumber(until) ? Compiled_CallScript(dvl_Script_timeToString, self, other,
                                                                       until - now, ScriptVar())
                                                 : ScriptVar(s_objGUIDraw64_empty);
    Text(self, other, ScriptVar(s_antilogout) + left, kWhite, 0.5, 0, 0, 8, 42);
}

void PlayerBlock(VXObjectBase* self, VXObjectBase* other, const ScriptVar& player)
{
    auto member = [&](const CompiledVariable& v, const char* name) {
        return scrClient_Member(player, v, name, self, other);
    };
    const ScriptVar hp = member(v_hp, "hp"), mp = member(v_mp, "mp"), L = member(v_level, "level");
    const ScriptVar maxHp = member(v_maxHp, "maxHp"), maxMp = member(v_maxMp, "maxMp");
    const ScriptVar F = Compiled_CallBuiltin(b_variable_global_exists, self, other, ScriptVar("formulaVariation")).Bool()
                            ? Compiled_GetGlobal(v_formulaVariation)
                            : ScriptVar();
    const ScriptVar experience = member(v_experience, "experience");
    double pct = 0;
    ScriptVar pctText(s_zeroPercent);
    if (World_IsNumber(L) && World_IsNumber(F) && World_IsNumber(experience)) {
        const double expCur = ExperienceFor(F.Real(), L.Real() - 1);
        const double expNext = ExperienceFor(F.Real(), L.Real());
        const double need = expNext - expCur;
        if (need != 0 && std::isfinite(need)) {
            pct = std::ceil(experience.Real() / need * 100);
            pctText = Compiled_CallBuiltin(b_string, self, other, ScriptVar(pct)) + ScriptVar(s_percent);
        }
    }
    const double amounts[] = {Percent(hp, maxHp), Percent(mp, maxMp), std::isfinite(pct) ? pct : 0};
    for (int k = 0; k < 3; ++k) {
        const Bar& b = kBars[k];
        Compiled_CallBuiltin(b_draw_healthbar, self, other, ScriptVar(b.x1), ScriptVar(b.y1), ScriptVar(b.x2),
                             ScriptVar(b.y2), ScriptVar(std::clamp(amounts[k], 0.0, 100.0)), ScriptVar(kObjGUIDraw64Black),
                             ScriptVar(b.colour), ScriptVar(b.colour), ScriptVar(0.0), ScriptVar(true),
                             ScriptVar(true));
    }
    auto str = [&](const ScriptVar& v) { return Compiled_CallBuiltin(b_string, self, other, v); };
    Figure(self, other, str(hp) + ScriptVar(s_slash) + str(maxHp), kBars[0]);
    Figure(self, other, str(mp) + ScriptVar(s_slash) + str(maxMp), kBars[1]);
    Figure(self, other, pctText, kBars[2]);
    const ScriptVar ping = Compiled_CallBuiltin(b_variable_global_exists, self, other, ScriptVar("Ping")).Bool()
                               ? Compiled_GetGlobal(v_Ping)
                               : ScriptVar();
    Text(self, other, ScriptVar(s_ping) + str(ping) + ScriptVar(s_ms), kWhite, 0.65, 0, 0, 1, 366);
    Text(self, other, ScriptVar(s_fps) + str(Compiled_GetGlobal(v_fps)), kWhite, 0.65, 0, 0, 1, 354);
}

void PvpToggle(VXObjectBase* self, VXObjectBase* other)
{
    const double w = Compiled_CallBuiltin(b_sprite_get_width, self, other, ScriptVar(kSprPvp[0])).Real();
    const double h = Compiled_CallBuiltin(b_sprite_get_height, self, other, ScriptVar(kSprPvp[0])).Real();
    const double tx = 300 - w + 270, ty = 5 + h;
    const ScriptVar mode = Compiled_GetMember(self, v_optPvp);
    const uint32_t kind = mode.Kind();
    if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL) return;
    const double m = mode.Real();
    if (m != 0 && m != 1 && m != 2) return;
    Compiled_CallBuiltin(b_draw_sprite_ext, self, other, ScriptVar(kSprPvp[int(m)]), ScriptVar(1.0), ScriptVar(tx),
                         ScriptVar(ty + 2), ScriptVar(1.0), ScriptVar(1.0), Compiled_GetMember(self, v_image_angle),
                         ScriptVar(kWhite), Compiled_GetMember(self, v_image_alpha));
    if (!PressedIn(self, other, tx, ty, tx + w, ty + h)) return;
    ScriptVar msg = Compiled_NewStruct();
    Compiled_SetMember(msg, v_Type, s_PvPSet);
    Compiled_SetMember(msg, v_enable, ScriptVar(m));
    Compiled_CallScript(dvl_Script_scrSend, self, other, msg, ScriptVar());
    if (m == 0) return;
    const ScriptVar target = Compiled_GetMember(self, v_attackTarget);
    if (Exists(target, self, other) && Compiled_GetMember(target, v_object_index) == ScriptVar(kObjOtherPlayer))
        Compiled_CallMethod(Compiled_GetMember(self, v_setTarget), self, other, ScriptVar(kNoone));
}

bool ReleasedIn(VXObjectBase* self, VXObjectBase* other, double x1, double y1, double x2, double y2)
{
    return MouseEdgeIn(b_device_mouse_check_button_released, self, other, x1, y1, x2, y2);
}

// One record's line: its text (literal) and whether its speaker is staff;
// false when the record shows nothing.
bool ChatLine(VXObjectBase* self, VXObjectBase* other, const ScriptVar& m, ScriptVar* text, bool* staff)
{
    if (!Compiled_CallBuiltin(b_is_struct, self, other, m).Bool()) return false;
    const ScriptVar owner = Compiled_GetMember(m, v_owner);
    if (!Exists(owner, self, other) ||
        !Compiled_CallBuiltin(b_variable_instance_exists, self, other, owner, ScriptVar("level")).Bool())
        return false;
    const ScriptVar name = scrClient_Member(owner, v_name, "name", self, other);
    auto str = [&](const ScriptVar& v) { return Compiled_CallBuiltin(b_string, self, other, v); };
    *text = scrClient_ShownText(str(name) + ScriptVar(s_open) + str(Compiled_GetMember(m, v_level)) +
                                    ScriptVar(s_close) + ScriptVar(s_objGUIDraw64_colon) + str(Compiled_GetMember(m, v_msgs)),
                                self, other);
    *staff = Plate_IsStaff(name);
    return true;
}

// Step 9: the panel, the field that opens the message prompt on a release
// while no window is open, the lines, and one record trimmed after drawing.
void ChatBox(VXObjectBase* self, VXObjectBase* other)
{
    Compiled_CallBuiltin(b_draw_sprite_ext, self, other, ScriptVar(kSprChatPanel), ScriptVar(0.0), ScriptVar(300.0),
                         ScriptVar(315.0), ScriptVar(1.0), ScriptVar(1.0), ScriptVar(0.0), ScriptVar(kWhite),
                         ScriptVar(kRowAlpha));
    Compiled_CallBuiltin(b_draw_sprite, self, other, ScriptVar(kSprChatField), ScriptVar(0.0), ScriptVar(300.0),
                         ScriptVar(362.0));
    Text(self, other, ScriptVar(s_clickToSend), kWhite, 0.6, 0, 0, 198, 366);
    const double w = Compiled_CallBuiltin(b_sprite_get_width, self, other, ScriptVar(kSprChatField)).Real();
    const double h = Compiled_CallBuiltin(b_sprite_get_height, self, other, ScriptVar(kSprChatField)).Real();
    if (ReleasedIn(self, other, 195, 362, 195 + w, 362 + h) &&
        Compiled_GetMember(self, v_menu_state) == Compiled_GetGlobal(v_menu_closed))
        objGUI_OpenPrompt(self, other, v_textWrite, objGUI_PromptKind::Text, s_messageToSend, s_objGUIDraw64_empty);
    for (const objGUI_Line& line : objGUI_ChatLines(self, other))
        Text(self, other, line.text, line.colour, kChatScale, 0, 0, line.x, line.y);
    const ScriptVar history = Compiled_GetMember(self, v_chatMessages);
    if (Compiled_CallBuiltin(b_is_array, self, other, history).Bool() && history.Length() > int32_t(kChatRows))
        Compiled_CallBuiltin(b_array_delete, self, other, history, ScriptVar(0.0), ScriptVar(1.0));
}

// The name of the first monster of the task record `task`, or false when
// the record that names the task is malformed ("" when none names it).
bool TaskMonster(VXObjectBase* self, VXObjectBase* other, const ScriptVar& task, ScriptVar* monster)
{
    *monster = ScriptVar(s_objGUIDraw64_empty);
    if (!Compiled_CallBuiltin(b_variable_global_exists, self, other, ScriptVar("tasksLists")).Bool()) return true;
    const ScriptVar lists = Compiled_GetGlobal(v_tasksLists);
    if (!Compiled_CallBuiltin(b_is_array, self, other, lists).Bool()) return true;
    for (int32_t k = 0; k < lists.Length(); ++k) {
        const ScriptVar record = lists[k];
        if (!Compiled_CallBuiltin(b_is_struct, self, other, record).Bool()) continue;
        if (!(Compiled_GetMember(record, v_idTask) == task)) continue;
        const ScriptVar monsterRecord = Compiled_GetMember(record, v_monster);
        if (!Compiled_CallBuiltin(b_is_struct, self, other, monsterRecord).Bool()) return false;
        const ScriptVar names = Compiled_GetMember(monsterRecord, v_name);
        if (!Compiled_CallBuiltin(b_is_array, self, other, names).Bool() || names.Length() < 1 ||
            names[0].Kind() != VALUE_STRING)
            return false;
        *monster = names[0];
        return true;
    }
    return true;
}

void TaskTracker(VXObjectBase* self, VXObjectBase* other, const ScriptVar& player)
{
    for (const objGUI_Line& line : objGUI_TaskLines(self, other, player))
        Text(self, other, line.text, line.colour, 0.5, 0, 0, line.x, line.y);
}

// Step 12: 76 x 76 tiles around the player at one pixel a tile, the dot at
// its middle and the frame; the picture is made again when it was lost.
void Minimap(VXObjectBase* self, VXObjectBase* other, const ScriptVar& player)
{
    if (!Compiled_CallBuiltin(b_surface_exists, self, other, Compiled_GetMember(self, v_surfMinimap)).Bool())
        Compiled_CallMethod(Compiled_GetMember(self, v_refreshMapBG), self, other);
    const ScriptVar surface = Compiled_GetMember(self, v_surfMinimap);
    const ScriptVar mx = Compiled_GetMember(self, v_map_x), my = Compiled_GetMember(self, v_map_y);
    const ScriptVar px = Compiled_GetMember(player, v_x), py = Compiled_GetMember(player, v_y);
    if (Compiled_CallBuiltin(b_surface_exists, self, other, surface).Bool())
        Compiled_CallBuiltin(b_draw_surface_part, self, other, surface, px / ScriptVar(kTile) - ScriptVar(38.0),
                             py / ScriptVar(kTile) - ScriptVar(38.0), ScriptVar(76.0), ScriptVar(76.0), mx, my);
    const ScriptVar cx = mx + ScriptVar(37.0), cy = my + ScriptVar(37.0);
    Compiled_CallBuiltin(b_draw_circle_colour, self, other, cx, cy, ScriptVar(1.0), ScriptVar(kObjGUIDraw64Black),
                         ScriptVar(kObjGUIDraw64Black), ScriptVar(false));
    Compiled_CallBuiltin(b_draw_circle_colour, self, other, cx, cy, ScriptVar(0.5), ScriptVar(kWhite),
                         ScriptVar(kWhite), ScriptVar(false));
    Compiled_CallBuiltin(b_draw_sprite, self, other, ScriptVar(kSprMinimapFrame), ScriptVar(0.0), ScriptVar(8.0),
                         ScriptVar(52.0));
}
}  // namespace

bool objGUI_OnChangeName(VXObjectBase* self, VXObjectBase* other, double gx, double gy)
{
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    if (!Exists(player, self, other) || !CanChangeName(self, other, player)) return false;
    double right, bottom;
    ChangeNameCorner(self, other, right, bottom);
    return gx >= kChangeNameX && gy >= kChangeNameY && gx <= right && gy <= bottom;
}

void objGUI_Text(VXObjectBase* self, VXObjectBase* other, const ScriptVar& text, double colour, double s, double h,
                 double v, double x, double y)
{
    Text(self, other, text, colour, s, h, v, x, y, false);
}

std::vector<objGUI_Line> objGUI_ChatLines(VXObjectBase* self, VXObjectBase* other)
{
    std::vector<objGUI_Line> lines;
    const ScriptVar history = Compiled_GetMember(self, v_chatMessages);
    if (!Compiled_CallBuiltin(b_is_array, self, other, history).Bool()) return lines;
    const int32_t first = std::max(0, history.Length() - int32_t(kChatRows));
    for (int32_t j = first; j < history.Length(); ++j) {
        const double ly = 316 + (j - first) * kChatRow;
        ScriptVar text;
        bool staff = false;
        if (ChatLine(self, other, history[j], &text, &staff)) lines.push_back({text, staff ? kObjGUIDraw64Red : kObjGUIDraw64Yellow, 197, ly});
    }
    return lines;
}

std::vector<objGUI_Line> objGUI_TaskLines(VXObjectBase* self, VXObjectBase* other, const ScriptVar& player)
{
    std::vector<objGUI_Line> lines;
    const ScriptVar task = scrClient_Member(player, v_currentTask, "currentTask", self, other);
    const ScriptVar bonus = scrClient_Member(player, v_experienceBonus, "experienceBonus", self, other);
    const bool onTask = World_IsNumber(task) && task.Real() != -1;
    const bool hasBonus = World_IsNumber(bonus) && bonus.Real() != 0;
    double ty = 78;
    if (onTask) {
        const ScriptVar kills = scrClient_Member(player, v_taskKills, "taskKills", self, other);
        ScriptVar monster;
        if (World_IsNumber(kills) && TaskMonster(self, other, task, &monster)) {
            const ScriptVar text = ScriptVar(s_killed) + Compiled_CallBuiltin(b_string, self, other, kills) +
                                   ScriptVar(s_space) + monster + ScriptVar(s_plural);
            if (hasBonus) ty = 70;
            lines.push_back({scrClient_ShownText(text, self, other), kWhite, 98, 126 + ty});
        }
    }
    if (hasBonus) {
        const ScriptVar now = Compiled_CallScript(dvl_Script_get_ms_now, self, other);
        const ScriptVar left = Compiled_CallScript(dvl_Script_timeToString, self, other, bonus - now, ScriptVar());
        ty = 78;
        lines.push_back({ScriptVar(s_bonus) + left, kWhite, 98, 126 + ty});
    }
    return lines;
}

COMPILED_FUNCTION(dvl_Object_objGUI_Draw_64)
{
    CompiledFrame frame(dvl_Object_objGUI_Draw_64_entry, self, result, argc, args);
    frame.Line(1);
    ScriptVar player = Compiled_GetGlobal(v_playerIns);
    bool here = Exists(player, self, other);
    frame.Line(2);
    ButtonRow(self, other);
    frame.Line(8);
    if (here) ChangeName(self, other, player);
    frame.Line(13);
    if (here) Antilogout(self, other, player);
    frame.Line(16);
    if (here) PlayerBlock(self, other, player);
    frame.Line(28);
    PvpToggle(self, other);
    frame.Line(37);
    if (Compiled_GetMember(self, v_hotkey_menu) == ScriptVar(true)) objGUI_DrawHotkeyMenu(self, other);
    objGUI_DrawHotkeyBar(self, other, player);
    ChatBox(self, other);
    if (here) TaskTracker(self, other, player);
    frame.Line(39);
    // The window's script runs with the HUD as self, wherever it was bound.
    const ScriptVar window = Compiled_GetMember(self, v_menu_state_draw);
    if (Compiled_CallBuiltin(b_is_method, self, other, window).Bool()) {
        scr_menu_BeginPass(self, window);
        Compiled_CallMethodAs(window, self, other);
    }
    frame.Line(40);
    player = Compiled_GetGlobal(v_playerIns);
    here = Exists(player, self, other);
    if (here) Minimap(self, other, player);
    return frame.Return();
}
