// The requests of the NPC window: one table of the kinds, each with its
// Type and the names of its fields in order, and one builder over it.
//
// function npc_request(kind, values) {
//     var msg = {Type: kind.type};
//     for (var k = 0; k < array_length(kind.fields); k++) msg[$ kind.fields[k]] = values[k];
//     return msg;
// }
// function npc_send(kind, values) { scrSend(npc_request(kind, values)); }
#include <iterator>

#include "foundation/Session.h"
#include "npc/Npc_Handles.h"
#include "npc/scr_menu/scr_menu_npc.h"

namespace {

// Builds the messages the NPC windows send to the server from one table row per request kind. A
// kind is looked up by its enum value; its row supplies the Type text, the member handles to write
// and how many values must come with it. Npc_Send builds through Npc_Request and passes the result
// to scrSend, while the other accessors only read the row. The two arrays run in parallel:
// fields[i] is the handle written into the message and names[i] is the same field as text, and
// only the first count slots are filled.
struct Kind {
    NpcRequest kind;
    CompiledString type;
    const CompiledVariable* fields[3];
    const char* names[3];
    int count;
};
// Row order must follow the enum's values, because Find uses the value as the index. The Type need
// not be unique: updateBankAsk and updateBank both send "updateBank", the first with no fields,
// the second with optionBank and quantity.
constinit Kind kNpcRequestsKinds[] = {
    {NpcRequest::OdinQuest1, "OdinQuest1", {}, {}, 0},
    {NpcRequest::OdinQuest2, "OdinQuest2", {}, {}, 0},
    {NpcRequest::OdinQuest3, "OdinQuest3", {}, {}, 0},
    {NpcRequest::BarbarianTest2Start, "BarbarianTest2Start", {}, {}, 0},
    {NpcRequest::BarbarianTest3, "BarbarianTest3", {}, {}, 0},
    {NpcRequest::itemQuestCheckInferna1, "itemQuestCheckInferna1", {}, {}, 0},
    {NpcRequest::itemQuestCheckInferna2, "itemQuestCheckInferna2", {}, {}, 0},
    {NpcRequest::itemQuestCheckInferna3, "itemQuestCheckInferna3", {}, {}, 0},
    {NpcRequest::itemQuestCheckInferna4, "itemQuestCheckInferna4", {}, {}, 0},
    {NpcRequest::questLogBosses, "questLogBosses", {}, {}, 0},
    {NpcRequest::questLogStartRaamuzah, "questLogStartRaamuzah", {}, {}, 0},
    {NpcRequest::questLogStartJungla, "questLogStartJungla", {}, {}, 0},
    {NpcRequest::itemQuestCheckJungla1, "itemQuestCheckJungla1", {}, {}, 0},
    {NpcRequest::itemQuestCheckJungla2, "itemQuestCheckJungla2", {}, {}, 0},
    {NpcRequest::itemQuestCheckJungla3, "itemQuestCheckJungla3", {}, {}, 0},
    {NpcRequest::itemQuestCheckJungla4, "itemQuestCheckJungla4", {}, {}, 0},
    {NpcRequest::completeTaskExperience, "completeTaskExperience", {}, {}, 0},
    {NpcRequest::completeTaskGold, "completeTaskGold", {}, {}, 0},
    {NpcRequest::promotionAdvanced, "promotionAdvanced", {}, {}, 0},
    {NpcRequest::passageInferna, "passageInferna", {}, {}, 0},
    {NpcRequest::updateBankAsk, "updateBank", {}, {}, 0},
    {NpcRequest::taskBossChallenge, "taskBossChallenge", {&v_challenge}, {"challenge"}, 1},
    {NpcRequest::getDailyTask, "getDailyTask", {&v_taskType}, {"taskType"}, 1},
    {NpcRequest::reportDailyTask, "reportDailyTask", {&v_taskType}, {"taskType"}, 1},
    {NpcRequest::forgeRarity, "forgeRarity", {&v_toForgeItemRarity}, {"toForgeItemRarity"}, 1},
    {NpcRequest::exchangeItem, "exchangeItem", {&v_optionExchanger}, {"optionExchanger"}, 1},
    {NpcRequest::RaamuzahQuest, "RaamuzahQuest", {&v_idQuest}, {"idQuest"}, 1},
    {NpcRequest::buyBless, "buyBless", {&v_npcName}, {"npcName"}, 1},
    {NpcRequest::taskStart, "taskStart", {&v_taskSelected}, {"taskSelected"}, 1},
    {NpcRequest::VocationSelection, "VocationSelection", {&v_vocation}, {"vocation"}, 1},
    {NpcRequest::CitySelectionInferna, "CitySelectionInferna", {&v_city}, {"city"}, 1},
    {NpcRequest::CitySelectionInferna2, "CitySelectionInferna2", {&v_city}, {"city"}, 1},
    {NpcRequest::CitySelection, "CitySelection", {&v_city}, {"city"}, 1},
    {NpcRequest::updateBank, "updateBank", {&v_optionBank, &v_quantity}, {"optionBank", "quantity"}, 2},
    {NpcRequest::ActionShopNPC, "ActionShopNPC", {&v_itemSelected, &v_action, &v_amt},
     {"itemSelected", "action", "amt"}, 3},
};
// This catches a missing or extra row but not two swapped ones; those show up only at run time,
// when Find returns null for both kinds.
static_assert(std::size(kNpcRequestsKinds) == kNpcRequestForms);

Kind* Find(NpcRequest kind)
{
    const int n = int(kind);
    // The range tests come first so that the row is read only for a valid index; the last test
    // rejects a row sitting at another kind's place.
    if (n < 0 || n >= int(std::size(kNpcRequestsKinds)) || kNpcRequestsKinds[n].kind != kind) return nullptr;
    return &kNpcRequestsKinds[n];
}
int Count(const Kind& k) { return k.count; }
}  // namespace

