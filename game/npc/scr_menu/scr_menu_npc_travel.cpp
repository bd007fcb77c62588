// The NPC windows of travel: Caronte and the Death Servant in Inferna, and
// the four sailors between the islands.
//
// function npc_caronte(p) {
//     draw_sprite(893, 0, 95, 2); if (second_close()) exit;
//     var stage = stage_search(p.quests, [32, 31, 30, 28]);
//     if (stage >= 0) { text(DIALOGUE[stage], 98, 10);
//         grid(98, 66, 58, 21, 4) for d in DESTINATIONS[stage]:
//             draw_sprite(901, 0, x, y); text(d.city, x + 17, y + 6, centred);
//             if (window_pressed_on(901, x, y)) { scrSend({Type: d.type, city: d.city}); close_keep_npc(); }
//     } else if (array_length(p.quests) > 0) text(REFUSAL, 98, 10);
// }
// function npc_death_servant(p) {
//     draw_sprite(893, 0, 95, 2); if (second_close()) exit;
//     for (var i = 0; i < array_length(p.accessTeleport); i++)
//         if (p.accessTeleport[i].id == 10 && p.level >= 150) {
//             text(OFFER, 98, 10); draw_sprite(255, 0, 102, 126); text("Sail", 117, 129);
//             if (window_pressed_on(255, 102, 126)) { scrSend({Type: "passageInferna"}); window_close(); }
//             exit; }
//     text(REFUSAL, 98, 10);
// }
// function npc_sailor(p) {
//     draw_sprite(893, 0, 95, 2);
//     var cities = []; for (i in ROOM_LIST) if (i in [4, 10, 13, 16, 21]) array_push(cities, room_get_name(ROOM_LIST[i]));
//     text(DIALOGUE + string(p.level * 50) + "\n" + "Where do you want to go?", 98, 10);
//     grid(98, 66, 58, 21, 3) for c in cities:
//         draw_sprite(901, 0, x, y); text(c, x + 18, y + 6, centred);
//         if (window_pressed_on(901, x, y)) citySelected = c;
//     if (citySelected == -1) citySelected = "";
//     text("City selected: " + string(citySelected), 98, 110);
//     draw_sprite(255, 0, 102, 126); text("Confirm", 109, 129);
//     if (citySelected != "" && window_pressed_on(255, 102, 126)) { scrSend({Type: "CitySelection", city: citySelected}); close_keep_npc(); }
// }
//
// `quests` and `accessTeleport` that are no arrays hold nothing; their
// elements that are no structs, or whose id is no number, match no id. The
// destination names are the game's own room names.
#include <cstdint>
#include <iterator>

#include "foundation/World.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "npc/Npc_Handles.h"
#include "npc/scr_menu/scr_menu_npc.h"
#include "npc/scr_menu/scr_menu_npc_services.h"
#include "session/scrClient/scrClient_Events.h"

