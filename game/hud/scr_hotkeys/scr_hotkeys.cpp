// The asset scr_hotkeys: the hotkey bar's item amounts and the spells the
// bar may hold.
//
// function item_count(itemId) {
//     var inv = global.playerIns.inv, total = 0;
//     for (var i = 0; i < array_length(inv); i++) if (inv[i].id == itemId) total += inv[i].amt;
//     return total;
// }
// function item_pos(itemId) {
//     var inv = global.playerIns.inv;
//     for (var i = array_length(inv) - 1; i > -1; i--) if (inv[i].id == itemId) return i;
//     return noone;
// }
// function hotkey_count() {
//     for (var i = 0; i < array_length(hotkeys); i++) {
//         var slot = hotkeys[i];
//         if (is_array(slot) && (slot[0] == "inv" || slot[0] == "rune" || slot[0] == "runes")) {
//             slot[2] = item_count(slot[1]);
//             if (slot[2] <= 0) hotkeys[i] = noone;
//         }
//     }
// }
// function spell_filter() {
//     var list = ds_list_create();
//     for (var i = 0; i < array_length(global.spells); i++)
//         if (validateSpellUsage(global.playerIns, i, true, true)) ds_list_add(list, i);
//     return list;
// }
//
// A spell database that is no array holds no spell. An inventory that is
// no array, or a slot that is no struct or whose amount is no number,
// counts nothing (the server's records are untrusted). "rune" and "runes"
// slots hold items as "inv" ones do (the keys and the bar use them alike),
// so their amounts are recounted too.
#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/Hud_Handles.h"
#include "session/scrClient/scrClient_Events.h"

namespace {
constinit CompiledString s_hotkeys_inv{"inv"};
constinit CompiledString s_hotkeys_rune{"rune"};
constinit CompiledString s_hotkeys_runes{"runes"};
}  // namespace

COMPILED_FUNCTION(dvl_Script_item_count)
{
    CompiledFrame frame(dvl_Script_item_count_entry, self, result, argc, args);
    const ScriptVar item(frame.Arg(0));
    frame.Line(2);
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    if (!Compiled_CallBuiltin(b_instance_exists, self, other, player).Bool()) return frame.Return(ScriptVar(0.0));
    const ScriptVar inv = scrClient_Member(player, v_inv, "inv", self, other);
    double total = 0;
    frame.Line(3);
    if (Compiled_CallBuiltin(b_is_array, self, other, inv).Bool()) {
        for (int32_t i = 0; i < inv.Length(); ++i) {
            const ScriptVar slot = inv[i];
            if (!Compiled_CallBuiltin(b_is_struct, self, other, slot).Bool()) continue;
            const ScriptVar amt = Compiled_GetMember(slot, v_amt);
            if (Compiled_GetMember(slot, v_id) == item && World_IsNumber(amt)) total += amt.Real();
        }
    }
    frame.Line(4);
    return frame.Return(ScriptVar(total));
}

COMPILED_FUNCTION(dvl_Script_item_pos)
{
    CompiledFrame frame(dvl_Script_item_pos_entry, self, result, argc, args);
    const ScriptVar item(frame.Arg(0));
    frame.Line(7);
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    if (!Compiled_CallBuiltin(b_instance_exists, self, other, player).Bool()) return frame.Return(ScriptVar(kNoone));
    const ScriptVar inv = scrClient_Member(player, v_inv, "inv", self, other);
    frame.Line(8);
    if (Compiled_CallBuiltin(b_is_array, self, other, inv).Bool()) {
        for (int32_t i = inv.Length() - 1; i > -1; --i) {
            const ScriptVar slot = inv[i];
            if (Compiled_CallBuiltin(b_is_struct, self, other, slot).Bool() && Compiled_GetMember(slot, v_id) == item)
                return frame.Return(ScriptVar(double(i)));
        }
    }
    frame.Line(9);
    return frame.Return(ScriptVar(kNoone));
}

COMPILED_FUNCTION(dvl_Script_hotkey_count)
{
    CompiledFrame frame(dvl_Script_hotkey_count_entry, self, result, argc, args);
    frame.Line(13);
    ScriptVar hotkeys = Compiled_GetMember(self, v_hotkeys);
    if (!Compiled_CallBuiltin(b_is_array, self, other, hotkeys).Bool()) return frame.Return();
    for (int32_t i = 0; i < hotkeys.Length(); ++i) {
        frame.Line(14);
        ScriptVar slot = hotkeys[i];
        if (!Compiled_CallBuiltin(b_is_array, self, other, slot).Bool() || slot.Length() < 2) continue;
        const ScriptVar kind = slot[0];
        if (kind != ScriptVar(s_hotkeys_inv) && kind != ScriptVar(s_hotkeys_rune) && kind != ScriptVar(s_hotkeys_runes))
            continue;
        frame.Line(16);
        const ScriptVar item = slot[1];
        const ScriptVar amount = Compiled_CallScript(dvl_Script_item_count, self, other, item);
        slot[2] = amount;
        hotkeys[i] = slot;
        frame.Line(17);
        if (amount.Real() <= 0) hotkeys[i] = ScriptVar(kNoone);
    }
    // Element writes copy an array that others hold: the slot's copy went
    // back into `hotkeys` above, and this copy goes back into the member,
    // as the script's writes through the member itself would.
    Compiled_SetMember(self, v_hotkeys, hotkeys);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_spell_filter)
{
    CompiledFrame frame(dvl_Script_spell_filter_entry, self, result, argc, args);
    frame.Line(21);
    const ScriptVar list = Compiled_CallBuiltin(b_ds_list_create, self, other);
    const ScriptVar spells = Compiled_GetGlobal(v_spells);
    frame.Line(22);
    if (!Compiled_CallBuiltin(b_is_array, self, other, spells).Bool()) return frame.Return(list);
    // validateSpellUsage(player, i, quiet, resources) run in the loop: quiet,
    // so nothing is written, and the resource tests skipped. The player's
    // level and vocation and the vocation table's "none" are read at the
    // first spell, once for the call: nothing in the loop runs script code.
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    const CompiledTarget caster(player);
    ScriptVar level, vocation;
    bool noVocation = false;
    for (int32_t i = 0; i < spells.Length(); ++i) {
        frame.Line(23);
        if (i == 0) {
            level = Compiled_GetMember(caster, v_level);
            vocation = Compiled_GetMember(caster, v_vocation);
            noVocation = vocation == Compiled_GetMember(Compiled_GetGlobal(v_Vocation), v_none);
        }
        const ScriptVar spell = spells[i];
        if (noVocation || misc_SpellBelow(level, misc_SpellMember(spell, v_minLevel)) ||
            !misc_SpellAllows(misc_SpellMember(spell, v_vocationAllow), vocation))
            continue;
        Compiled_CallBuiltin(b_ds_list_add, self, other, list, ScriptVar(double(i)));
    }
    frame.Line(24);
    return frame.Return(list);
}

COMPILED_FUNCTION(dvl_GlobalScript_scr_hotkeys)
{
    CompiledFrame frame(dvl_GlobalScript_scr_hotkeys_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_BindFunction(self, v_item_count, dvl_Script_item_count);
    frame.Line(6);
    Compiled_BindFunction(self, v_item_pos, dvl_Script_item_pos);
    frame.Line(11);
    Compiled_BindFunction(self, v_hotkey_count, dvl_Script_hotkey_count);
    frame.Line(20);
    Compiled_BindFunction(self, v_spell_filter, dvl_Script_spell_filter);
    return frame.Return();
}