const char* Npc_RequestType(NpcRequest kind)
{
    Kind* k = Find(kind);
    // The constant's record lives as long as the program.
    return k ? ScriptVar(k->type).Text() : "";
}

int Npc_RequestFieldCount(NpcRequest kind)
{
    Kind* k = Find(kind);
    return k ? Count(*k) : 0;
}

const char* Npc_RequestField(NpcRequest kind, int i)
{
    Kind* k = Find(kind);
    // Bounded by the row's own count, not the array size: for buyBless, i = 1 gives "" rather than
    // the null pointer in the unused slot.
    if (!k || i < 0 || i >= Count(*k)) return "";
    return k->names[i];
}

ScriptVar Npc_Request(NpcRequest kind, std::initializer_list<ScriptVar> fields)
{
    Kind* k = Find(kind);
    // The number of values must match exactly. ActionShopNPC with two values yields undefined, not
    // a partial message.
    if (!k || int(fields.size()) != Count(*k)) return ScriptVar();
    ScriptVar msg = Compiled_NewStruct();
    Compiled_SetMember(msg, v_Type, ScriptVar(k->type));
    int i = 0;
    for (const ScriptVar& value : fields) {
        // Values are matched by position alone, so callers must list them in the row's order: for
        // ActionShopNPC itemSelected, action, amt.
        Compiled_SetMember(msg, *k->fields[i], value);
        ++i;
    }
    return msg;
}

void Npc_Send(NpcPass& pass, NpcRequest kind, std::initializer_list<ScriptVar> fields)
{
    const ScriptVar msg = Npc_Request(kind, fields);
    // An unknown kind or a wrong value count ends here silently; the caller gets no sign that
    // nothing was sent.
    if (msg.Kind() == VALUE_UNDEFINED) return;
    Compiled_CallScript(dvl_Script_scrSend, pass.self, pass.other, msg, ScriptVar());
}
