// The asset misc, its item helpers: the guarded look-up of an item's
// record and the search of an inventory for an item.
//
// function get_item_info(itemId) {
//     var info = -1;
//     for (var i = 0; i < array_length(global.items); i++) if (i == itemId) info = global.items[i];
//     return info;
// }
// function hasItem(inv, itemId) {
//     for (var i = 0; i < array_length(inv); i++) if (inv[i].id == itemId) return true;
//     return false;
// }
//
// A database or inventory that is no array holds nothing, and a slot that
// is no struct holds no item.
#include "foundation/World.h"
#include "script/Compiled_Api.h"
#include "session/Session_Handles.h"

namespace {

// Item ids compare as values, but a text never names an item: the runtime
// would read "3" as 3.
bool SameItem(const ScriptVar& a, const ScriptVar& b)
{
    if ((a.Kind() == VALUE_STRING) != (b.Kind() == VALUE_STRING)) return false;
    return a == b;
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_get_item_info)
{
    CompiledFrame frame(dvl_Script_get_item_info_entry, self, result, argc, args);
    const ScriptVar itemId(frame.Arg(0));
    frame.Line(2);
    ScriptVar info(-1.0);
    const ScriptVar items = Compiled_GetGlobal(v_items);
    if (!Compiled_CallBuiltin(b_is_array, self, other, items).Bool()) return frame.Return(info);
    frame.Line(3);
    for (int32_t i = 0; i < items.Length(); ++i)
        if (SameItem(ScriptVar(i), itemId)) info = items[i];
    frame.Line(4);
    return frame.Return(info);
}

COMPILED_FUNCTION(dvl_Script_hasItem)
{
    CompiledFrame frame(dvl_Script_hasItem_entry, self, result, argc, args);
    const ScriptVar inv(frame.Arg(0));
    const ScriptVar itemId(frame.Arg(1));
    frame.Line(7);
    if (!Compiled_CallBuiltin(b_is_array, self, other, inv).Bool()) return frame.Return(ScriptVar(false));
    for (int32_t i = 0; i < inv.Length(); ++i) {
        const ScriptVar slot = inv[i];
        if (Compiled_CallBuiltin(b_is_struct, self, other, slot).Bool() && SameItem(Compiled_GetMember(slot, v_id), itemId))
            return frame.Return(ScriptVar(true));
    }
    frame.Line(8);
    return frame.Return(ScriptVar(false));
}
