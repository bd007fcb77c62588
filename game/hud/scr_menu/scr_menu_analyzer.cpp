// The asset scr_menu, the hunting statistics window: a premium player
// starts and stops a hunting session and sees its duration, the experience
// gained and per hour, the loot with its value and the supplies used. The
// session lives on the player; the window takes the supply snapshots,
// merges the loot and works out the supplies used in the frames it is
// drawn.
//
// function menu_analyzer(gx, gy, device) {}
// function menu_analyzer_draw() {
//     var p = global.playerIns;
//     draw_sprite(893, 0, 95, 2);
//     draw_sprite(987, 0, 278, 6);
//     var pressed = window_pressed(0);
//     var mx = device_mouse_x_to_gui(0), my = device_mouse_y_to_gui(0);
//     if (pressed && point_in_rectangle(mx, my, 278, 10, 278 + sprite_get_width(987), 10 + sprite_get_height(987))) {
//         npcSelected = noone; menu_clicked = true;
//         menu_state = menu_closed; menu_state_draw = menu_closed_draw;
//         exit;
//     }
//     text("Hunting Statistics", c_white, 0.6, 98, 4);
//     var button = pressed && point_in_rectangle(mx, my, 260, 236, 260 + sprite_get_width(255),
//                                                236 + sprite_get_height(255));
//     switch (p.analyzer_state) {
//     case 2:
//         text(HELP, c_white, 0.5, 98, 15);
//         draw_sprite(255, 0, 260, 236);
//         lettering("Start").base_format("GUI_outline", c_white).scale(0.5).align(1, 1).draw(280, 242);
//         if (button) {
//             if (p.premium.expires > get_ms_now()) p.analyzer_state = 0;
//             else show_message_async("Only premium players can use this service.");
//         }
//         global.experienceGained = 0; global.experienceMinute = 0; global.resultExperience = 0;
//         global.timeStart = 0; global.timeActual = 0;
//         p.resultListLoot = []; p.resultListWaste = [];
//         break;
//     case 0:
//         p.initItemCounter = getItemAnalyzer(global.playerIns);
//         p.analyzer_state = 1;
//         break;
//     case 1:
//         p.actualItemCounter = getItemAnalyzer(global.playerIns);
//         text("Session duration: " + timeToString(p.sessionTimer, undefined), c_white, 0.5, 98, 18);
//         text("Experience gain: " + string(global.experienceGained), c_white, 0.5, 98, 26);
//         text("Experience per hour: " + string(global.resultExperience), c_white, 0.5, 98, 34);
//         var loot = 0, c = 0, r = 0;
//         p.resultListLoot = consolidate_loot(p.resultListLoot);
//         for (var i = 0; i < array_length(p.resultListLoot); i++) {
//             var e = p.resultListLoot[i], a = e[1];
//             loot += e[0] == 582 ? a : floor(e[2] * a / 4);
//             cell(98 + 40 * c, 56 + 20 * r, e[0], a > 1000 ? string(floor(a / 1000)) + "k" : string(a));
//             if (r + 1 <= 3) r++; else { r = 0; c++; }
//         }
//         var supplies = 0; c = 0; r = 0;
//         p.resultListWaste = compareArray(p.initItemCounter, p.actualItemCounter);
//         for (var i = 0; i < array_length(p.resultListWaste); i++) {
//             var e = p.resultListWaste[i];
//             if (e[0] != "Store Rune" && e[0] != "Store Potion") {
//                 supplies += e[2] * e[1];
//                 cell(98 + 40 * c, 156 + 20 * r, e[0], string(e[1]));
//             }
//             if (r + 1 <= 3) r++; else { r = 0; c++; }
//         }
//         text("Loot: " + string(loot), c_lime, 0.5, 98, 46);
//         text("Supplies: " + string(supplies), c_red, 0.5, 98, 146);
//         draw_sprite(255, 0, 260, 236);
//         lettering("Stop").base_format("GUI_outline", c_white).scale(0.5).align(1, 1).draw(280, 242);
//         if (button) p.analyzer_state = 2;
//         break;
//     }
// }
// // text(s, colour, scale, x, y): lettering(s).base_format("GUI_outline", colour).scale(scale).align(0, 0).draw(x, y)
// // cell(x, y, icon, shown): draw_sprite_ext(icon, 0, x, y, 0.75, 0.75, 0, c_white, 1);
// //                         text("x" + shown, c_white, 0.5, x + 18, y + 5)
//
// A player without a premium record holding a number in `expires` is not
// premium. The lists are the player's own and the loot comes from the
// server's drops: a list that is no array reads as empty, an amount or a
// value that is no number adds nothing, and a key that names no sprite
// leaves its icon out (the amount is still shown). Without the local
// player the body is not drawn.
#include <cmath>