namespace {

// --- Caronte (window 23).
#define NPC_CARONTE(asphodel, tartarus, elysian)                                                                    \
    "My name is Caronte, I can sail throught Inferna.\nIn order to sail I need a mandatory coin.\nThis coin is "   \
    "called Obolus.\nAsphodel's Fields: " asphodel "\nTartarus's Fields: " tartarus "\nElysian's Fields: " elysian \
    "\nWhere do you want to go?"
constinit CompiledString s_caronte[] = {
    NPC_CARONTE("Free", "Free", "Free"),
    NPC_CARONTE("Free", "Free", "x100 Obolus"),
    NPC_CARONTE("Free", "x5 Obolus", "x100 Obolus"),
    NPC_CARONTE("x1 Obolus", "x5 Obolus", "x100 Obolus"),
};
#undef NPC_CARONTE
constinit CompiledString s_caronteRefusal{
    "Welcome dear player.\nLet me explain my job.\nI bring dead souls to their proper place.\n\nDepending on their "
    "behaviour they can go to \nthe infernum or heaven.\nI can sail throught the lava for some Obolus.\nAn Obolus is "
    "a special coin placed in a dead soul's mouth.\nThis is a tribute very important.\nSeems you still have a "
    "pending job.\n\nStop wasting my time!\n"};
constinit CompiledString s_fields[] = {"Asphodels", "Tartarus", "Elysian"};
constexpr NpcRequest kFree = NpcRequest::CitySelectionInferna2, kPaid = NpcRequest::CitySelectionInferna;
// Per stage: how many destinations, and the request of each.
struct NpcTravelStage {
    int count;
    NpcRequest kind[3];
};
constexpr NpcTravelStage kStages[] = {
    {3, {kFree, kFree, kFree}},
    {3, {kFree, kFree, kPaid}},
    {3, {kFree, kPaid, kPaid}},
    {1, {kPaid, kPaid, kPaid}},
};

void CaronteWindow(NpcPass& pass)
{
    if (Npc_Frame(pass, NpcWindow::Caronte)) return;
    const ScriptVar quests = Npc_PlayerMember(pass, v_quests, "quests");
    const int stage = Npc_FindStage(quests, {32, 31, 30, 28});
    if (stage < 0) {
        if (quests.Kind() == VALUE_ARRAY && quests.Length() > 0) Npc_Text(pass, s_caronteRefusal, 98, 10);
        return;
    }
    Npc_Text(pass, s_caronte[stage], 98, 10);
    NpcGrid grid{98, 66, 58, 21, 4};
    for (int k = 0; k < kStages[stage].count; ++k) {
        double x, y;
        grid.Next(x, y);
        Npc_Sprite(pass, kSprNpcOption, x, y);
        Npc_Text(pass, s_fields[k], 0.5, 1, 1, x + 17, y + 6);
        if (!Npc_Clicked(pass, kSprNpcOption, x, y)) continue;
        Npc_Send(pass, kStages[stage].kind[k], {ScriptVar(s_fields[k])});
        Npc_CloseKeepNpc(pass);
    }
}

// --- The Death Servant (window 24).
constinit CompiledString s_servantOffer{
    "Hello little adventurer.\nI can bring you to Inferna.\nIt will cost you 50.000 gold coins.\nDo you want to go "
    "to Inferna?"};
constinit CompiledString s_servantRefusal{
    "Hello little adventurer.\nYour soul is not allowed to talk to me.\nBack to me later."};
constinit CompiledString s_sail{"Sail"};
constexpr double kInfernaMark = 10, kInfernaLevel = 150, kSailLabelX = 117, kActionY = 126;

void DeathServantWindow(NpcPass& pass)
{
    if (Npc_Frame(pass, NpcWindow::DeathServant)) return;
    const ScriptVar marks = Npc_PlayerMember(pass, v_accessTeleport, "accessTeleport");
    for (int32_t i = 0; marks.Kind() == VALUE_ARRAY && i < marks.Length(); ++i) {
        const ScriptVar mark = marks[i];
        if (!Compiled_CallBuiltin(b_is_struct, pass.self, pass.other, mark).Bool()) continue;
        const ScriptVar id = Compiled_GetMember(mark, v_id);
        if (!World_IsNumber(id) || id.Real() != kInfernaMark || Npc_Level(pass) < kInfernaLevel) continue;
        Npc_Text(pass, s_servantOffer, 98, 10);
        if (Npc_ActionButton(pass, s_sail, kSailLabelX, kActionY)) {
            Npc_Send(pass, NpcRequest::passageInferna);
            Npc_Close(pass);
        }
        return;
    }
    Npc_Text(pass, s_servantRefusal, 98, 10);
}

// --- The sailors (window 25).
constinit CompiledString s_sailor{
    "Welcome dear player. I can sail between the islands.\nThis service is free for premium account players.\nFree "
    "account players will pay 50 coins per level.\nTicket price: "};
constinit CompiledString s_npcTravel_newline{"\n"};
constinit CompiledString s_where{"Where do you want to go?"};
constinit CompiledString s_citySelected{"City selected: "};
constinit CompiledString s_npcTravel_empty{""};
constinit CompiledString s_npcTravel_confirm{"Confirm"};
constexpr int kIslands[] = {4, 10, 13, 16, 21};
constexpr double kTicketPerLevel = 50, kNpcTravelConfirmLabelX = 109;

bool IsIsland(int32_t i)
{
    for (int k : kIslands)
        if (k == i) return true;
    return false;
}

void SailorWindow(NpcPass& pass)
{
    VXObjectBase* self = pass.self;
    VXObjectBase* other = pass.other;
    Npc_Panel(pass);
    const ScriptVar rooms = Compiled_GetGlobal(v_ROOM_LIST);
    ScriptVar cities[std::size(kIslands)];
    int count = 0;
    for (int32_t i = 0; rooms.Kind() == VALUE_ARRAY && i < rooms.Length(); ++i)
        if (IsIsland(i)) cities[count++] = Compiled_CallBuiltin(b_room_get_name, self, other, rooms[i]);
    Npc_Text(pass, ScriptVar(s_sailor) + Npc_LevelTimes(pass, kTicketPerLevel) + ScriptVar(s_npcTravel_newline) + ScriptVar(s_where),
             98, 10);
    NpcGrid grid{98, 66, 58, 21, 3};
    for (int k = 0; k < count; ++k) {
        double x, y;
        grid.Next(x, y);
        Npc_Sprite(pass, kSprNpcOption, x, y);
        Npc_Text(pass, cities[k], 0.5, 1, 1, x + 18, y + 6);
        if (Npc_Clicked(pass, kSprNpcOption, x, y)) Compiled_SetMember(self, v_citySelected, cities[k]);
    }
    ScriptVar chosen = Compiled_GetMember(self, v_citySelected);
    if (World_IsNumber(chosen) && chosen.Real() == -1) {
        chosen = ScriptVar(s_npcTravel_empty);
        Compiled_SetMember(self, v_citySelected, chosen);
    }
    Npc_Text(pass, ScriptVar(s_citySelected) + Compiled_CallBuiltin(b_string, self, other, chosen), 98, 110);
    const bool pressed = Npc_ActionButton(pass, s_npcTravel_confirm, kNpcTravelConfirmLabelX, kActionY);
    if (chosen.Kind() == VALUE_STRING && !(chosen == ScriptVar(s_npcTravel_empty)) && pressed) {
        Npc_Send(pass, NpcRequest::CitySelection, {chosen});
        Npc_CloseKeepNpc(pass);
    }
}

const bool npcTravelFilled = scr_menu_npc_SetWindow(NpcWindow::Caronte, &CaronteWindow) &&
                    scr_menu_npc_SetWindow(NpcWindow::DeathServant, &DeathServantWindow) &&
                    scr_menu_npc_SetWindow(NpcWindow::Sailor, &SailorWindow);
}  // namespace
