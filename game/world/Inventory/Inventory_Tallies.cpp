// The asset Inventory, its tallies for the hunting statistics: a snapshot
// of the player's supplies, what was used between two snapshots, and the
// loot list merged to one entry per item. Every entry is [sprite, amount,
// value]; the scripts build new arrays and change neither their arguments
// nor the player.
//
// function getItemAnalyzer(player) {
//     var inv = player.inv, equip = player.equip, list = [], result = [];
//     for (var i = 0; i < array_length(inv); i++) {
//         var tags = item_tag_get(inv[i].id);
//         if (!in(tags[0].id, ["ammo", "potion", "rune", "spear"])) continue;
//         array_push(list, [item_get(inv[i].id, "sprite"), item_count(inv[i].id), tags[1].val]);
//     }
//     var weapon = equip[global.EQUIP_SLOT.spear];
//     var tags = item_tag_get(weapon.id);
//     if (tags[0].id == "spear")
//         array_push(list, [item_get(weapon.id, "sprite"), item_count(weapon.id), tags[1].val]);
//     var seen = ds_map_create();
//     for (var i = 0; i < array_length(list); i++) {
//         var key = string(list[i][0]) + "_" + string(list[i][1]);
//         if (ds_map_exists(seen, key)) continue;
//         ds_map_add(seen, key, true);
//         array_push(result, list[i]);
//     }
//     ds_map_destroy(seen);
//     return result;
// }
// function compareArray(first, second) {
//     var result = [];
//     for (var i = 0; i < array_length(first); i++)
//         for (var k = 0; k < array_length(second); k++) {
//             if (first[i][0] != second[k][0]) continue;
//             if (second[k][1] < first[i][1])
//                 array_push(result, [first[i][0], first[i][1] - second[k][1], first[i][2]]);
//             break;
//         }
//     return result;
// }
// function consolidate_loot(list) {
//     var result = [];
//     for (var i = 0; i < array_length(list); i++) {
//         var found = false;
//         for (var k = 0; k < array_length(result); k++)
//             if (result[k][0] == list[i][0]) { result[k][1] += list[i][1]; found = true; break; }
//         if (!found) array_push(result, [list[i][0], list[i][1], list[i][2]]);
//     }
//     return result;
// }
//
// An empty weapon slot (noone, or anything but a stack) adds nothing to
// the snapshot. A supply item without a second tag, or whose second tag
// has no `val`, is counted with value 0. An inventory or equipment that is
// missing or no array reads as empty, a stack that is no struct is
// skipped, and in every list an entry that is no array of at least three
// is skipped.
#include "foundation/World.h"
#include "session/scrClient/scrClient_Events.h"
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

