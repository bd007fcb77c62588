// The asset misc, its vocation texts and spell functions: the client-side
// checks of a spell against the player, the cast request, the spell behind
// a rune, the last inventory slot of an item and the end point of a
// projectile or effect the server announces.
//
// function getVocations(set) {
//     var text = "";
//     if (int64(set) & int64(global.Vocation.none))    > 0) text += "None ";
//     if (int64(set) & int64(global.Vocation.knight))  > 0) text += "Knight ";
//     if (int64(set) & int64(global.Vocation.mage))    > 0) text += "Sorcerer ";
//     if (int64(set) & int64(global.Vocation.paladin)) > 0) text += "Paladin ";
//     if (int64(set) & int64(global.Vocation.druid))   > 0) text += "Druid ";
//     return text;
// }
// function getVocation(number) {
//     var name = "";
//     ... the same tests, each present flag replacing name with
//     "none", "knight", "sorcerer", "paladin", "druid" in turn ...
//     return name;
// }
// function find_spell_by_conjured(itemId) {
//     for (var i = 0; i < array_length(global.spells); i++) {
//         var action = variable_struct_get(global.spells[i], "action");
//         if (action == undefined) continue;
//         var conjured = variable_struct_get(action, "conjuredItem");
//         if (conjured == undefined) continue;
//         if (conjured.id == itemId) return i;
//     }
//     return -1;
// }
// function get_endpoint(target) {
//     var endpoint = noone;
//     if (variable_struct_exists(target, "id")) {
//         var ins = EntityFind(target.id);
//         if (ins != undefined) endpoint = ins.id;
//     } else {
//         endpoint = { worldInd: target.targetPos.worldInd,
//                      x: target.targetPos.x * 32, y: target.targetPos.y * 32 };
//     }
//     return endpoint;
// }
// function validateSpellLevel(player, index, quiet) {
//     if (quiet == undefined) quiet = false;
//     var ok = true, spell = global.spells[index];
//     if (player.level < spell.minLevel) {
//         if (!quiet) show_debug_message("You're not on a high enough magic level (req: "
//             + string(spell.minLevel) + ", you: " + string(player.level) + ")");
//         ok = false;
//     }
//     if (player.vocation == global.Vocation.none) {
//         if (!quiet) show_debug_message("You're not under a vocation, can't use any rune");
//         ok = false;
//     }
//     return ok;
// }
// function validateSpellUsage(player, index, quiet, resources) {
//     if (quiet == undefined) quiet = false;
//     if (resources == undefined) resources = false;
//     var spell = global.spells[index], ok = validateSpellLevel(player, index, quiet);
//     if ((int64(spell.vocationAllow) & int64(player.vocation)) == 0) {
//         if (!quiet) {
//             show_debug_message("Can't use this spell under this vocation");
//             show_debug_message("Your vocation: " + getVocations(player.vocation));
//             show_debug_message("Spell allowed vocations: " + getVocations(spell.vocationAllow));
//         }
//         ok = false;
//     }
//     if (resources) return ok;
//     if (player.mp < spell.cost) {
//         if (!quiet) show_debug_message("Can't afford spell (req: " + string(spell.cost)
//             + ", you: " + string(player.mp) + ")");
//         ok = false;
//     }
//     if (variable_struct_exists(spell.action, "consumeId") && item_count(spell.action.consumeId) <= 0) {
//         show_debug_message("No available item for conjure spell");
//         ok = false;
//     }
//     return ok;
// }
// function getLastItemSlotInd(itemId) {
//     var inv = global.playerIns.inv;
//     for (var i = array_length(inv) - 1; i >= 0; i--) if (inv[i].id == itemId) return i;
//     return undefined;
// }
// function useSpell(index, target) {
//     if (validateSpellUsage(global.playerIns, index, true, undefined))
//         scrSend({Type: "UseSpell", spell: index, target: target});
//     hotkey_count();
// }
//
// The records are the server's: a spell without `action` (or whose action
// is no struct) has no consumed item to test; a `vocationAllow` or
// `vocation` that is no number fails the vocation-set test (with its first
// line only, when not quiet); a target of another shape than {id} or
// {targetPos: {worldInd, x, y}} has no end point (noone).
#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/Session.h"
#include "foundation/World.h"
#include "session/scrClient/scrClient_Events.h"
#include "script/RValue.h"
#include "script/RValue_Operators.h"
#include "session/Session_Handles.h"

