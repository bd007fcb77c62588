// The asset scrClient, the case ResChar of scrClientJson: the chosen
// character's start-up data. Creates the local player, stores the databases
// and constants, and gives every item and spell its sprite.
//
// case "ResChar":
//     global.playerIns = spawnPlayer(msg.character, objPlayer);
//     global.tasksLists = msg.taskCollection;
//     global.dailyTasks = msg.dailyTasks;
//     global.forgeItems = msg.forgeItems;
//     global.spells = msg.spells;
//     global.items = msg.items;
//     global.maxAtrDefense = msg.maxAtrDefense;
//     global.movementFactor = msg.movementFactor;
//     global.guild = undefined;
//     global.formulaVariation = msg.formulaVariation;
//     global.timezone_server = msg.timezone * 60 * 1000;
//     show_debug_message("Server timezone: " + string(global.timezone_server));
//     with (objController) {
//         for (var k = 0; k < array_length(global.items); k++) addSprite(global.items[k], 466);
//         for (var k = 0; k < array_length(global.spells); k++) addSprite(global.spells[k], 466);
//         for (var k = 0; k <= 254; k++) addSprite(global.items[k], ITEM_SPRITES[k]);
//         for (var k = 0; k <= 37; k++) addSprite(global.spells[k], SPELL_SPRITES[k]);
//     }
//     break;
//
// The message is checked whole before anything is applied: the character
// must be a sound entity record in a world of ROOM_LIST, items and spells
// arrays of structs, the constants numbers. A message that fails is dropped
// with one trace naming the member, and the gate stays shut. The sprite
// lists apply to the elements that exist: a database shorter than its list
// leaves the rest of the list unused.
#include <algorithm>

#include "foundation/World.h"
#include "session/scrClient/scrClient_World.h"
#include "script/Compiled_Api.h"
#include "script/Script_With.h"
#include "session/Session_Handles.h"

namespace {

constinit CompiledString s_taskCollection{"taskCollection"};
constinit CompiledString s_dailyTasks{"dailyTasks"};
constinit CompiledString s_forgeItems{"forgeItems"};
constinit CompiledString s_formulaVariation{"formulaVariation"};
constinit CompiledString s_serverTimezone{"Server timezone: "};

// Every definition gets this first; elements past a list's end keep it.
constexpr double kDefaultSprite = 466;

// The item sprite list: entry k is the sprite of items[k].
constexpr double kItemSprites[] = {
    582, 848, 759, 301, 967, 228, 536, 78,  485,  608, 251,  762, 222, 333, 626, 558, 463, 561, 287,
    622, 549, 919, 729, 771, 926, 160, 902, 778,  308, 598,  89,  499, 1005, 312, 888, 81,  1038, 550,
    391, 428, 664, 367, 767, 434, 899, 491, 400,  193, 956,  623, 59,  734, 528, 514, 914, 976, 324,
    278, 382, 501, 369, 597, 628, 402, 172, 733,  743, 992,  923, 694, 512, 710, 340, 817, 76,  636,
    52,  567, 252, 269, 294, 824, 109, 1006, 479, 758, 49,   874, 55,  702, 95,  893, 839, 159, 930,
    199, 764, 478, 675, 697, 410, 844, 447, 217,  904, 793,  50,  310, 63,  809, 151, 368, 735, 573,
    831, 773, 154, 865, 420, 1023, 427, 139, 405, 144, 376, 469, 950, 188, 644, 680, 700, 671, 671,
    671, 671, 671, 671, 671, 716, 953, 293, 409,  756, 882,  459, 693, 1041, 449, 138, 441, 908, 925,
    203, 410, 844, 447, 217, 904, 793, 50,  967,  228, 536,  78,  485, 608, 33,  61,  306, 642, 121,
    234, 129, 97,  811, 208, 574, 592, 594, 969,  813, 189,  663, 373, 815, 607, 751, 982, 398, 864,
    319, 134, 328, 940, 994, 148, 599, 829, 207,  857, 928,  334, 96,  656, 127, 147, 412, 918, 775,
    668, 653, 570, 937, 186, 84,  175, 73,  246,  959, 698,  984, 397, 583, 482, 237, 981, 679, 1031,
    782, 37,  682, 568, 284, 341, 638, 587, 795,  863, 866,  450, 124, 850, 989, 88,  701, 54,  343,
    858, 455, 392, 169, 1003, 1012, 868, 835};
static_assert(sizeof(kItemSprites) / sizeof(kItemSprites[0]) == 255);

// The spell sprite list: entry k is the sprite of spells[k].
constexpr double kSpellSprites[] = {77,  257, 229, 298, 662, 686, 1016, 421, 674, 250, 39,  185, 526,
                                    785, 610, 509, 213, 861, 881, 660,  1014, 966, 941, 708, 46,  335,
                                    214, 429, 673, 71,  689, 219, 1039, 120, 537, 461, 51,  703};
static_assert(sizeof(kSpellSprites) / sizeof(kSpellSprites[0]) == 38);

bool IsStructArray(const ScriptVar& v, VXObjectBase* self, VXObjectBase* other)
{
    if (!Compiled_CallBuiltin(b_is_array, self, other, v).Bool()) return false;
    for (int32_t k = 0; k < v.Length(); ++k)
        if (!Compiled_CallBuiltin(b_is_struct, self, other, v[k]).Bool()) return false;
    return true;
}

// The first member of the message that is missing or of the wrong kind,
// or null.
const char* BadMember(const ScriptVar& msg, VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar character = Compiled_GetMember(msg, v_character);
    if (scrClient_BadEntityMember(character, self, other) || scrClient_OutsideEntityTile(character))
        return "character";
    for (const CompiledString* member : {&s_taskCollection, &s_dailyTasks, &s_forgeItems, &s_formulaVariation})
        if (!Compiled_CallBuiltin(b_variable_struct_exists, self, other, msg, *member).Bool())
            return ScriptVar(*member).Text();
    if (!IsStructArray(Compiled_GetMember(msg, v_spells), self, other)) return "spells";
    if (!IsStructArray(Compiled_GetMember(msg, v_items), self, other)) return "items";
    if (!World_IsNumber(Compiled_GetMember(msg, v_maxAtrDefense))) return "maxAtrDefense";
    if (!World_IsNumber(Compiled_GetMember(msg, v_movementFactor))) return "movementFactor";
    if (!World_IsNumber(Compiled_GetMember(msg, v_timezone))) return "timezone";
    return nullptr;
}

// addSprite over the first n elements of the database, from the list (or
// the default sprite when the list is null).
void GiveSprites(const ScriptVar& addSprite, const ScriptVar& defs, const double* list, int32_t n,
                 VXObjectBase* self, VXObjectBase* other)
{
    for (int32_t k = 0; k < n; ++k)
        Compiled_CallMethod(addSprite, self, other, defs[k], ScriptVar(list ? list[k] : kDefaultSprite));
}
}  // namespace

