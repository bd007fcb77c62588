// The asset Inventory, its actions: using a stack of the inventory
// (equipping it, using it by id, or using it on a target after the
// client-side checks), the equip request and a local ground item. Nothing
// here changes the inventory: the server's answers do.
//
// function item_use(slotInd, target) {
//     var stack = global.playerIns.inv[slotInd];
//     var tags = item_tag_get(stack.id);
//     var player = global.playerIns;
//     for (var i = 0; i < array_length(tags); i++) {
//         var tag = tags[i];
//         if (variable_struct_exists(global.EQUIP_SLOT, tag.id)) { item_equip(tag.id, slotInd); return; }
//         if (in(stack.id, [193, 211, 254])) { scrSend({Type: "UseItems", item: stack.id}); return; }
//         with (objGUI) {
//             if (target == undefined) break;
//             if (tag.id == "potion") {
//                 if (!(player.level >= tag.level)) return;
//                 if (!potion_allows(tag.vocation, player.vocation)) return;
//             }
//             if (tag.id == "rune") {
//                 var spell = find_spell_by_conjured(stack.id);
//                 if (spell != -1 && !validateSpellLevel(player, spell, true)) return;
//                 if (is_struct(target)) {
//                     var roofs = layer_tilemap_get_id(layer_get_id("Roofs"));
//                     var cell = tilemap_get_at_pixel(roofs, (target.x + 0.5) * 32, (target.y + 0.5) * 32);
//                     if (cell != 0 && !player.underRoof) return;
//                 }
//             }
//             scrSend({Type: "UseItem", slotInd: slotInd, endpoint: target});
//             return;
//         }
//     }
// }
// function item_equip(tag, slot) {
//     scrSend({Type: "EquipItem", slot: slot});
// }
// function item_drop(x, y, inv, slotInd) {
//     var drop = instance_create_layer(x, y, "Instances", objDrop);
//     drop.item = inv[slotInd].id;
//     drop.itemId = drop.item;
//     show_debug_message(drop.itemId);
//     drop.sprite_index = item_get(inv[slotInd], "sprite");
// }
//
// potion_allows: the potion's `vocation` 2, 4, 8 or 16 allows that
// vocation alone, 10 knights and paladins, 20 sorcerers and druids, 28
// all but knights; 1 and any other value every vocation.
//
// One use sends one message: the loop ends after its first "UseItem". A
// slot index that names no stack of `inv` (undefined, out of range, a
// slot that is no struct) sends nothing. item_drop also sets `itemId`, the
// member ground items are read by, and makes nothing for a slot index
// outside the array.
#include "foundation/Session.h"
#include "foundation/World.h"
#include "session/scrClient/scrClient_Events.h"
#include "script/RValue_Operators.h"
#include "world/World_Handles.h"