namespace {

constinit CompiledString s_action{"action"};
constinit CompiledString s_conjuredItem{"conjuredItem"};
constinit CompiledString s_consumeId{"consumeId"};
constinit CompiledString s_miscSpells_id{"id"};
constinit CompiledString s_UseSpell{"UseSpell"};
constinit CompiledString s_lowLevel{"You're not on a high enough magic level (req: "};
constinit CompiledString s_you{", you: "};
constinit CompiledString s_miscSpells_close{")"};
constinit CompiledString s_miscSpells_noVocation{"You're not under a vocation, can't use any rune"};
constinit CompiledString s_wrongVocation{"Can't use this spell under this vocation"};
constinit CompiledString s_yourVocation{"Your vocation: "};
constinit CompiledString s_miscSpells_allowed{"Spell allowed vocations: "};
constinit CompiledString s_afford{"Can't afford spell (req: "};
constinit CompiledString s_noConsumed{"No available item for conjure spell"};

// The rows of the vocation table: the member of Vocation, read at every
// call, and its two texts.
struct VocationRow {
    const CompiledVariable& member;
    const char* list;
    const char* name;
};
const VocationRow kVocations[] = {
    {v_none, "None ", "none"},          {v_knight, "Knight ", "knight"},    {v_mage, "Sorcerer ", "sorcerer"},
    {v_paladin, "Paladin ", "paladin"}, {v_druid, "Druid ", "druid"},
};

// The runtime's conversion to a 64-bit integer: an argument that has none
// raises its error.
int64_t I64(const ScriptVar& v) { return RValue_ToInt64(&v.Value()); }

bool Present(int64_t set, const VocationRow& row)
{
    return (set & I64(Compiled_GetMember(Compiled_GetGlobal(v_Vocation), row.member))) > 0;
}

void Debug(const ScriptVar& text, VXObjectBase* self, VXObjectBase* other)
{
    Compiled_CallBuiltin(b_show_debug_message, self, other, text);
}

ScriptVar Str(const ScriptVar& v, VXObjectBase* self, VXObjectBase* other)
{
    return Compiled_CallBuiltin(b_string, self, other, v);
}

bool IsStruct(const ScriptVar& v, VXObjectBase* self, VXObjectBase* other)
{
    return Compiled_CallBuiltin(b_is_struct, self, other, v).Bool();
}

// An optional flag: missing or undefined counts as false.
bool Flag(const RValue& v) { return v.Kind() != VALUE_UNDEFINED && ScriptVar(v).Bool(); }

ScriptVar Spell(const ScriptVar& index)
{
    const ScriptVar spells = Compiled_GetGlobal(v_spells);
    return spells[index.Int()];
}
}  // namespace

// The ordering test of the runtime: values that cannot be compared (a
// missing number, a text against a number) are never "below".
bool misc_SpellBelow(const ScriptVar& a, const ScriptVar& b)
{
    if (!World_IsNumber(a) || !World_IsNumber(b)) return false;
    return RValue_Less(&a.Value(), &b.Value());
}

bool misc_SpellAllows(const ScriptVar& vocationAllow, const ScriptVar& vocation)
{
    return World_IsNumber(vocationAllow) && World_IsNumber(vocation) && (I64(vocationAllow) & I64(vocation)) != 0;
}

ScriptVar misc_SpellMember(const ScriptVar& spell, const CompiledVariable& v)
{
    if (const RValue* own = Compiled_PeekMember(RValue_AsObject(&spell.Value()), v)) return ScriptVar(*own);
    return Compiled_GetMember(spell, v);
}

COMPILED_FUNCTION(dvl_Script_getVocations)
{
    CompiledFrame frame(dvl_Script_getVocations_entry, self, result, argc, args);
    frame.Line(2);
    const int64_t set = I64(ScriptVar(frame.Arg(0)));
    std::string text;
    for (const VocationRow& row : kVocations)
        if (Present(set, row)) text += row.list;
    return frame.Return(ScriptVar(text.c_str()));
}

COMPILED_FUNCTION(dvl_Script_getVocation)
{
    CompiledFrame frame(dvl_Script_getVocation_entry, self, result, argc, args);
    frame.Line(11);
    const int64_t number = I64(ScriptVar(frame.Arg(0)));
    const char* name = "";
    for (const VocationRow& row : kVocations)
        if (Present(number, row)) name = row.name;
    return frame.Return(ScriptVar(name));
}

