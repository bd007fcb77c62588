// The asset Inventory, its look-ups in the item database the server sends
// with the character (global.items: the record at position n describes
// item n).
//
// function item_get(item, field) {
//     var itemId = is_struct(item) ? item.id : item;
//     return variable_struct_get(global.items[itemId], field);
// }
// function item_tag_get(itemId) {
//     return global.items[itemId].tags;
// }
// function item_tag_has(itemId, tag) {
//     var tags = item_tag_get(itemId);
//     for (var i = 0; i < array_length(tags); i++) if (tags[i].id == tag) return true;
//     return false;
// }
// function item_filter_tags() {
//     var inv = global.playerIns.inv, list = ds_list_create();
//     for (var i = 0; i < array_length(inv); i++)
//         for (var k = 0; k < argument_count; k++)
//             if (item_tag_has(inv[i].id, argument[k])) {
//                 if (ds_list_find_index(list, inv[i].id) == -1) ds_list_add(list, inv[i].id);
//                 break;
//             }
//     return list;
// }
//
// The database is the server's: an id that is no position of it (negative,
// too large, not a number, the noone of an empty equipment slot) makes
// item_get give undefined and item_tag_get an empty array, with one trace;
// a record that is no struct reads as having no members, `tags` that is
// no array reads as empty and a tag that is no struct matches nothing.
// item_filter_tags reads an inventory that is no array, and slots that are
// no structs, as holding nothing.
#include "foundation/World.h"
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

namespace {

constinit CompiledString s_noItem{"Item id not in the item database: "};

bool InventoryIsStruct(const ScriptVar& v, VXObjectBase* self, VXObjectBase* other)
{
    return Compiled_CallBuiltin(b_is_struct, self, other, v).Bool();
}

bool IsArray(const ScriptVar& v, VXObjectBase* self, VXObjectBase* other)
{
    return Compiled_CallBuiltin(b_is_array, self, other, v).Bool();
}

// The database's record of the item, or undefined (with the trace) when
// the id names no position of it. Reals index as the runtime indexes
// arrays: their whole part.
ScriptVar Record(const ScriptVar& itemId, VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar items = Compiled_GetGlobal(v_items);
    if (IsArray(items, self, other) && World_IsNumber(itemId)) {
        const double k = itemId.Real();
        if (k >= 0 && k < double(items.Length())) return items[int32_t(k)];
    }
    Compiled_CallBuiltin(b_show_debug_message, self, other,
                         ScriptVar(s_noItem) + Compiled_CallBuiltin(b_string, self, other, itemId));
    return ScriptVar();
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_item_get)
{
    CompiledFrame frame(dvl_Script_item_get_entry, self, result, argc, args);
    const ScriptVar item(frame.Arg(0));
    frame.Line(2);
    const ScriptVar itemId = InventoryIsStruct(item, self, other) ? Compiled_GetMember(item, v_id) : item;
    frame.Line(3);
    const ScriptVar record = Record(itemId, self, other);
    if (!InventoryIsStruct(record, self, other)) return frame.Return();
    return frame.Return(Compiled_CallBuiltin(b_variable_struct_get, self, other, record, frame.Arg(1)));
}

COMPILED_FUNCTION(dvl_Script_item_tag_get)
{
    CompiledFrame frame(dvl_Script_item_tag_get_entry, self, result, argc, args);
    frame.Line(6);
    const ScriptVar record = Record(ScriptVar(frame.Arg(0)), self, other);
    const ScriptVar tags = InventoryIsStruct(record, self, other) ? Compiled_GetMember(record, v_tags) : ScriptVar();
    return frame.Return(IsArray(tags, self, other) ? tags : ScriptVar::NewArray());
}

COMPILED_FUNCTION(dvl_Script_item_tag_has)
{
    CompiledFrame frame(dvl_Script_item_tag_has_entry, self, result, argc, args);
    const ScriptVar tag(frame.Arg(1));
    frame.Line(9);
    const ScriptVar tags = Compiled_CallScript(dvl_Script_item_tag_get, self, other, frame.Arg(0));
    frame.Line(10);
    for (int32_t i = 0; i < tags.Length(); ++i) {
        const ScriptVar t = tags[i];
        if (InventoryIsStruct(t, self, other) && Compiled_GetMember(t, v_id) == tag) return frame.Return(ScriptVar(true));
    }
    frame.Line(11);
    return frame.Return(ScriptVar(false));
}

COMPILED_FUNCTION(dvl_Script_item_filter_tags)
{
    CompiledFrame frame(dvl_Script_item_filter_tags_entry, self, result, argc, args);
    frame.Line(14);
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    const ScriptVar inv = Compiled_CallBuiltin(b_instance_exists, self, other, player).Bool()
                              ? Compiled_GetMember(player, v_inv)
                              : ScriptVar();
    const ScriptVar list = Compiled_CallBuiltin(b_ds_list_create, self, other);
    if (!IsArray(inv, self, other)) return frame.Return(list);
    frame.Line(15);
    for (int32_t i = 0; i < inv.Length(); ++i) {
        const ScriptVar slot = inv[i];
        if (!InventoryIsStruct(slot, self, other)) continue;
        const ScriptVar itemId = Compiled_GetMember(slot, v_id);
        frame.Line(16);
        for (int k = 0; k < frame.ArgCount(); ++k) {
            frame.Line(17);
            if (!Compiled_CallScript(dvl_Script_item_tag_has, self, other, itemId, frame.Arg(k)).Bool()) continue;
            frame.Line(18);
            if (Compiled_CallBuiltin(b_ds_list_find_index, self, other, list, itemId) == ScriptVar(-1.0))
                Compiled_CallBuiltin(b_ds_list_add, self, other, list, itemId);
            frame.Line(19);
            break;
        }
    }
    frame.Line(21);
    return frame.Return(list);
}

COMPILED_FUNCTION(dvl_GlobalScript_Inventory)
{
    CompiledFrame frame(dvl_GlobalScript_Inventory_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_BindFunction(self, v_item_get, dvl_Script_item_get);
    frame.Line(5);
    Compiled_BindFunction(self, v_item_tag_get, dvl_Script_item_tag_get);
    frame.Line(8);
    Compiled_BindFunction(self, v_item_tag_has, dvl_Script_item_tag_has);
    frame.Line(13);
    Compiled_BindFunction(self, v_item_filter_tags, dvl_Script_item_filter_tags);
    Inventory_BindActions(self);
    Inventory_BindTallies(self);
    return frame.Return();
}
