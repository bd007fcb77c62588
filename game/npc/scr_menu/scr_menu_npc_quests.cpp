// The quest dialogues of the NPC window: the barbarian village (Vili, Ve,
// Herold), Odin, the four souls of Inferna, Dallas and Moraks of Raamuzah,
// Kazzal and Azzael of Jungla. Each pass picks the stage from the
// player's marks (accessTeleport) or quest records (quests).
//
// function npc_stages(p, records, table) {   // brothers, Herold, Odin, souls
//     draw_sprite(893, 0, 95, 2); if (second_close()) exit;
//     var s = stage_search(records, table.ids);   // the most advanced first
//     if (s < 0) { if (table.rest != undefined && array_length(records) > 0) s = table.rest; else exit; }
//     text(s.text, 98, 10);
//     if (s.button != undefined && action_button(s.button, s.labelX, s.y)) { scrSend({Type: s.request}); window_close(); }
// }
// function npc_dallas(p) {
//     draw_sprite(893, 0, 95, 2);
//     if (array_length(p.accessTeleport) == 0) { ask_start("questLogStartRaamuzah"); exit; }
//     if (!holds(p.accessTeleport, 7)) ask_start("questLogStartRaamuzah");
//     for (each m) if (m.id == 8 && !m.allow) { text(dallas8, 98, 10); exit; }
//     for (each m) if (m.id == 7 && !m.allow) { text(dallas7, 98, 10);
//         if (action_button("Deliver", 111, 146)) { scrSend({Type: "RaamuzahQuest", idQuest: 1}); window_close(); exit; } }
// }
// function npc_moraks(p) {
//     draw_sprite(893, 0, 95, 2);
//     if (array_length(p.quests) == 0 || !holds(p.quests, 26)) { scrSend({Type: "questLogBosses"}); window_close(); exit; }
//     for (each q) if (q.id == 26) { if (!q.opened) { text(moraks26, 98, 10);
//         if (action_button("Deliver", 111, 146)) { scrSend({Type: "RaamuzahQuest", idQuest: 2}); window_close(); exit; } }
//         else text(moraks26Opened, 98, 10); }
// }
// function npc_kazzal(p) {
//     draw_sprite(893, 0, 95, 2);
//     if (array_length(p.accessTeleport) == 0) { ask_start("questLogStartJungla"); exit; }
//     if (!holds(p.accessTeleport, 2)) ask_start("questLogStartJungla");
//     if (p.level < 80) { text(kazzalLow, 93, 51); exit; }
//     for (each m) { if (m.id == 4 && m.allow) text(kazzal4, 98, 10);
//         else if (row = kazzal_row(m)) { draw_sprite(255, 0, 102, 126); text(row.text, 98, 10); text("Deliver", 111, 129);
//             if (clicked(255, 102, 126)) { scrSend({Type: row.request}); window_close(); exit; } } }
// }
// function npc_azzael(p) {
//     draw_sprite(893, 0, 95, 2);
//     if (p.level < 120) { text(azzaelLow, 93, 51); exit; }
//     for (each m) if (m.id == 6) { draw_sprite(255, 0, 102, 126); text(azzael6, 98, 10); text("Deliver", 111, 129); exit; }
//     for (each m) if (m.id == 4 && m.allow) { draw_sprite(255, 0, 102, 126); text(azzael4, 98, 10); text("Deliver", 111, 129);
//         if (clicked(255, 102, 126)) { scrSend({Type: "itemQuestCheckJungla4"}); window_close(); exit; } }
// }
//
// An array never set, or no array, counts as empty; an element that is no
// struct with a numeric id is passed over (one trace per array). `allow`
// and `opened` read true/false or 1/0; any other value matches neither. A
// level that is no number (or NaN) counts as 0. The start requests of
// Dallas and Kazzal go out when the line's own mark is missing: once at
// once, then at most every QUEST_START_EVERY seconds (a setting, 5 by
// default) of open window, counted in steps; the wait is the line's own.
#include <cmath>

#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "npc/Npc_Handles.h"
#include "npc/scr_menu/scr_menu_npc.h"
#include "session/scrClient/scrClient_Events.h"