namespace {

constinit CompiledString s_inventoryTallies_sprite{"sprite"};
constinit CompiledString s_inventoryTallies_join{"_"};
constexpr const char* kSupplyClasses[] = {"ammo", "potion", "rune"};
// The weapon's position in `equip` (EQUIP_SLOT's melee, ranged, wand, spear).
constexpr int32_t kWeaponSlot = 2;

bool InventoryTalliesIsStruct(const ScriptVar& v, VXObjectBase* self, VXObjectBase* other)
{
    return Compiled_CallBuiltin(b_is_struct, self, other, v).Bool();
}

bool InventoryTalliesIsArray(const ScriptVar& v, VXObjectBase* self, VXObjectBase* other)
{
    return Compiled_CallBuiltin(b_is_array, self, other, v).Bool();
}

// The list's length when it is an array, else 0.
int32_t ListLength(const ScriptVar& list, VXObjectBase* self, VXObjectBase* other)
{
    return InventoryTalliesIsArray(list, self, other) ? list.Length() : 0;
}

// An entry of a tally list: an array of at least [key, amount, value].
bool IsEntry(const ScriptVar& entry, VXObjectBase* self, VXObjectBase* other)
{
    return InventoryTalliesIsArray(entry, self, other) && entry.Length() >= 3;
}

ScriptVar Entry(const ScriptVar& key, const ScriptVar& amount, const ScriptVar& value)
{
    ScriptVar entry = ScriptVar::NewArray();
    entry[0] = key;
    entry[1] = amount;
    entry[2] = value;
    return entry;
}

ScriptVar TagMember(const ScriptVar& tags, int32_t at, const CompiledVariable& name, const char* text,
                    VXObjectBase* self, VXObjectBase* other)
{
    if (at >= tags.Length()) return ScriptVar();
    const ScriptVar tag = tags[at];
    if (!InventoryTalliesIsStruct(tag, self, other) ||
        !Compiled_CallBuiltin(b_variable_struct_exists, self, other, tag, ScriptVar(text)).Bool())
        return ScriptVar();
    return Compiled_GetMember(tag, name);
}

// Appends [sprite, item_count, value] for the item when its first tag names
// a supply class (spearOnly: that class is "spear").
void AddSupply(ScriptVar& list, const ScriptVar& itemId, bool spearOnly, VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar tags = Compiled_CallScript(dvl_Script_item_tag_get, self, other, itemId);
    const ScriptVar first = TagMember(tags, 0, v_id, "id", self, other);
    bool supply = first == ScriptVar("spear");
    for (const char* name : kSupplyClasses)
        if (!spearOnly && first == ScriptVar(name)) supply = true;
    if (!supply) return;
    ScriptVar value = TagMember(tags, 1, v_val, "val", self, other);
    if (value.Kind() == VALUE_UNDEFINED) value = ScriptVar(0.0);
    list[list.Length()] = Entry(Compiled_CallScript(dvl_Script_item_get, self, other, itemId, s_inventoryTallies_sprite),
                                Compiled_CallScript(dvl_Script_item_count, self, other, itemId), value);
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_getItemAnalyzer)
{
    CompiledFrame frame(dvl_Script_getItemAnalyzer_entry, self, result, argc, args);
    const ScriptVar player(frame.Arg(0));
    frame.Line(8);
    const bool isInstance = Compiled_CallBuiltin(b_instance_exists, self, other, player).Bool();
    const ScriptVar inv = isInstance ? scrClient_Member(player, v_inv, "inv", self, other) : ScriptVar();
    const ScriptVar equip = isInstance ? scrClient_Member(player, v_equip, "equip", self, other) : ScriptVar();
    ScriptVar list = ScriptVar::NewArray();
    ScriptVar out = ScriptVar::NewArray();
    frame.Line(9);
    for (int32_t i = 0; i < ListLength(inv, self, other); ++i) {
        const ScriptVar stack = inv[i];
        frame.Line(10);
        if (!InventoryTalliesIsStruct(stack, self, other)) continue;
        AddSupply(list, Compiled_GetMember(stack, v_id), false, self, other);
    }
    frame.Line(14);
    if (ListLength(equip, self, other) > kWeaponSlot) {
        const ScriptVar weapon = equip[kWeaponSlot];
        frame.Line(15);
        if (InventoryTalliesIsStruct(weapon, self, other)) AddSupply(list, Compiled_GetMember(weapon, v_id), true, self, other);
    }
    frame.Line(18);
    const ScriptVar seen = Compiled_CallBuiltin(b_ds_map_create, self, other);
    frame.Line(19);
    for (int32_t i = 0; i < list.Length(); ++i) {
        const ScriptVar entry = list[i];
        frame.Line(20);
        const ScriptVar key = Compiled_CallBuiltin(b_string, self, other, entry[0]) + ScriptVar(s_inventoryTallies_join) +
                              Compiled_CallBuiltin(b_string, self, other, entry[1]);
        frame.Line(21);
        if (Compiled_CallBuiltin(b_ds_map_exists, self, other, seen, key).Bool()) continue;
        frame.Line(22);
        Compiled_CallBuiltin(b_ds_map_add, self, other, seen, key, ScriptVar(true));
        frame.Line(23);
        out[out.Length()] = entry;
    }
    frame.Line(25);
    Compiled_CallBuiltin(b_ds_map_destroy, self, other, seen);
    frame.Line(26);
    return frame.Return(out);
}

COMPILED_FUNCTION(dvl_Script_compareArray)
{
    CompiledFrame frame(dvl_Script_compareArray_entry, self, result, argc, args);
    const ScriptVar first(frame.Arg(0));
    const ScriptVar second(frame.Arg(1));
    frame.Line(29);
    ScriptVar out = ScriptVar::NewArray();
    frame.Line(30);
    for (int32_t i = 0; i < ListLength(first, self, other); ++i) {
        const ScriptVar before = first[i];
        if (!IsEntry(before, self, other)) continue;
        frame.Line(31);
        for (int32_t k = 0; k < ListLength(second, self, other); ++k) {
            const ScriptVar now = second[k];
            frame.Line(32);
            if (!IsEntry(now, self, other) || before[0] != now[0]) continue;
            frame.Line(33);
            if (now[1] < before[1]) out[out.Length()] = Entry(before[0], before[1] - now[1], before[2]);
            frame.Line(35);
            break;
        }
    }
    frame.Line(37);
    return frame.Return(out);
}

COMPILED_FUNCTION(dvl_Script_consolidate_loot)
{
    CompiledFrame frame(dvl_Script_consolidate_loot_entry, self, result, argc, args);
    const ScriptVar list(frame.Arg(0));
    frame.Line(40);
    ScriptVar out = ScriptVar::NewArray();
    frame.Line(41);
    for (int32_t i = 0; i < ListLength(list, self, other); ++i) {
        const ScriptVar entry = list[i];
        if (!IsEntry(entry, self, other)) continue;
        frame.Line(42);
        bool found = false;
        frame.Line(43);
        for (int32_t k = 0; k < out.Length() && !found; ++k) {
            frame.Line(44);
            ScriptVar merged = out[k];
            if (merged[0] != entry[0]) continue;
            merged[1] = merged[1] + entry[1];
            out[k] = merged;
            found = true;
        }
        frame.Line(45);
        if (!found) out[out.Length()] = Entry(entry[0], entry[1], entry[2]);
    }
    frame.Line(47);
    return frame.Return(out);
}

void Inventory_BindTallies(VXObjectBase* self)
{
    Compiled_BindFunction(self, v_getItemAnalyzer, dvl_Script_getItemAnalyzer);
    Compiled_BindFunction(self, v_compareArray, dvl_Script_compareArray);
    Compiled_BindFunction(self, v_consolidate_loot, dvl_Script_consolidate_loot);
}
