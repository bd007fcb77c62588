// The NPC windows of the services: the Forgotten King's promotion, the
// Oraculum's vocation choice, the five protectors' blessings and the
// Exchanger's helmets.
//
// function npc_king(p) {            // no panel
//     if (p.level < 20) text(LEVEL_TEXT, 170, 76);
//     else if (premium_running(p) && !p.promotions.Advanced.bought) {
//         text(OFFER, 170, 76); draw_sprite(718, 0, 168, 206); text("Promote", 173, 210);
//         if (window_pressed_on(718, 168, 206)) { scrSend({Type: "promotionAdvanced"}); close_keep_npc(); }
//     } else if (p.promotions.Advanced.bought) text(PROMOTED, 170, 76);
//     else text(NO_PREMIUM, 170, 76);
// }
// function npc_oraculum(p) {
//     draw_sprite(893, 0, 95, 2);
//     if (p.level < 8) text(BEGINNER, 98, 10);
//     else if (p.level > 8) text(TOO_HIGH, 98, 10, c_red);
//     else { text(VOCATIONS, 98, 10);
//            grid(114, 166, 46, 21, 4) for v in ["Knight", "Druid", "Sorcerer", "Paladin"]:
//                draw_sprite(901, 0, x, y); text(v, x + 4, y + 2);
//                if (window_pressed_on(901, x, y)) { scrSend({Type: "VocationSelection", vocation: v}); close_keep_npc(); } }
// }
// function npc_protector(p) {
//     draw_sprite(893, 0, 95, 2);
//     row = first of PROTECTORS with !p.bless[row.entry].bought && name == row.name;
//     if (row) { text(row.offer + string(p.level * row.perLevel), 98, 10);
//                draw_sprite(296, 0, 104, 76); text("God's bless", 107, 79);
//                if (window_pressed_on(194, 104, 76)) scrSend({Type: "buyBless", npcName: name}); }
//     else text(GREETING, 98, 10);
// }
// function npc_exchanger(p) {
//     draw_sprite(893, 0, 95, 2); text(DIALOGUE, 98, 10);
//     grid(98, 106, 58, 21, 3) for o in ["Life", "Energy", "Defense"]:
//         draw_sprite(901, 0, x, y); text(o, x + 17, y + 5, centred);
//         if (window_pressed_on(901, x, y)) { show_debug_message(o); scrSend({Type: "exchangeItem", optionExchanger: o}); }
// }
//
// The player's records are the server's: a `level` that is no number reads
// as the lowest case (the King's and the Oraculum's level texts, price 0);
// a missing `premium` or an `expires` that is no number is no running
// premium; missing `promotions` or `Advanced`, a `bless` shorter than five
// or an entry that is no struct count as not bought. Each such gap is
// written to the debug output once while the same NPC's window stays the
// one shown. The protectors' request carries the NPC's name as it came.
#include <cstdint>
#include <string>

#include "foundation/Foundation_Scripts.h"
#include "foundation/World.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "npc/Npc_Handles.h"
#include "npc/scr_menu/scr_menu_npc.h"
#include "npc/scr_menu/scr_menu_npc_services.h"
#include "session/scrClient/scrClient_Events.h"

namespace {

bool NpcServicesIsStruct(NpcPass& pass, const ScriptVar& v)
{
    return Compiled_CallBuiltin(b_is_struct, pass.self, pass.other, v).Bool();
}

// The gaps already written for the NPC shown: reset when another NPC's
// window is shown.
ScriptVar g_gapsNpc;
uint32_t g_gaps = 0;
void Gap(NpcPass& pass, uint32_t bit, const char* what)
{
    if (!(g_gapsNpc == pass.npc)) {
        g_gapsNpc = pass.npc;
        g_gaps = 0;
    }
    if (g_gaps & bit) return;
    g_gaps |= bit;
    Compiled_CallBuiltin(b_show_debug_message, pass.self, pass.other,
                         ScriptVar((std::string("npc window: ") + what).c_str()));
}
enum : uint32_t { kGapLevel = 1, kGapPremium = 2, kGapPromotion = 4, kGapBless = 8 };
}  // namespace