namespace {

constinit CompiledString s_UseItems{"UseItems"};
constinit CompiledString s_UseItem{"UseItem"};
constinit CompiledString s_EquipItem{"EquipItem"};
constinit CompiledString s_inventoryUse_potion{"potion"};
constinit CompiledString s_inventoryUse_rune{"rune"};
constinit CompiledString s_Roofs{"Roofs"};
constinit CompiledString s_inventoryUse_Instances{"Instances"};
constinit CompiledString s_inventoryUse_sprite{"sprite"};

constexpr double kByIdItems[] = {193, 211, 254};

bool InventoryUseIsStruct(const ScriptVar& v, VXObjectBase* self, VXObjectBase* other)
{
    return Compiled_CallBuiltin(b_is_struct, self, other, v).Bool();
}

void Send(const ScriptVar& msg, VXObjectBase* self, VXObjectBase* other)
{
    Compiled_CallScript(dvl_Script_scrSend, self, other, msg, ScriptVar());
}

// The stack at position slotInd of inv, or undefined when there is none.
ScriptVar StackAt(const ScriptVar& inv, const ScriptVar& slotInd, VXObjectBase* self, VXObjectBase* other)
{
    if (!Compiled_CallBuiltin(b_is_array, self, other, inv).Bool() || !World_IsNumber(slotInd)) return ScriptVar();
    const double k = slotInd.Real();
    if (k < 0 || k >= double(inv.Length())) return ScriptVar();
    const ScriptVar stack = inv[int32_t(k)];
    return InventoryUseIsStruct(stack, self, other) ? stack : ScriptVar();
}

// The potion vocation rule.
bool PotionAllows(const ScriptVar& tagVocation, const ScriptVar& vocation)
{
    struct Rule {
        double tag;
        double allowed[3];
    };
    static constexpr Rule kRules[] = {{2, {2, -1, -1}},  {4, {4, -1, -1}},  {8, {8, -1, -1}}, {16, {16, -1, -1}},
                                      {10, {2, 8, -1}},  {20, {4, 16, -1}}, {28, {4, 8, 16}}};
    for (const Rule& rule : kRules) {
        if (!(tagVocation == ScriptVar(rule.tag))) continue;
        for (double a : rule.allowed)
            if (a >= 0 && vocation == ScriptVar(a)) return true;
        return false;
    }
    return true;
}

// The level test: passes only when both are numbers and the player's is
// not below the tag's.
bool LevelReached(const ScriptVar& level, const ScriptVar& required)
{
    return World_IsNumber(level) && World_IsNumber(required) && !RValue_Less(&level.Value(), &required.Value());
}

// The checks and the use, made by the HUD. False when a check refuses.
bool UseOnTarget(const ScriptVar& tag, const ScriptVar& stack, const ScriptVar& slotInd, const ScriptVar& target,
                 const ScriptVar& player, VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar tagId = InventoryUseIsStruct(tag, self, other) ? Compiled_GetMember(tag, v_id) : ScriptVar();
    if (tagId.Kind() == VALUE_STRING && tagId == ScriptVar(s_inventoryUse_potion)) {
        if (!LevelReached(Compiled_GetMember(player, v_level), Compiled_GetMember(tag, v_level))) return false;
        if (!PotionAllows(Compiled_GetMember(tag, v_vocation), Compiled_GetMember(player, v_vocation))) return false;
    }
    if (tagId.Kind() == VALUE_STRING && tagId == ScriptVar(s_inventoryUse_rune)) {
        const ScriptVar spell =
            Compiled_CallScript(dvl_Script_find_spell_by_conjured, self, other, Compiled_GetMember(stack, v_id));
        if (spell != ScriptVar(-1.0) &&
            !Compiled_CallScript(dvl_Script_validateSpellLevel, self, other, player, spell, ScriptVar(true)).Bool())
            return false;
        if (InventoryUseIsStruct(target, self, other)) {
            const ScriptVar layer = Compiled_CallBuiltin(b_layer_get_id, self, other, s_Roofs);
            const ScriptVar roofs = Compiled_CallBuiltin(b_layer_tilemap_get_id, self, other, layer);
            const ScriptVar half(0.5), tile(kTile);
            const ScriptVar cell =
                Compiled_CallBuiltin(b_tilemap_get_at_pixel, self, other, roofs,
                                     (Compiled_GetMember(target, v_x) + half) * tile,
                                     (Compiled_GetMember(target, v_y) + half) * tile);
            if (cell != ScriptVar(0.0) && !Compiled_GetMember(player, v_underRoof).Bool()) return false;
        }
    }
    ScriptVar msg = Compiled_NewStruct();
    Compiled_SetMember(msg, v_Type, s_UseItem);
    Compiled_SetMember(msg, v_slotInd, slotInd);
    Compiled_SetMember(msg, v_endpoint, target);
    Send(msg, self, other);
    return true;
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_item_use)
{
    CompiledFrame frame(dvl_Script_item_use_entry, self, result, argc, args);
    const ScriptVar slotInd(frame.Arg(0));
    const ScriptVar target(frame.Arg(1));
    frame.Line(2);
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    const ScriptVar stack = StackAt(Compiled_GetMember(player, v_inv), slotInd, self, other);
    if (stack.Kind() == VALUE_UNDEFINED) return frame.Return();
    const ScriptVar itemId = Compiled_GetMember(stack, v_id);
    frame.Line(3);
    const ScriptVar tags = Compiled_CallScript(dvl_Script_item_tag_get, self, other, itemId);
    const ScriptVar equipSlots = Compiled_GetGlobal(v_EQUIP_SLOT);
    frame.Line(5);
    for (int32_t i = 0; i < tags.Length(); ++i) {
        frame.Line(6);
        const ScriptVar tag = tags[i];
        const ScriptVar tagId = InventoryUseIsStruct(tag, self, other) ? Compiled_GetMember(tag, v_id) : ScriptVar();
        frame.Line(7);
        if (tagId.Kind() == VALUE_STRING && InventoryUseIsStruct(equipSlots, self, other) &&
            Compiled_CallBuiltin(b_variable_struct_exists, self, other, equipSlots, tagId).Bool()) {
            Compiled_CallScript(dvl_Script_item_equip, self, other, tagId, slotInd);
            return frame.Return();
        }
        frame.Line(8);
        for (double byId : kByIdItems) {
            if (!(itemId == ScriptVar(byId))) continue;
            ScriptVar msg = Compiled_NewStruct();
            Compiled_SetMember(msg, v_Type, s_UseItems);
            Compiled_SetMember(msg, v_item, itemId);
            Send(msg, self, other);
            return frame.Return();
        }
        frame.Line(9);
        const ScriptVar hud = Compiled_CallBuiltin(b_instance_find, self, other, ScriptVar(kObjGUI), ScriptVar(0.0));
        if (!Compiled_CallBuiltin(b_instance_exists, self, other, hud).Bool()) continue;
        frame.Line(10);
        if (target.Kind() == VALUE_UNDEFINED) continue;
        bool done = false;
        scrClient_With(self, other, hud, [&](VXObjectBase* s, VXObjectBase* o) {
            if (!done) UseOnTarget(tag, stack, slotInd, target, player, s, o);
            done = true;
        });
        // A refusal ends the use as the message does.
        if (done) return frame.Return();
    }
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_item_equip)
{
    CompiledFrame frame(dvl_Script_item_equip_entry, self, result, argc, args);
    frame.Line(34);
    ScriptVar msg = Compiled_NewStruct();
    Compiled_SetMember(msg, v_Type, s_EquipItem);
    Compiled_SetMember(msg, v_slot, ScriptVar(frame.Arg(1)));
    Send(msg, self, other);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_item_drop)
{
    CompiledFrame frame(dvl_Script_item_drop_entry, self, result, argc, args);
    const ScriptVar inv(frame.Arg(2));
    frame.Line(37);
    const ScriptVar slot = StackAt(inv, ScriptVar(frame.Arg(3)), self, other);
    if (slot.Kind() == VALUE_UNDEFINED) return frame.Return();
    const ScriptVar drop = Compiled_CallBuiltin(b_instance_create_layer, self, other, frame.Arg(0), frame.Arg(1),
                                                s_inventoryUse_Instances, ScriptVar(kObjDrop));
    frame.Line(38);
    Compiled_SetMember(drop, v_item, Compiled_GetMember(slot, v_id));
    Compiled_SetMember(drop, v_itemId, Compiled_GetMember(slot, v_id));
    frame.Line(39);
    Compiled_CallBuiltin(b_show_debug_message, self, other, Compiled_GetMember(drop, v_itemId));
    frame.Line(40);
    Compiled_SetMember(drop, v_sprite_index, Compiled_CallScript(dvl_Script_item_get, self, other, slot, s_inventoryUse_sprite));
    return frame.Return();
}

void Inventory_BindActions(VXObjectBase* self)
{
    Compiled_BindFunction(self, v_item_use, dvl_Script_item_use);
    Compiled_BindFunction(self, v_item_equip, dvl_Script_item_equip);
    Compiled_BindFunction(self, v_item_drop, dvl_Script_item_drop);
}