#include "foundation/Foundation_Scripts.h"
#include "foundation/Session.h"
#include "foundation/World.h"
#include "session/scrClient/scrClient_Events.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "hud/Hud_Handles.h"

namespace {
constinit CompiledString s_title{"Hunting Statistics"};
constinit CompiledString s_help{
    "This feature allows you to interpret your hunting \ndetails.\n\nHow does it works?\nBy pressing the button "
    "'Start', your session timer \nwill start running.\nYour experience gain is the amount of experience earned "
    "\nactually.\nThe amount of experience per hour it's up to your hunting \nstyle."};
constinit CompiledString s_start{"Start"};
constinit CompiledString s_stop{"Stop"};
constinit CompiledString s_notPremium{"Only premium players can use this service."};
constinit CompiledString s_expires{"expires"};
constinit CompiledString s_duration{"Session duration: "};
constinit CompiledString s_gain{"Experience gain: "};
constinit CompiledString s_perHour{"Experience per hour: "};
constinit CompiledString s_loot{"Loot: "};
constinit CompiledString s_supplies{"Supplies: "};
constinit CompiledString s_x{"x"};
constinit CompiledString s_k{"k"};
constinit CompiledString s_storeRune{"Store Rune"};
constinit CompiledString s_storePotion{"Store Potion"};

constexpr double kSprFrame = 893, kAnalyzerSprButton = 255;
constexpr double kAnalyzerFrameX = 95, kAnalyzerFrameY = 2;
constexpr double kAnalyzerCloseX = 278, kAnalyzerCloseY = 6, kCloseHitY = 10;
constexpr double kTextX = 98;
constexpr double kButtonX = 260, kButtonY = 236, kButtonLabelX = 280, kButtonLabelY = 242;
constexpr double kAnalyzerLime = 65280, kAnalyzerRed = 255;
constexpr double kLootY = 56, kSuppliesY = 156;
constexpr double kGold = 582;
constexpr double kStopped = 2, kStarting = 0, kRunning = 1;

// lettering(text) white or coloured at the scale, aligned left and top.
void Text(VXObjectBase* self, VXObjectBase* other, const ScriptVar& text, double colour, double s, double x, double y)
{
    scr_menu_Text(self, other, text, colour, s, 0, 0, x, y);
}

void Button(VXObjectBase* self, VXObjectBase* other, const CompiledString& label)
{
    scr_menu_Sprite(self, other, kAnalyzerSprButton, kButtonX, kButtonY);
    scr_menu_Text(self, other, label, kWindowWhite, 0.5, 1, 1, kButtonLabelX, kButtonLabelY);
}

ScriptVar String(VXObjectBase* self, VXObjectBase* other, const ScriptVar& v)
{
    return Compiled_CallBuiltin(b_string, self, other, v);
}

// The cells of a list, four to a column from the origin down, columns 40
// apart.
struct Cells {
    double x, y;
    int c = 0, r = 0;
    void Next()
    {
        if (r + 1 <= 3) {
            ++r;
        } else {
            r = 0;
            ++c;
        }
    }
    void Draw(VXObjectBase* self, VXObjectBase* other, const ScriptVar& icon, const ScriptVar& shown) const
    {
        const double cx = x + 40 * c, cy = y + 20 * r;
        if (World_IsNumber(icon) && Compiled_CallBuiltin(b_sprite_exists, self, other, icon).Bool())
            Compiled_CallBuiltin(b_draw_sprite_ext, self, other, icon, ScriptVar(0.0), ScriptVar(cx), ScriptVar(cy),
                                 ScriptVar(0.75), ScriptVar(0.75), ScriptVar(0.0), ScriptVar(kWindowWhite),
                                 ScriptVar(1.0));
        Text(self, other, ScriptVar(s_x) + shown, kWindowWhite, 0.5, cx + 18, cy + 5);
    }
};

bool Premium(VXObjectBase* self, VXObjectBase* other, const ScriptVar& p)
{
    const ScriptVar premium = scrClient_Member(p, v_premium, "premium", self, other);
    if (!Compiled_CallBuiltin(b_is_struct, self, other, premium).Bool()) return false;
    const ScriptVar expires = Compiled_CallBuiltin(b_variable_struct_get, self, other, premium, s_expires);
    return World_IsNumber(expires) && expires > Compiled_CallScript(dvl_Script_get_ms_now, self, other);
}

void Stopped(VXObjectBase* self, VXObjectBase* other, const ScriptVar& p, bool button)
{
    Text(self, other, s_help, kWindowWhite, 0.5, kTextX, 15);
    Button(self, other, s_start);
    if (button) {
        if (Premium(self, other, p))
            Compiled_SetMember(p, v_analyzer_state, ScriptVar(kStarting));
        else
            Compiled_CallBuiltin(b_show_message_async, self, other, s_notPremium);
    }
    for (const CompiledVariable* v :
         {&v_experienceGained, &v_experienceMinute, &v_resultExperience, &v_timeStart, &v_timeActual})
        Compiled_SetGlobal(*v, ScriptVar(0.0));
    Compiled_SetMember(p, v_resultListLoot, ScriptVar::NewArray());
    Compiled_SetMember(p, v_resultListWaste, ScriptVar::NewArray());
}

// The loot grid; its value.
double Loot(VXObjectBase* self, VXObjectBase* other, const ScriptVar& p)
{
    const ScriptVar list = Compiled_CallScript(dvl_Script_consolidate_loot, self, other,
                                               scrClient_Member(p, v_resultListLoot, "resultListLoot", self, other));
    Compiled_SetMember(p, v_resultListLoot, list);
    double value = 0;
    Cells cells{kTextX, kLootY};
    for (int32_t i = 0; i < list.Length(); ++i, cells.Next()) {
        const ScriptVar e = list[i];
        const ScriptVar key = e[0], a = e[1], u = e[2];
        if (World_IsNumber(a)) {
            if (key == ScriptVar(kGold)) value += a.Real();
            else if (World_IsNumber(u)) value += std::floor(u.Real() * a.Real() / 4);
        }
        const ScriptVar shown = World_IsNumber(a) && a.Real() > 1000
                                    ? String(self, other, ScriptVar(std::floor(a.Real() / 1000))) + ScriptVar(s_k)
                                    : String(self, other, a);
        cells.Draw(self, other, key, shown);
    }
    return value;
}

// The supplies grid; its value.
double Supplies(VXObjectBase* self, VXObjectBase* other, const ScriptVar& p)
{
    const ScriptVar list = Compiled_CallScript(
        dvl_Script_compareArray, self, other, scrClient_Member(p, v_initItemCounter, "initItemCounter", self, other),
        scrClient_Member(p, v_actualItemCounter, "actualItemCounter", self, other));
    Compiled_SetMember(p, v_resultListWaste, list);
    double value = 0;
    Cells cells{kTextX, kSuppliesY};
    for (int32_t i = 0; i < list.Length(); ++i, cells.Next()) {
        const ScriptVar e = list[i];
        const ScriptVar key = e[0], a = e[1], u = e[2];
        if (key == ScriptVar(s_storeRune) || key == ScriptVar(s_storePotion)) continue;
        if (World_IsNumber(a) && World_IsNumber(u)) value += u.Real() * a.Real();
        cells.Draw(self, other, key, String(self, other, a));
    }
    return value;
}

void Running(VXObjectBase* self, VXObjectBase* other, const ScriptVar& p, bool button)
{
    Compiled_SetMember(p, v_actualItemCounter, Compiled_CallScript(dvl_Script_getItemAnalyzer, self, other, p));
    const ScriptVar timer = scrClient_Member(p, v_sessionTimer, "sessionTimer", self, other);
    Text(self, other, ScriptVar(s_duration) + Compiled_CallScript(dvl_Script_timeToString, self, other, timer, ScriptVar()),
         kWindowWhite, 0.5, kTextX, 18);
    Text(self, other, ScriptVar(s_gain) + String(self, other, Compiled_GetGlobal(v_experienceGained)), kWindowWhite,
         0.5, kTextX, 26);
    Text(self, other, ScriptVar(s_perHour) + String(self, other, Compiled_GetGlobal(v_resultExperience)), kWindowWhite,
         0.5, kTextX, 34);
    const double loot = Loot(self, other, p);
    const double supplies = Supplies(self, other, p);
    Text(self, other, ScriptVar(s_loot) + String(self, other, ScriptVar(loot)), kAnalyzerLime, 0.5, kTextX, 46);
    Text(self, other, ScriptVar(s_supplies) + String(self, other, ScriptVar(supplies)), kAnalyzerRed, 0.5, kTextX, 146);
    Button(self, other, s_stop);
    if (button) Compiled_SetMember(p, v_analyzer_state, ScriptVar(kStopped));
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_menu_analyzer)
{
    CompiledFrame frame(dvl_Script_menu_analyzer_entry, self, result, argc, args);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_menu_analyzer_draw)
{
    CompiledFrame frame(dvl_Script_menu_analyzer_draw_entry, self, result, argc, args);
    frame.Line(3);
    const ScriptVar p = Compiled_GetGlobal(v_playerIns);
    frame.Line(4);
    scr_menu_Panel(self, other, kSprFrame, kAnalyzerFrameX, kAnalyzerFrameY);
    frame.Line(5);
    scr_menu_Sprite(self, other, kSprWindowClose, kAnalyzerCloseX, kAnalyzerCloseY);
    scr_menu_Hold(self, other, kSprWindowClose, kAnalyzerCloseX, kAnalyzerCloseY);
    scr_menu_Hold(self, other, kSprWindowClose, kAnalyzerCloseX, kCloseHitY);
    frame.Line(6);
    frame.Line(8);
    if (scr_menu_PressedOn(self, other, kSprWindowClose, kAnalyzerCloseX, kCloseHitY)) {
        frame.Line(9);
        scr_menu_Close(self);
        frame.Line(11);
        return frame.Return();
    }
    frame.Line(13);
    Text(self, other, s_title, kWindowWhite, 0.6, kTextX, 4);
    if (Compiled_CallBuiltin(b_is_struct, self, other, p).Bool() ||
        !Compiled_CallBuiltin(b_instance_exists, self, other, p).Bool())
        return frame.Return();
    frame.Line(14);
    const bool button = scr_menu_PressedOn(self, other, kAnalyzerSprButton, kButtonX, kButtonY);
    frame.Line(16);
    const ScriptVar state = scrClient_Member(p, v_analyzer_state, "analyzer_state", self, other);
    if (state == ScriptVar(kStopped)) {
        frame.Line(17);
        Stopped(self, other, p, button);
    } else if (state == ScriptVar(kStarting)) {
        frame.Line(30);
        Compiled_SetMember(p, v_initItemCounter, Compiled_CallScript(dvl_Script_getItemAnalyzer, self, other, p));
        frame.Line(31);
        Compiled_SetMember(p, v_analyzer_state, ScriptVar(kRunning));
    } else if (state == ScriptVar(kRunning)) {
        frame.Line(34);
        Running(self, other, p, button);
    }
    return frame.Return();
}

void scr_menu_BindAnalyzer(VXObjectBase* self)
{
    Compiled_BindFunction(self, v_menu_analyzer, dvl_Script_menu_analyzer);
    Compiled_BindFunction(self, v_menu_analyzer_draw, dvl_Script_menu_analyzer_draw);
}