double Npc_Level(NpcPass& pass)
{
    const ScriptVar level = Npc_PlayerMember(pass, v_level, "level");
    if (World_IsNumber(level)) return level.Real();
    Gap(pass, kGapLevel, "the character's level is no number; read as the lowest");
    return -1;
}

ScriptVar Npc_LevelTimes(NpcPass& pass, double perLevel)
{
    const double level = Npc_Level(pass);
    return Compiled_CallBuiltin(b_string, pass.self, pass.other, ScriptVar(level < 0 ? 0.0 : level * perLevel));
}

void Npc_CloseKeepNpc(NpcPass& pass)
{
    const ScriptVar npc = pass.npc;
    scr_menu_Close(pass.self);
    Compiled_SetMember(pass.self, v_npcSelected, npc);
}

namespace {
// --- The Forgotten King (window 21).
constinit CompiledString s_kingLevel{
    "Welcome dear player.\nI am the King of this lands.\nPlease, reach me when you get level 20."};
constinit CompiledString s_kingOffer{
    "Welcome dear player. \nI am the King of this lands.\nI can offer you a promotion for 25.000 coins.\n\nMy "
    "promotion has some benefits such as:\n- Recover 1 health point.\n- Recover 1 mana point.\n- Less experience "
    "loss when dying.\n- Increment of base attack speed.\n\nDo you want me to promote you?"};
constinit CompiledString s_kingPromoted{
    "Welcome dear player.\nI am the King of this lands.\nYou are already promoted."};
constinit CompiledString s_kingPremium{"Welcome back when you get a premium \naccount."};
constinit CompiledString s_promote{"Promote"};
constexpr double kKingLevel = 20, kKingX = 170, kKingY = 76, kKingScale = 0.65;
constexpr double kSprPromote = 718, kPromoteX = 168, kPromoteY = 206, kPromoteLabelX = 173, kPromoteLabelY = 210;

bool PremiumRunning(NpcPass& pass)
{
    const ScriptVar premium = Npc_PlayerMember(pass, v_premium, "premium");
    const ScriptVar expires = NpcServicesIsStruct(pass, premium) ? Compiled_GetMember(premium, v_expires) : ScriptVar();
    if (!World_IsNumber(expires)) {
        Gap(pass, kGapPremium, "no premium record with a numeric expires; read as not running");
        return false;
    }
    const ScriptVar now = Compiled_CallScript(dvl_Script_get_ms_now, pass.self, pass.other);
    return expires.Real() > 0 && World_IsNumber(now) && expires.Real() > now.Real();
}

bool Promoted(NpcPass& pass)
{
    const ScriptVar promotions = Npc_PlayerMember(pass, v_promotions, "promotions");
    const ScriptVar advanced = NpcServicesIsStruct(pass, promotions) ? Compiled_GetMember(promotions, v_Advanced) : ScriptVar();
    const ScriptVar bought = NpcServicesIsStruct(pass, advanced) ? Compiled_GetMember(advanced, v_bought) : ScriptVar();
    if (bought.Kind() != VALUE_BOOL && !World_IsNumber(bought)) {
        Gap(pass, kGapPromotion, "no advanced promotion record; read as not bought");
        return false;
    }
    return bought.Bool();
}

void KingText(NpcPass& pass, const ScriptVar& text) { Npc_Text(pass, text, kKingScale, 0, 0, kKingX, kKingY); }

void KingWindow(NpcPass& pass)
{
    if (Npc_Level(pass) < kKingLevel) return KingText(pass, s_kingLevel);
    const bool running = PremiumRunning(pass);
    const bool promoted = Promoted(pass);
    if (running && !promoted) {
        KingText(pass, s_kingOffer);
        Npc_Sprite(pass, kSprPromote, kPromoteX, kPromoteY);
        Npc_Text(pass, s_promote, kKingScale, 0, 0, kPromoteLabelX, kPromoteLabelY);
        if (Npc_Clicked(pass, kSprPromote, kPromoteX, kPromoteY)) {
            Npc_Send(pass, NpcRequest::promotionAdvanced);
            Npc_CloseKeepNpc(pass);
        }
        return;
    }
    KingText(pass, promoted ? s_kingPromoted : s_kingPremium);
}

// --- The Oraculum (window 22).
constinit CompiledString s_oraculumBeginner{
    "Welcome dear player.\nLet me explain you some game details.\nThe levers in the middle of the city provides you a "
    "vocation.\n\n[c_red]Attacking:[/c]\nTo attack a creature simply click on it.\n\n[c_red]Hotkeys:[/c]\nTo set a "
    "item or spell on hotkey, click during 1 second,\nthen, a scroll will appear, just move your cursor/finger\nand "
    "the desired spell or item will be selected.\n\n[c_red]Antilogout:[/c]\nWhen a creature or player attacks you, "
    "you won't be\nable to disconnect, ensure you are not near to a monster\nrespawn or you are in safe "
    "zone.\n\n\nYour job in this island is to learn the basic things.\n\nA big world with plenty of creatures and "
    "players is waiting\nfor you!\n\n[c_red]Try to reach level 8[/c]\n"};
constinit CompiledString s_oraculumHigh{"Welcome dear player.\nYour level is higher than 8, please decrease it by dying."};
constinit CompiledString s_oraculumChoice{
    "Welcome dear player.\nI am the Oraculum.\nI might offer you a vocation.\nRemember, [c_red]this vocation IS NOT "
    "possible to change in future[/c].\n\nExists 4 vocations types:\n[c_lime]Knights[/c]: the defensors, protector "
    "of citizens.\n[c_aqua]Druids[/c]: the healers and lords of winter.\n[c_gray]Sorcerers[/c]: the black mages, "
    "lords of death.\n[c_yellow]Paladins[/c]: the archers, highest distance damage.\n\nWhich one do you want to be?"};
constinit CompiledString s_vocations[] = {"Knight", "Druid", "Sorcerer", "Paladin"};
constexpr double kVocationLevel = 8, kNpcServicesRed = 255;

void OraculumWindow(NpcPass& pass)
{
    Npc_Panel(pass);
    const double level = Npc_Level(pass);
    if (level < kVocationLevel) return Npc_Text(pass, s_oraculumBeginner, 98, 10);
    if (level > kVocationLevel) return scr_menu_Text(pass.self, pass.other, s_oraculumHigh, kNpcServicesRed, 0.5, 0, 0, 98, 10);
    Npc_Text(pass, s_oraculumChoice, 98, 10);
    NpcGrid grid{114, 166, 46, 21, 4};
    for (const CompiledString& v : s_vocations) {
        double x, y;
        grid.Next(x, y);
        Npc_Sprite(pass, kSprNpcOption, x, y);
        Npc_Text(pass, v, x + 4, y + 2);
        if (!Npc_Clicked(pass, kSprNpcOption, x, y)) continue;
        Npc_Send(pass, NpcRequest::VocationSelection, {ScriptVar(v)});
        Npc_CloseKeepNpc(pass);
    }
}

// --- The protectors (window 16).
#define NPC_BLESS_OFFER(perLevel)                                                                                    \
    "Welcome dear player.\nI am one of the King Harlun's protector.\nI can protect all the items inside your "     \
    "backpack.\nNote that when you die, this bless will dissappear and you \nwill need to reach me back again.\nMy " \
    "service will cost you " perLevel " gold per level.\nYou will have to pay for this bless: "
constinit CompiledString s_offer150{NPC_BLESS_OFFER("150")};
constinit CompiledString s_offer200{NPC_BLESS_OFFER("200")};
#undef NPC_BLESS_OFFER
constinit CompiledString s_blessed{"Welcome dear player.\nYou already have my protection.\nMay God bless you."};
constinit CompiledString s_godsBless{"God's bless"};
struct Protector {
    CompiledString name;
    int entry;
    double perLevel;
    const CompiledString& offer;
};
constinit Protector kProtectors[] = {
    {"Protector Melchor", 0, 150, s_offer150}, {"Protector Daniel", 1, 200, s_offer200},
    {"Protector Ongral", 2, 200, s_offer200},  {"Protector Munir", 3, 200, s_offer200},
    {"Protector Rodet", 4, 200, s_offer200},
};
constexpr double kSprBlessDrawn = 296, kSprBlessHit = 194, kBlessX = 104, kBlessY = 76;
constexpr int kBlessings = 5;

bool Blessed(NpcPass& pass, const ScriptVar& bless, int entry)
{
    if (bless.Kind() != VALUE_ARRAY || bless.Length() < kBlessings || !NpcServicesIsStruct(pass, bless[entry])) {
        Gap(pass, kGapBless, "no whole blessing record; read as not bought");
        return false;
    }
    const ScriptVar bought = Compiled_GetMember(bless[entry], v_bought);
    return (bought.Kind() == VALUE_BOOL || World_IsNumber(bought)) && bought.Bool();
}

void ProtectorWindow(NpcPass& pass)
{
    Npc_Panel(pass);
    const ScriptVar bless = Npc_PlayerMember(pass, v_bless, "bless");
    for (const Protector& p : kProtectors) {
        if (Blessed(pass, bless, p.entry) || !(pass.name == ScriptVar(p.name))) continue;
        Npc_Text(pass, ScriptVar(p.offer) + Npc_LevelTimes(pass, p.perLevel), 98, 10);
        Npc_Sprite(pass, kSprBlessDrawn, kBlessX, kBlessY);
        Npc_Text(pass, s_godsBless, kBlessX + 3, kBlessY + 3);
        if (Npc_Clicked(pass, kSprBlessHit, kBlessX, kBlessY)) Npc_Send(pass, NpcRequest::buyBless, {pass.name});
        return;
    }
    Npc_Text(pass, s_blessed, 98, 10);
}

// --- The Exchanger (window 9).
constinit CompiledString s_exchanger{
    "Welcome dear player.\nI can convert your Helmet of Destiny in a better \nhelmet.\nThe only thing I need is a "
    "jewell from demons.\nThere are 3 types of helmets:\n\nHelmet of Life: substract life points from your "
    "damage.\nHelmet of Energy: substract mana points from your damage.\nHelmet of Protection: Absorb a percent from "
    "damage taken.\n\nWhich one you want to convert?"};
constinit CompiledString s_helmets[] = {"Life", "Energy", "Defense"};

void ExchangerWindow(NpcPass& pass)
{
    Npc_Panel(pass);
    Npc_Text(pass, s_exchanger, 98, 10);
    NpcGrid grid{98, 106, 58, 21, 3};
    for (const CompiledString& o : s_helmets) {
        double x, y;
        grid.Next(x, y);
        Npc_Sprite(pass, kSprNpcOption, x, y);
        Npc_Text(pass, o, 0.5, 1, 1, x + 17, y + 5);
        if (!Npc_Clicked(pass, kSprNpcOption, x, y)) continue;
        Compiled_CallBuiltin(b_show_debug_message, pass.self, pass.other, ScriptVar(o));
        Npc_Send(pass, NpcRequest::exchangeItem, {ScriptVar(o)});
    }
}

const bool npcServicesFilled = scr_menu_npc_SetWindow(NpcWindow::ForgottenKing, &KingWindow) &&
                    scr_menu_npc_SetWindow(NpcWindow::Oraculum, &OraculumWindow) &&
                    scr_menu_npc_SetWindow(NpcWindow::Protector, &ProtectorWindow) &&
                    scr_menu_npc_SetWindow(NpcWindow::Exchanger, &ExchangerWindow);
}  // namespace