namespace {

// --- The texts.
constinit CompiledString s_brothers29{"Welcome back honorary barbarian!\n\nOur village has been rescued!\nThanks!\n"};
constinit CompiledString s_brothers28{"Hello true barbarian!\nYou killed this horrorous creature!\nReach Odin's temple.\nWe are busy discovering this area.\nFarewell."};
constinit CompiledString s_brothers27{"Hello young barbarian!\nYou can now face Ymir.\nGood luck."};
constinit CompiledString s_brothers26{"Hello young barbarian!\nDid our brother send you to us?.\n\nWe have discovered this strange area.\nBut we do not know how to get in.\n\nYmir seems to be inside.\nIn order to use this stone pilar, you need 3 nordic runes.\nAnsuz's Rune.\nThurisaz's Rune.\nOdin's Rune.\n\nAll these runes can be crafted at our barbarian camp.\nSoul spheres, demoniacs essences, lava stones and big gems\nyou'd want to use to craft them.\n\nGood luck."};
constinit CompiledString s_herold23{"Hello Barbarus!\nCongratulations!\nYou are now a true rude barbarian.\nDo you want a jar of beer?\n"};
// Shared opening of Herold's unfinished stages. StageWindow joins it to the mission text into one
// string, so the two newlines at its end are what separates the greeting from the mission.
constinit CompiledString s_heroldHead{"Hello foreign!\nA barbarian is a special person among us.\nWe noticed that you are interested about join to our \ncommunity.\nYou must pass some tests to be considered like that.\n\n"};
constinit CompiledString s_herold22{"Mission 4: Exploring\nFind the way to access to our hidden temple.\n\nGood luck."};
constinit CompiledString s_herold21{"Mission 3: Strength\nProvide to our village with 200 frozen ears and 100 twigs.\n\nGood luck."};
constinit CompiledString s_herold20{"Mission 2: Agility\nReach the sacred fire's basin within the less time possible.\n\nGood luck."};
constinit CompiledString s_herold1{"Mission 1: Vision\nFind something characteristic about a barbarian.\n\nGood luck."};
// Ends in the middle of a sentence, with a space, because OdinText appends the price and then
// s_odin29Tail. OdinText also recognises the offer by the address of this object, so a copy of the
// string under another name would be drawn without its price.
constinit CompiledString s_odin29{"Welcome back honorary barbarian!\n\nI can offer you all 5 blessings!\nEach bless has a cost of 250 gold coins per level.\n\nIt will cost you "};
constinit CompiledString s_odin29Tail{" gold coins.\n"};
constinit CompiledString s_odin28{"Hello true barbarian!\nYou killed this horrorous creature!\n\n\nThere is a last mission you have to do.\nHade's from Inferna set a deeper area.\nIt's all crowded with undead creatures.\nIf you defeat this challenge,\nI will reward you with something special.\nFarewell."};
constinit CompiledString s_odin27{"Hello young barbarian!\nYou've met my brothers.\nHelp them beating Ymir.\nGood luck."};
constinit CompiledString s_odin26{"Hello young barbarian!\nYour explots are wreaking havoc on our village.\n\nThank you for finding our explorer Thulf's helmet.\nIt is a pity that it was this way,\nI will personally give the helmet to his family.\nThis is not to be regretted, we must continue.\nI need you to cross the frozen path and find my brothers.\nGood luck."};
constinit CompiledString s_odin24{"Hello young barbarian!\nYour explots are wreaking havoc on our village.\nAs I told you before, there is a rumor that Ymir is alive.\n\nBut this is a theory I could never prove.\nUnfortunately, I do not have the strength to face him and \nI have no news from my scout.\nCould you please go to check on my scout?"};
constinit CompiledString s_odin23{"Welcome to our community!\nIt does not end here.\nWinta has a mystery not solved yet.\n\nNordic mythology will be remembered as the most complex\nto understand.\nLet me give you some context...\nNothingness was originated by two realms.\nFire's Realm: Muspelheim\nIce's Realm: Niflheim\n\nAfter those realms were merged, an explossion occurred.\nIt was the life's origin!\nDue to this explosion a colossal giant was originated,\nIt was called Ymir, a dark creature and evil.\nThese giants eats frozen spirits.\nExterminate them, once you are done, bring me 25 \nfrozen eyes as evidence about your success."};
// Used by two tables, kNhir and kLonelySoul, as the text for a player who holds none of their ids;
// an edit shows in both windows.
constinit CompiledString s_d1{"Welcome dear player.\nFew years ago, Akenaton, the Raamuzah's governor,\nsent to hell all the soldiers who protect the city of Dragona\nand besieged his city, due to their request of Petra's head.\nTheir souls were reincarnated in undeath creatures.\n\nMission 1:\n\nMeet the Death's Archangel.\n"};
constinit CompiledString s_d2{"Welcome dear player.\nA soul contain all the information that below\nto a poorly dead creature.\nSacrifices sometimes can bring back to life\na dead soul in other creature.\nThrought the years, Inferna sacrified everything\nin order to keep alive our nightmares as loyal\ndefensors, that's the main purpose to protect them\nin this cemetery.\n\nMission 1:\n\nBring me 1500 demonic essences.\n"};
constinit CompiledString s_d3{"Aaaah... That feeling...\nVisit my brother Nhir.\nThose souls will be sacrified now.\nDue to their behaviour they will be taken to their proper\ninfernum.\nFind the way to continue.\nI don't have nothing to sserve to you.\n\nLeave the souls.\n"};
// Also shared: Nhir and the Lonely Soul both show it for quest 28, with the same button and the
// same request.
constinit CompiledString s_d4{"Welcome back little soul!\nSeems you gave something to the Archangel.\n\nMission 2: Asphodel's flower\n\nThis is a special ingredient used to create a potion of \nthe deads.\nWhen you use it, you will be allowed to go to Elysium's \nFields.\nThere you will find a place in calm, where the good souls \nlive.\nBeside of them, you can face Hades, the lord of Inferna.\nTo be honest, mythology isn't clear at all, but noone \ndefeated him.\nI wish you all my luck.\n"};
constinit CompiledString s_d5{"Welcome back little soul!\nThank you for your contribution.\n\nMission 3: Dead's Potion\n\nMythology says about some benefits when using this potion.\nYou could bring back a dead soul from the Infernum\nYou could talk to dead souls.\nFind the way to continue.\nSome souls here are waiting for justice.\n\n\nCome back later\n"};
constinit CompiledString s_d6{"Hell little soul!\nNhir sent you to find me.\nPlease, provide me his potion of the deads.\nIf you do it, I will reward you with my peacefull island.\n\n\nGreetings\n"};
constinit CompiledString s_d7{"Welcome back little soul!\nThanks for this potion.\nGreetings.\n"};
constinit CompiledString s_d8{"Welcome back little soul!\nSadly, the potion of the deads hasn't work.\nHades decided to punish this soul in Tartarus.\n\nThere should exist another way to help him.\nFind the way to access to Elysian's Fields.\n\nGood luck\n"};
constinit CompiledString s_d9{"Welcome little soul!\n\nHades is the Lord of Inferna.\nIf you are ready, welcome to Hell.\nHe lives in a small cavern here, somewhere in this lava.\n\nGood luck!\n"};
constinit CompiledString s_d10{"Welcome little soul!\n\n\nYou are now allowed to pull the lever.\nRemember, once you pull it, you won't be able to back.\n\nThere you can face this horrible Lord, Hades.\n\nThis boss has various stages.\nFind the way to beat him.\n\nGood luck!\n"};
constinit CompiledString s_d11{"Welcome little soul!\n\nYour contribution in Inferna has ended.\nOur souls now live in a better place.\nGreetings.\n"};
constinit CompiledString s_dallas8{"Hello brave heroe.\nThis blood will be really helpful.\n\nI don't have more jobs now.\nTry to find the mechanism to go other place.\nRemember, positions, symbols, blood and death.\nWhat else could a pharaon need?"};
constinit CompiledString s_dallas7{"Hello brave heroe.\nAs you can see everything is cover with sand...\nThis island contains mythologic creatures.\nIt's been around 25 years since Petra stonified every human\ninside his deeper, in Jungla.\nWe need to find the way to exit the bars.\nIf my memory is not damaged yet, there is a stair next to \nthe boat.\n\n\nMission 1: A pallid counselor\n\nBring the 7 blood's goblets."};
constinit CompiledString s_moraks26{"Hello honorary heroe.\nFind how to access the pharaoh's tombs.\nI need you to bring me:\n- Pharaoh's Magic Key\n- Pharaoh's Golden Key\n- Pharaoh's Blue Note\n- Pharaoh's Emblematic Sword\n\nThe first tomb prove your Knowledge.\nThe second tomb prove your Memory.\nThe third tomb prove your Allies.\nThe fourth tomb is unknown."};
constinit CompiledString s_moraks26Opened{"Hello honorary heroe.\nThank you for you brave fights.\nRaamuzah is now a better place since there is no risks.\nWelcome back later."};
constinit CompiledString s_kazzalLow{"<Hicks> Im so drunk now...<Hicks>\nPlease, reach me back later."};
constinit CompiledString s_kazzal4{"Heh! Yah!\nYou have now access to Catacombs.\nThere you can find hard monsters, take care!\n\nBeck letah."};
constinit CompiledString s_kazzal4Not{"Heh! Yah!\nNow I can see that you are a true a adventurer.\n\nMission 3: Poisonous Dream.\nPoison is a corrosive liquid used to dry and break stone easilly,\ncombined with a volcanic stone can enchant your soul.\nBring me a flask of poison from Giant Spiders of Dragona\nand 1 volcanic stone.\n\nBeck letah."};
constinit CompiledString s_kazzal3Not{"Heh! Yah!\nSeems you want something from me...\n\nMission 2: The seeker.\nLong time ago, I lost some travelling notes\nFind them for me.\nI remember it was an empty area, it was covered of dirt...\nCyclops! I remember!\n\nBeck letah."};
constinit CompiledString s_kazzal2Not{"Heh! Yah!\nThis jungle is a very dangerous, you shouldn't\nbe here.\n... Really?\nOK!\n\nMission 1: the ape's traitor.\nYou need to collect 10 ape furs.\nYou can get them by killing those apes.\n\nBeck letah."};
constinit CompiledString s_azzaelLow{"Get out from here.\n You are not a strong enought."};
constinit CompiledString s_azzael6{"Your contribution is enought.\nI will attempt to do a sacrifice again.\nPetra is next to us.\nLet's try to find a way to enter the flame\nFarewell."};
constinit CompiledString s_azzael4{"Please help me!\nThe sacrifice you performed with Kazzal failed.\nEvery creature there should be petrified.!\nOnce I entered there, my legs felt like a big stone.\nHopefully, I could touch the teleport.\n\nMission 1: The stone feeling.\nI need you to bring me the following items:\n- 25 soul orbs.\n\nWelcome back when you collected them. "};
// One label for every "Deliver" button, whether drawn through Npc_ActionButton or by DeliverUnder.
constinit CompiledString s_deliver{"Deliver"};
constinit CompiledString s_npcQuests_start{"Start"};
constinit CompiledString s_buy{"Buy"};
constinit CompiledString s_takeMySoul{"Take my soul"};
// Left open at the end so that Records can add the name of the array, for example
// "accessTeleport".
constinit CompiledString s_badRecord{"npc window: a record without a numeric id is passed over in "};

constexpr double kNpcQuestsTextX = 98, kTextY = 10, kLowX = 93, kLowY = 51;
// kLow, kMid and kHigh are button rows named by their place on the screen, and y grows downwards,
// so kLow has the largest value. kLabelDy is the drop from a button's top to its label in
// DeliverUnder: 126 + 3 = 129.
constexpr double kNpcQuestsActionX = 102, kLabelDy = 3, kLow = 146, kMid = 126, kHigh = 66;
// Where the label starts for each wording; longer labels start further left to stay on the button,
// so "Take my soul" begins at 100 and "Buy" at 115.
constexpr double kDeliverX = 111, kBuyX = 115, kSoulX = 100;
// Five blessings at 250 gold each, per level. The same two figures are written out in s_odin29, so
// change both together. The product is used for the displayed price alone; the request sent by
// "Buy" carries no amount.
constexpr double kBlessPerLevel = 250 * 5;
// Both gates compare with "less than", so a player of exactly level 80 or 120 is let through.
constexpr double kKazzalLevel = 80, kAzzaelLevel = 120;
// Fallback for AskStart when the QUEST_START_EVERY global is not a number above zero.
constexpr double kStartEverySeconds = 5;
// The kind of speed asked of game_get_speed: frames per second, which AskStart multiplies by
// seconds to get a count of steps.
constexpr double kNpcQuestsGameSpeedFps = 0;

// --- The records.

// The array of the player's member, or undefined (counted as empty). The
// first time an array is seen, a record without a numeric id is traced.
ScriptVar Records(NpcPass& pass, const CompiledVariable& v, const char* name, const void*& traced)
{
    const ScriptVar records = Npc_PlayerMember(pass, v, name);
    // Undefined stands for "no records": Count turns it into 0, so the loops of the windows run no
    // times and kRest does not match.
    if (records.Kind() != VALUE_ARRAY) return ScriptVar();
    // The array is recognised by its address, not by its contents. Windows call this on each pass,
    // and the comparison keeps the scan below from running again for an array already looked at.
    // The pointer is compared and not followed, so it may outlive the array.
    const void* key = records.Value().arr;
    if (key != traced) {
        // Stored before the scan, so an array without bad records is remembered too and is not
        // walked again on the next pass.
        traced = key;
        for (int32_t i = 0; i < records.Length(); ++i) {
            const ScriptVar r = records[i];
            // The struct test must come first: the member read on the right is reached only for a
            // struct.
            if (Compiled_CallBuiltin(b_is_struct, pass.self, pass.other, r).Bool() &&
                World_IsNumber(Compiled_GetMember(r, v_id)))
                continue;
            Compiled_CallBuiltin(b_show_debug_message, pass.self, pass.other, ScriptVar(s_badRecord) + ScriptVar(name));
            // One message per array is enough; without the break a long malformed list would write
            // one line for each bad record.
            break;
        }
    }
    // The array is returned whole, bad records included. Callers that walk it must filter each
    // element through Record, and Count includes the bad ones.
    return records;
}
ScriptVar Marks(NpcPass& pass)
{
    // Lives across passes and belongs to the marks alone. Quests has its own, since with a shared
    // pointer the two arrays would displace each other and be scanned and reported again at each
    // change.
    static const void* traced = nullptr;
    return Records(pass, v_accessTeleport, "accessTeleport", traced);
}
ScriptVar Quests(NpcPass& pass)
{
    static const void* traced = nullptr;
    return Records(pass, v_quests, "quests", traced);
}
// Accepts the undefined that Records returns, so callers need no separate check before looping.
int32_t Count(const ScriptVar& records) { return records.Kind() == VALUE_ARRAY ? records.Length() : 0; }

// The record at i when it is a struct with a numeric id (its id in `id`).
bool Record(NpcPass& pass, const ScriptVar& records, int32_t i, ScriptVar& r, double& id)
{
    // r is overwritten even when the result is false, whereas id is written only on success.
    // Callers therefore have to test the result before they read id, which they do through the
    // order of their && and || conditions.
    r = records[i];
    if (!Compiled_CallBuiltin(b_is_struct, pass.self, pass.other, r).Bool()) return false;
    const ScriptVar v = Compiled_GetMember(r, v_id);
    if (!World_IsNumber(v)) return false;
    id = v.Real();
    return true;
}
// A flag of a record: 1 for true or 1, 0 for false or 0, -1 for anything else.
int Flag(const ScriptVar& record, const CompiledVariable& v)
{
    const ScriptVar f = Compiled_GetMember(record, v);
    // Three results instead of a bool, so that a missing or odd flag is not mistaken for "not
    // allowed". Callers compare with 0 or 1 explicitly; using the result as a truth value would
    // count -1 as true.
    if (f.Kind() == VALUE_BOOL) return f.Bool() ? 1 : 0;
    // The exact comparison comes before the conversion to int; otherwise 0.5 would be cut down to
    // 0 and read as false.
    if (World_IsNumber(f) && (f.Real() == 0 || f.Real() == 1)) return int(f.Real());
    return -1;
}
// The list searched for has a single id, so the one index that can mean a match is 0.
bool Holds(const ScriptVar& records, double id) { return Npc_FindStage(records, {id}) == 0; }

double Level(NpcPass& pass)
{
    const ScriptVar level = Npc_PlayerMember(pass, v_level, "level");
    // NaN needs its own test because every "less than" comparison with it is false: it would pass
    // both the level 80 and the level 120 gate. As 0 it is stopped by both, and Odin's price
    // becomes 0.
    return World_IsNumber(level) && !std::isnan(level.Real()) ? level.Real() : 0;
}

void Text(NpcPass& pass, const ScriptVar& text) { Npc_Text(pass, text, kNpcQuestsTextX, kTextY); }

// --- The stage tables (brothers, Herold, Odin, the souls).

struct Stage {
    double id;  // -1: none of the ids, the array not empty
    // A pointer to the shared string object; OdinText relies on its address as well as on its
    // contents.
    const CompiledString* text;
    const CompiledString* head;  // drawn before the text, as one string
    // Null means the stage has no button; StageWindow then returns before it looks at labelX, y or
    // request.
    const CompiledString* label;
    // labelX places the wording and y the button's row; both are handed to Npc_ActionButton.
    double labelX, y;
    NpcRequest request;
};
// A row with this id matches as soon as the array holds anything, so it must be the last of its
// table: rows after it would be reached only with an empty array, where nothing matches. Example:
// a player whose marks hold just id 5 matches none of Herold's 23 to 20 and gets Mission 1.
constexpr double kRest = -1;

// One pass of a stage window: the frame, the search, the text and the
// stage's button. `text` replaces the stage's own text where given.
void StageWindow(NpcPass& pass, NpcWindow window, const ScriptVar& records, const Stage* stages, int count,
                 ScriptVar (*text)(NpcPass&, const Stage&) = nullptr)
{
    // A true result ends the pass here, before any stage is looked up, so no text is drawn and no
    // button can send a request after it.
    if (Npc_Frame(pass, window)) return;
    const Stage* found = nullptr;
    // The order of the table decides, not the order of the player's records. With marks 26 and 28
    // in either order, kBrothers yields 28, because that row is tried first. This is why the
    // tables list the most advanced stage at the top.
    for (int k = 0; k < count && !found; ++k) {
        if (stages[k].id == kRest) {
            if (Count(records) > 0) found = &stages[k];
        } else if (Holds(records, stages[k].id)) {
            found = &stages[k];
        }
    }
    // With no match the window stays open, showing just its frame. That is the case for an empty
    // array in every table, and for unknown ids in the tables without a kRest row.
    if (!found) return;
    // A text function takes over completely: head is not added for it, so a stage that needs a
    // head must not depend on this branch.
    if (text) Text(pass, text(pass, *found));
    else if (found->head) Text(pass, ScriptVar(*found->head) + ScriptVar(*found->text));
    else Text(pass, *found->text);
    // This return is what keeps kNone from being sent.
    if (!found->label) return;
    if (!Npc_ActionButton(pass, *found->label, found->labelX, found->y)) return;
    Npc_Send(pass, found->request);
    // The window closes without waiting for an answer; the next stage appears when the player
    // opens it again with updated records.
    Npc_Close(pass);
}

// This is a real request serving as filler, since the field needs some value. A row may use it
// only with a null label; given a label, its button would send OdinQuest1.
constexpr NpcRequest kNone = NpcRequest::OdinQuest1;  // no button, nothing sent

// There is no kRest row, so a player without any of these marks sees an empty frame.
const Stage kBrothers[] = {
    {29, &s_brothers29, nullptr, nullptr, 0, 0, kNone},
    {28, &s_brothers28, nullptr, nullptr, 0, 0, kNone},
    {27, &s_brothers27, nullptr, nullptr, 0, 0, kNone},
    {26, &s_brothers26, nullptr, &s_deliver, kDeliverX, kLow, NpcRequest::OdinQuest3},
};
// Mark 23 drops the shared head because the tests are over. Mission 2 has a "Start" button instead
// of "Deliver", and missions 1 and 4 have none, so nothing can be sent from their pages.
const Stage kHerold[] = {
    {23, &s_herold23, nullptr, nullptr, 0, 0, kNone},
    {22, &s_herold22, &s_heroldHead, nullptr, 0, 0, kNone},
    {21, &s_herold21, &s_heroldHead, &s_deliver, kDeliverX, kMid, NpcRequest::BarbarianTest3},
    {20, &s_herold20, &s_heroldHead, &s_npcQuests_start, kDeliverX, kMid, NpcRequest::BarbarianTest2Start},
    {kRest, &s_herold1, &s_heroldHead, nullptr, 0, 0, kNone},
};
// Stages may share a request: marks 29 and 26 both send OdinQuest3, as does mark 26 in kBrothers,
// so the request alone does not tell which page was open. Mark 25 has no row; held together with
// 24 it leaves the page of 24 in place.
const Stage kOdin[] = {
    {29, &s_odin29, nullptr, &s_buy, kBuyX, kHigh, NpcRequest::OdinQuest3},
    {28, &s_odin28, nullptr, nullptr, 0, 0, kNone},
    {27, &s_odin27, nullptr, nullptr, 0, 0, kNone},
    {26, &s_odin26, nullptr, &s_deliver, kDeliverX, kLow, NpcRequest::OdinQuest3},
    {24, &s_odin24, nullptr, &s_deliver, kDeliverX, kLow, NpcRequest::OdinQuest2},
    {23, &s_odin23, nullptr, &s_deliver, kDeliverX, kLow, NpcRequest::OdinQuest1},
};
// The ids here are quest ids, a different numbering from the marks above: 28 in this table is
// unrelated to 28 in kBrothers. Quest 32 has no row, so a player with 31 and 32 still reads the
// page of 31.
const Stage kNhir[] = {
    {33, &s_d11, nullptr, nullptr, 0, 0, kNone},
    {31, &s_d8, nullptr, nullptr, 0, 0, kNone},
    {30, &s_d5, nullptr, nullptr, 0, 0, kNone},
    {28, &s_d4, nullptr, &s_deliver, kDeliverX, kMid, NpcRequest::itemQuestCheckInferna2},
    {kRest, &s_d1, nullptr, nullptr, 0, 0, kNone},
};
// The "Deliver" button is on the kRest row, so it is offered to anyone with some quest but neither
// 28 nor 33. Once 28 is in the list, its row matches first and the button is gone.
const Stage kArchangel[] = {
    {33, &s_d11, nullptr, nullptr, 0, 0, kNone},
    {28, &s_d3, nullptr, nullptr, 0, 0, kNone},
    {kRest, &s_d2, nullptr, &s_deliver, kDeliverX, kMid, NpcRequest::itemQuestCheckInferna1},
};
// Follows the same chain as kNhir one step later: at quest 30, where Nhir has no button, this
// window takes the delivery, and at 31 it gives thanks.
const Stage kLonelySoul[] = {
    {31, &s_d7, nullptr, nullptr, 0, 0, kNone},
    {30, &s_d6, nullptr, &s_deliver, kDeliverX, kMid, NpcRequest::itemQuestCheckInferna3},
    {28, &s_d4, nullptr, &s_deliver, kDeliverX, kMid, NpcRequest::itemQuestCheckInferna2},
    {kRest, &s_d1, nullptr, nullptr, 0, 0, kNone},
};
// Both rows need their own quest, so the frame stays empty before 32. Holding 33 hides the row of
// 32, and its button with it.
const Stage kPureSoul[] = {
    {33, &s_d10, nullptr, nullptr, 0, 0, kNone},
    {32, &s_d9, nullptr, &s_takeMySoul, kSoulX, kMid, NpcRequest::itemQuestCheckInferna4},
};
// Deduces the number of rows from the array, so a table can grow without a count to keep in step.
// All the work stays in StageWindow, which is not a template and is compiled once.
template <size_t N>
void Stages(NpcPass& pass, NpcWindow window, const ScriptVar& records, const Stage (&stages)[N],
            ScriptVar (*text)(NpcPass&, const Stage&) = nullptr)
{
    StageWindow(pass, window, records, stages, int(N), text);
}

// Odin's offer names its price: level x 1250 gold, written by string().
ScriptVar OdinText(NpcPass& pass, const Stage& stage)
{
    // Compares addresses, not wording. Every other stage of Odin returns its text unchanged, and
    // since this function replaces the head as well, a head added to a kOdin row would not be
    // drawn.
    if (stage.text != &s_odin29) return *stage.text;
    // For level 100 this is 100 x 1250 = 125000. Without a usable level the price reads 0, because
    // Level returns 0 then.
    const ScriptVar price = Compiled_CallBuiltin(b_string, pass.self, pass.other, ScriptVar(Level(pass) * kBlessPerLevel));
    return ScriptVar(s_odin29) + price + ScriptVar(s_odin29Tail);
}

// The records are fetched anew on each pass, so a mark that arrives while the window is open
// changes the page on the next pass.
void BrothersWindow(NpcPass& pass) { Stages(pass, NpcWindow::Brothers, Marks(pass), kBrothers); }
void HeroldWindow(NpcPass& pass) { Stages(pass, NpcWindow::Herold, Marks(pass), kHerold); }
void OdinWindow(NpcPass& pass) { Stages(pass, NpcWindow::Odin, Marks(pass), kOdin, &OdinText); }
// From here on the stages are looked up in the quests, not in the marks; mixing the two up would
// compile and match the wrong ids.
void NhirWindow(NpcPass& pass) { Stages(pass, NpcWindow::Nhir, Quests(pass), kNhir); }
void ArchangelWindow(NpcPass& pass) { Stages(pass, NpcWindow::DeathArchangel, Quests(pass), kArchangel); }
void LonelySoulWindow(NpcPass& pass) { Stages(pass, NpcWindow::LonelySoul, Quests(pass), kLonelySoul); }
void PureSoulWindow(NpcPass& pass) { Stages(pass, NpcWindow::PureSoul, Quests(pass), kPureSoul); }

// --- Raamuzah and Jungla.

// The start request of a line, bounded: it goes out when the wait is
// over, and the wait starts again. The wait belongs to the line last asked
// for: another line's start goes out at once.
void AskStart(NpcPass& pass, NpcRequest request)
{
    // The wait and the line it belongs to are kept as members of the running instance, not as
    // statics, so they persist between passes for as long as that instance does.
    const ScriptVar wait = scrClient_Member(pass.self, v_npcStartWait, "npcStartWait", pass.other);
    const ScriptVar line = scrClient_Member(pass.self, v_npcStartLine, "npcStartLine", pass.other);
    const bool sameLine = World_IsNumber(line) && line.Real() == double(int(request));
    // Zero means "send now". That covers the first call, a wait that is no number, and a wait left
    // behind by the other line.
    const double left = sameLine && World_IsNumber(wait) ? wait.Real() : 0;
    if (left > 0) {
        // Each call takes one off, so the countdown advances only on passes that reach AskStart.
        Compiled_SetMember(pass.self, v_npcStartWait, ScriptVar(left - 1));
        return;
    }
    Npc_Send(pass, request);
    Compiled_SetMember(pass.self, v_npcStartLine, ScriptVar(double(int(request))));
    // Read at each send, so a changed setting takes effect after the wait already running.
    const ScriptVar seconds = Compiled_GetGlobal(v_QUEST_START_EVERY);
    const double s = World_IsNumber(seconds) && seconds.Real() > 0 ? seconds.Real() : kStartEverySeconds;
    const ScriptVar fps = Compiled_CallBuiltin(b_game_get_speed, pass.self, pass.other, ScriptVar(kNpcQuestsGameSpeedFps));
    // With the default of 5 seconds at 60 frames this is 300 steps; 60 also stands in when the
    // speed is unusable.
    const double steps = s * (World_IsNumber(fps) && fps.Real() > 0 ? fps.Real() : 60);
    // One less, because the pass that sends counts as a step. With 300 steps, 299 is stored, the
    // next 299 calls bring it to 0, and the call after that sends: exactly 300 calls from one send
    // to the next.
    Compiled_SetMember(pass.self, v_npcStartWait, ScriptVar(steps - 1));
}
// The line has started: the next time it is missing, the request goes out at once.
void Started(NpcPass& pass) { Compiled_SetMember(pass.self, v_npcStartWait, ScriptVar(0.0)); }

// The button of Kazzal and Azzael: sprite, then the text, then the label.
bool DeliverUnder(NpcPass& pass, const ScriptVar& text, bool clickable)
{
    Npc_Sprite(pass, kSprNpcAction, kNpcQuestsActionX, kMid);
    Text(pass, text);
    Npc_Text(pass, s_deliver, kDeliverX, kMid + kLabelDy);
    // With clickable false the button is drawn but the press is not even tested, so the result is
    // false. The caller gets true on the pass of the press and does the sending and closing
    // itself.
    return clickable && Npc_Clicked(pass, kSprNpcAction, kNpcQuestsActionX, kMid);
}

void DallasWindow(NpcPass& pass)
{
    Npc_Panel(pass);
    const ScriptVar marks = Marks(pass);
    // Nothing to show without marks, so the request for the start is the whole pass. Started is
    // not called here, which leaves the countdown running.
    if (Count(marks) == 0) {
        AskStart(pass, NpcRequest::questLogStartRaamuzah);
        return;
    }
    // A missing mark 7 does not end the pass: the search for mark 8 below still runs, so its page
    // can show while the start is being asked for.
    if (!Holds(marks, 7)) AskStart(pass, NpcRequest::questLogStartRaamuzah);
    else Started(pass);
    ScriptVar r;
    // Deliberately without a value; it may be read only after Record has returned true.
    double id;
    for (int32_t i = 0; i < Count(marks); ++i) {
        // A loop of its own, ahead of the one for 7, so mark 8 wins wherever it stands in the
        // array. In a single loop a 7 placed earlier would show its page first.
        if (Record(pass, marks, i, r, id) && id == 8 && Flag(r, v_allow) == 0) {
            Text(pass, s_dallas8);
            return;
        }
    }
    for (int32_t i = 0; i < Count(marks); ++i) {
        // Record has to be the first operand: when it fails, || skips the rest and id is not read.
        // An allow that is neither true nor false gives -1 and is passed over too.
        if (!Record(pass, marks, i, r, id) || id != 7 || Flag(r, v_allow) != 0) continue;
        Text(pass, s_dallas7);
        if (Npc_ActionButton(pass, s_deliver, kDeliverX, kLow)) {
            // The argument is the quest number within RaamuzahQuest, 1 here and 2 for Moraks; it
            // is not the mark's id, 7.
            Npc_Send(pass, NpcRequest::RaamuzahQuest, {ScriptVar(1.0)});
            Npc_Close(pass);
            // Leaves the loop as well, so a second record with id 7 cannot draw or send after the
            // window has closed.
            return;
        }
    }
}

void MoraksWindow(NpcPass& pass)
{
    Npc_Panel(pass);
    const ScriptVar quests = Quests(pass);
    // Unlike Dallas, there is no wait here: the request goes out once and the window closes, so
    // the closing is what keeps it from being repeated on every pass. Removing Npc_Close would
    // send it each step.
    if (Count(quests) == 0 || !Holds(quests, 26)) {
        Npc_Send(pass, NpcRequest::questLogBosses);
        Npc_Close(pass);
        return;
    }
    ScriptVar r;
    double id;
    for (int32_t i = 0; i < Count(quests); ++i) {
        if (!Record(pass, quests, i, r, id) || id != 26) continue;
        // A value of -1 enters neither branch, and the panel stays without text.
        const int opened = Flag(r, v_opened);
        if (opened == 1) {
            Text(pass, s_moraks26Opened);
        } else if (opened == 0) {
            Text(pass, s_moraks26);
            if (Npc_ActionButton(pass, s_deliver, kDeliverX, kLow)) {
                Npc_Send(pass, NpcRequest::RaamuzahQuest, {ScriptVar(2.0)});
                Npc_Close(pass);
                return;
            }
        }
    }
}

void KazzalWindow(NpcPass& pass)
{
    Npc_Panel(pass);
    const ScriptVar marks = Marks(pass);
    if (Count(marks) == 0) {
        AskStart(pass, NpcRequest::questLogStartJungla);
        return;
    }
    // Asked before the level check, so a player below level 80 gets the line started too and sees
    // only the refusal.
    if (!Holds(marks, 2)) AskStart(pass, NpcRequest::questLogStartJungla);
    else Started(pass);
    if (Level(pass) < kKazzalLevel) {
        Npc_Text(pass, s_kazzalLow, kLowX, kLowY);
        return;
    }
    struct Row {
        double id;
        // A reference to a string at namespace scope, which outlives the static table below.
        const CompiledString& text;
        NpcRequest request;
    };
    // Each row applies to a mark whose allow is 0. The request numbers run one below the ids: mark
    // 4 sends itemQuestCheckJungla3, and mark 2 sends itemQuestCheckJungla1.
    static const Row rows[] = {{4, s_kazzal4Not, NpcRequest::itemQuestCheckJungla3},
                               {3, s_kazzal3Not, NpcRequest::itemQuestCheckJungla2},
                               {2, s_kazzal2Not, NpcRequest::itemQuestCheckJungla1}};
    ScriptVar r;
    double id;
    for (int32_t i = 0; i < Count(marks); ++i) {
        if (!Record(pass, marks, i, r, id)) continue;
        const int allow = Flag(r, v_allow);
        // Must be handled before the test for allow below, which would drop this record because
        // its flag is 1.
        if (id == 4 && allow == 1) {
            Text(pass, s_kazzal4);
            continue;
        }
        // From here on only an explicit false or 0 counts; marks that are allowed or have an
        // unreadable flag show nothing.
        if (allow != 0) continue;
        // Example: a mark with id 3 and allow false skips the first row, matches the second, draws
        // s_kazzal3Not and sends itemQuestCheckJungla2 when pressed. An id without a row falls
        // through and draws nothing.
        for (const Row& row : rows) {
            if (row.id != id) continue;
            if (DeliverUnder(pass, row.text, true)) {
                Npc_Send(pass, row.request);
                Npc_Close(pass);
                return;
            }
            // Ends the search through the rows, whose ids are distinct; the outer loop goes on
            // with the next mark.
            break;
        }
    }
}

void AzzaelWindow(NpcPass& pass)
{
    Npc_Panel(pass);
    // The level comes first and the function returns on it, so below 120 the marks are not even
    // read. No start request is made in this window.
    if (Level(pass) < kAzzaelLevel) {
        Npc_Text(pass, s_azzaelLow, kLowX, kLowY);
        return;
    }
    const ScriptVar marks = Marks(pass);
    ScriptVar r;
    double id;
    for (int32_t i = 0; i < Count(marks); ++i) {
        // The presence of mark 6 is enough, whatever its allow says. As with Dallas, a separate
        // first loop gives it precedence over mark 4 in any array order.
        if (Record(pass, marks, i, r, id) && id == 6) {
            // Drawn with a button that does not react, since there is nothing left to deliver.
            DeliverUnder(pass, s_azzael6, false);
            return;
        }
    }
    for (int32_t i = 0; i < Count(marks); ++i) {
        // The flag is wanted as 1 here, the opposite of Kazzal's mission for the same mark: while
        // 4 is not allowed, the player still owes Kazzal his delivery, and Azzael shows no text.
        if (!Record(pass, marks, i, r, id) || id != 4 || Flag(r, v_allow) != 1) continue;
        if (DeliverUnder(pass, s_azzael4, true)) {
            Npc_Send(pass, NpcRequest::itemQuestCheckJungla4);
            Npc_Close(pass);
            return;
        }
    }
}

// Runs during static initialisation for the sake of its side effect. A SetWindow that returns
// false ends the && chain, leaving the windows listed after it unregistered. A new dialogue needs
// its function above and a link in this chain.
const bool npcQuestsFilled = scr_menu_npc_SetWindow(NpcWindow::Brothers, &BrothersWindow) &&
                    scr_menu_npc_SetWindow(NpcWindow::Herold, &HeroldWindow) &&
                    scr_menu_npc_SetWindow(NpcWindow::Odin, &OdinWindow) &&
                    scr_menu_npc_SetWindow(NpcWindow::PureSoul, &PureSoulWindow) &&
                    scr_menu_npc_SetWindow(NpcWindow::LonelySoul, &LonelySoulWindow) &&
                    scr_menu_npc_SetWindow(NpcWindow::DeathArchangel, &ArchangelWindow) &&
                    scr_menu_npc_SetWindow(NpcWindow::Nhir, &NhirWindow) &&
                    scr_menu_npc_SetWindow(NpcWindow::Moraks, &MoraksWindow) &&
                    scr_menu_npc_SetWindow(NpcWindow::Dallas, &DallasWindow) &&
                    scr_menu_npc_SetWindow(NpcWindow::Kazzal, &KazzalWindow) &&
                    scr_menu_npc_SetWindow(NpcWindow::Azzael, &AzzaelWindow);
}  // namespace