void scrClient_ResChar(const ScriptVar& msg, VXObjectBase* self, VXObjectBase* other)
{
    if (const char* bad = BadMember(msg, self, other)) {
        scrClient_Dropped("Server message ResChar", bad, self, other);
        return;
    }
    Compiled_SetGlobal(v_playerIns, Compiled_CallScript(dvl_Script_spawnPlayer, self, other,
                                                        Compiled_GetMember(msg, v_character), ScriptVar(kObjPlayer)));
    Compiled_SetGlobal(v_tasksLists, Compiled_GetMember(msg, v_taskCollection));
    Compiled_SetGlobal(v_dailyTasks, Compiled_GetMember(msg, v_dailyTasks));
    Compiled_SetGlobal(v_forgeItems, Compiled_GetMember(msg, v_forgeItems));
    Compiled_SetGlobal(v_spells, Compiled_GetMember(msg, v_spells));
    Compiled_SetGlobal(v_items, Compiled_GetMember(msg, v_items));
    Compiled_SetGlobal(v_maxAtrDefense, Compiled_GetMember(msg, v_maxAtrDefense));
    Compiled_SetGlobal(v_movementFactor, Compiled_GetMember(msg, v_movementFactor));
    Compiled_SetGlobal(v_guild, ScriptVar());
    Compiled_SetGlobal(v_formulaVariation, Compiled_GetMember(msg, v_formulaVariation));
    Compiled_SetGlobal(v_timezone_server,
                       Compiled_GetMember(msg, v_timezone) * ScriptVar(60.0) * ScriptVar(1000.0));
    Compiled_CallBuiltin(b_show_debug_message, self, other,
                         ScriptVar(s_serverTimezone) +
                             Compiled_CallBuiltin(b_string, self, other, Compiled_GetGlobal(v_timezone_server)));

    const ScriptVar controllers(kObjController);
    SWithIterator it;
    if (it.Begin(&self, &other, &controllers.Value()) > 0) {
        do {
            const ScriptVar addSprite = Compiled_GetMember(self, v_addSprite);
            const ScriptVar items = Compiled_GetGlobal(v_items);
            const ScriptVar spells = Compiled_GetGlobal(v_spells);
            GiveSprites(addSprite, items, nullptr, items.Length(), self, other);
            GiveSprites(addSprite, spells, nullptr, spells.Length(), self, other);
            GiveSprites(addSprite, items, kItemSprites, std::min(items.Length(), int32_t(255)), self, other);
            GiveSprites(addSprite, spells, kSpellSprites, std::min(spells.Length(), int32_t(38)), self, other);
        } while (it.Next(&self));
    }
    it.End(&self, &other);
}