COMPILED_FUNCTION(dvl_Script_find_spell_by_conjured)
{
    CompiledFrame frame(dvl_Script_find_spell_by_conjured_entry, self, result, argc, args);
    const ScriptVar itemId(frame.Arg(0));
    frame.Line(18);
    const ScriptVar spells = Compiled_GetGlobal(v_spells);
    if (Compiled_CallBuiltin(b_is_array, self, other, spells).Bool()) {
        for (int32_t i = 0; i < spells.Length(); ++i) {
            frame.Line(19);
            const ScriptVar record = spells[i];
            if (!IsStruct(record, self, other)) continue;
            const ScriptVar action = Compiled_CallBuiltin(b_variable_struct_get, self, other, record, s_action);
            if (!IsStruct(action, self, other)) continue;
            frame.Line(21);
            const ScriptVar conjured =
                Compiled_CallBuiltin(b_variable_struct_get, self, other, action, s_conjuredItem);
            if (!IsStruct(conjured, self, other)) continue;
            frame.Line(23);
            if (Compiled_GetMember(conjured, v_id) == itemId) return frame.Return(ScriptVar(double(i)));
        }
    }
    frame.Line(25);
    return frame.Return(ScriptVar(-1.0));
}

COMPILED_FUNCTION(dvl_Script_get_endpoint)
{
    CompiledFrame frame(dvl_Script_get_endpoint_entry, self, result, argc, args);
    const ScriptVar target(frame.Arg(0));
    frame.Line(28);
    ScriptVar endpoint(kNoone);
    if (!IsStruct(target, self, other)) return frame.Return(endpoint);
    frame.Line(29);
    if (Compiled_CallBuiltin(b_variable_struct_exists, self, other, target, s_miscSpells_id).Bool()) {
        frame.Line(30);
        const ScriptVar ins = Compiled_CallScript(dvl_Script_EntityFind, self, other, Compiled_GetMember(target, v_id));
        frame.Line(31);
        if (Compiled_CallBuiltin(b_instance_exists, self, other, ins).Bool()) endpoint = Compiled_GetMember(ins, v_id);
        return frame.Return(endpoint);
    }
    frame.Line(33);
    const ScriptVar pos = Compiled_GetMember(target, v_targetPos);
    if (!IsStruct(pos, self, other)) return frame.Return(endpoint);
    const ScriptVar world = Compiled_GetMember(pos, v_worldInd), x = Compiled_GetMember(pos, v_x),
                    y = Compiled_GetMember(pos, v_y);
    if (!World_IsNumber(world) || !World_IsNumber(x) || !World_IsNumber(y)) return frame.Return(endpoint);
    endpoint = Compiled_NewStruct();
    Compiled_SetMember(endpoint, v_worldInd, world);
    Compiled_SetMember(endpoint, v_x, x * ScriptVar(kTile));
    Compiled_SetMember(endpoint, v_y, y * ScriptVar(kTile));
    frame.Line(36);
    return frame.Return(endpoint);
}

COMPILED_FUNCTION(dvl_Script_validateSpellLevel)
{
    CompiledFrame frame(dvl_Script_validateSpellLevel_entry, self, result, argc, args);
    const ScriptVar player(frame.Arg(0));
    const ScriptVar index(frame.Arg(1));
    // The player's instance is looked up once for its members below.
    const CompiledTarget playerIns(player);
    frame.Line(40);
    const bool quiet = Flag(frame.Arg(2));
    frame.Line(41);
    bool ok = true;
    const ScriptVar spell = Spell(index);
    frame.Line(42);
    const ScriptVar level = Compiled_GetMember(playerIns, v_level), minLevel = Compiled_GetMember(spell, v_minLevel);
    if (misc_SpellBelow(level, minLevel)) {
        frame.Line(43);
        if (!quiet)
            Debug(ScriptVar(s_lowLevel) + Str(minLevel, self, other) + ScriptVar(s_you) + Str(level, self, other) +
                      ScriptVar(s_miscSpells_close),
                  self, other);
        ok = false;
    }
    frame.Line(47);
    if (Compiled_GetMember(playerIns, v_vocation) == Compiled_GetMember(Compiled_GetGlobal(v_Vocation), v_none)) {
        frame.Line(48);
        if (!quiet) Debug(ScriptVar(s_miscSpells_noVocation), self, other);
        ok = false;
    }
    frame.Line(51);
    return frame.Return(ScriptVar(ok));
}

COMPILED_FUNCTION(dvl_Script_validateSpellUsage)
{
    CompiledFrame frame(dvl_Script_validateSpellUsage_entry, self, result, argc, args);
    const ScriptVar player(frame.Arg(0));
    const ScriptVar index(frame.Arg(1));
    const CompiledTarget playerIns(player);
    frame.Line(54);
    const bool quiet = Flag(frame.Arg(2));
    frame.Line(55);
    const bool resources = Flag(frame.Arg(3));
    frame.Line(56);
    const ScriptVar spell = Spell(index);
    bool ok = Compiled_CallScript(dvl_Script_validateSpellLevel, self, other, player, index, ScriptVar(quiet)).Bool();
    frame.Line(57);
    const ScriptVar allow = Compiled_GetMember(spell, v_vocationAllow), vocation = Compiled_GetMember(playerIns, v_vocation);
    if (!misc_SpellAllows(allow, vocation)) {
        frame.Line(58);
        if (!quiet) Debug(ScriptVar(s_wrongVocation), self, other);
        if (!quiet && World_IsNumber(allow) && World_IsNumber(vocation)) {
            frame.Line(60);
            Debug(ScriptVar(s_yourVocation) + Compiled_CallScript(dvl_Script_getVocations, self, other, vocation), self,
                  other);
            frame.Line(61);
            Debug(ScriptVar(s_miscSpells_allowed) + Compiled_CallScript(dvl_Script_getVocations, self, other, allow), self, other);
        }
        ok = false;
    }
    frame.Line(65);
    if (resources) return frame.Return(ScriptVar(ok));
    frame.Line(66);
    const ScriptVar mp = Compiled_GetMember(playerIns, v_mp), cost = Compiled_GetMember(spell, v_cost);
    if (misc_SpellBelow(mp, cost)) {
        frame.Line(67);
        if (!quiet)
            Debug(ScriptVar(s_afford) + Str(cost, self, other) + ScriptVar(s_you) + Str(mp, self, other) +
                      ScriptVar(s_miscSpells_close),
                  self, other);
        ok = false;
    }
    frame.Line(71);
    const ScriptVar action = Compiled_CallBuiltin(b_variable_struct_get, self, other, spell, s_action);
    if (IsStruct(action, self, other) &&
        Compiled_CallBuiltin(b_variable_struct_exists, self, other, action, s_consumeId).Bool() &&
        Compiled_CallScript(dvl_Script_item_count, self, other, Compiled_GetMember(action, v_consumeId)) <=
            ScriptVar(0.0)) {
        frame.Line(72);
        Debug(ScriptVar(s_noConsumed), self, other);
        ok = false;
    }
    frame.Line(75);
    return frame.Return(ScriptVar(ok));
}

COMPILED_FUNCTION(dvl_Script_getLastItemSlotInd)
{
    CompiledFrame frame(dvl_Script_getLastItemSlotInd_entry, self, result, argc, args);
    const ScriptVar itemId(frame.Arg(0));
    frame.Line(78);
    const ScriptVar inv = Compiled_GetMember(Compiled_GetGlobal(v_playerIns), v_inv);
    frame.Line(79);
    if (Compiled_CallBuiltin(b_is_array, self, other, inv).Bool()) {
        for (int32_t i = inv.Length() - 1; i >= 0; --i) {
            const ScriptVar slot = inv[i];
            if (IsStruct(slot, self, other) && Compiled_GetMember(slot, v_id) == itemId)
                return frame.Return(ScriptVar(double(i)));
        }
    }
    frame.Line(80);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_useSpell)
{
    CompiledFrame frame(dvl_Script_useSpell_entry, self, result, argc, args);
    const ScriptVar index(frame.Arg(0));
    const ScriptVar target(frame.Arg(1));
    frame.Line(83);
    if (Compiled_CallScript(dvl_Script_validateSpellUsage, self, other, Compiled_GetGlobal(v_playerIns), index,
                            ScriptVar(true), ScriptVar())
            .Bool()) {
        frame.Line(84);
        ScriptVar msg = Compiled_NewStruct();
        Compiled_SetMember(msg, v_Type, s_UseSpell);
        Compiled_SetMember(msg, v_spell, index);
        Compiled_SetMember(msg, v_target, target);
        Compiled_CallScript(dvl_Script_scrSend, self, other, msg, ScriptVar());
    }
    frame.Line(85);
    Compiled_CallScript(dvl_Script_hotkey_count, self, other);
    return frame.Return();
}
