// The ds_map_* builtins. Every one but the secure four holds DsMutex for
// its whole body: maps are also filled by other threads.
#include "ds/DS_Builtins.h"
#include "ds/DS_Builtins_Common.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "script/Compiled_Api.h"
#include "script/Variable_Access.h"

namespace {

// Call it with DsMutex held and keep the lock until the pointer is no longer used, or another
// thread could destroy the map in between.
CDS_Map* GetMap(RValue* args, int n) { return DsBuiltin_Get(DsMap_Table(), args, n); }

DS_BUILTIN(ds_map_create)
{
    // With no argument the map starts with 256 buckets.
    const int32_t buckets = argc == 1 ? VXGI32(args, 0) : 256;
    DsMutexGuard lock;
    result.AssignReal(DsMap_Table().Add(new CDS_Map(buckets)));
}

DS_BUILTIN(ds_map_destroy)
{
    DsMutexGuard lock;
    const int32_t index = VXGI32(args, 0);
    // The count is read under the lock, since another thread may be adding a map. An empty slot
    // inside the range is left to DsMap_DestroyIndex.
    if (index < 0 || index >= DsMap_Table().count) return DsBuiltin_NoStructure();
    DsMap_DestroyIndex(index);
}

DS_BUILTIN(ds_map_clear)
{
    DsMutexGuard lock;
    if (CDS_Map* map = GetMap(args, 0)) map->Clear();
}

DS_BUILTIN(ds_map_copy)
{
    DsMutexGuard lock;
    CDS_Map* dest = GetMap(args, 0);
    if (!dest) return;
    CDS_Map* source = GetMap(args, 1);
    if (source) dest->Assign(source);
}

DS_BUILTIN(ds_map_size)
{
    DsMutexGuard lock;
    if (CDS_Map* map = GetMap(args, 0)) result.AssignReal(map->Size());
}

DS_BUILTIN(ds_map_empty)
{
    DsMutexGuard lock;
    if (CDS_Map* map = GetMap(args, 0)) result.AssignReal(map->Empty() ? 1 : 0);
}

DS_BUILTIN(ds_map_add)
{
    DsMutexGuard lock;
    result.AssignReal(0);
    // Add refuses a key that is already there: adding "a" twice answers 1 and then 0.
    if (CDS_Map* map = GetMap(args, 0)) result.AssignReal(map->Add(&args[1], &args[2]) ? 1 : 0);
}

DS_BUILTIN(ds_map_set)
{
    DsMutexGuard lock;
    if (CDS_Map* map = GetMap(args, 0)) map->Set(&args[1], &args[2], nullptr);
}

DS_BUILTIN(ds_map_set_pre)
{
    DsMutexGuard lock;
    // Copied before the lookup, so the new value is the answer even when the map is missing and
    // the error has been raised.
    DsValue_CopyOut(&result, &args[2]);
    if (CDS_Map* map = GetMap(args, 0)) map->Set(&args[1], &args[2], nullptr);
}

DS_BUILTIN(ds_map_set_post)
{
    DsMutexGuard lock;
    if (CDS_Map* map = GetMap(args, 0)) {
        // Set puts the old value into the result as the map stored it, so the marks are cleared
        // afterwards to give the script a plain value.
        map->Set(&args[1], &args[2], &result);
        result.kind &= ~kDsMarks;
    }
}

// ds_map_add_list, ds_map_add_map: a plain real naming a live list or map.
void AddNested(RValue& result, RValue* args, bool isMap)
{
    DsMutexGuard lock;
    result.AssignReal(0);
    CDS_Map* map = GetMap(args, 0);
    if (!map) return;
    // A copy, because the mark is set on it below and the script's own argument must keep its
    // plain kind.
    RValue value = args[2];
    // The kind must equal VALUE_REAL exactly, so a number of another kind, or a real that already
    // carries a mark, is refused before its index is looked up.
    const bool live = value.kind == VALUE_REAL &&
                      (isMap ? DsMap_Table().Get(Real_ToInt32(value.val, -1)) != nullptr
                             : DsList_Table().Get(Real_ToInt32(value.val, -1)) != nullptr);
    if (!live) return Error_Raise(isMap ? "Invalid map index for value" : "Invalid list index for value");
    // The whole field can be overwritten here, since the test above lets only plain reals through.
    value.kind = VALUE_REAL | (isMap ? kDsMarkMap : kDsMarkList);
    result.AssignReal(map->Add(&args[1], &value) ? 1 : 0);
}

DS_BUILTIN(ds_map_add_list) { AddNested(result, args, false); }
DS_BUILTIN(ds_map_add_map) { AddNested(result, args, true); }

DS_BUILTIN(ds_map_replace)
{
    DsMutexGuard lock;
    result.AssignReal(0);
    if (CDS_Map* map = GetMap(args, 0)) result.AssignReal(map->Replace(&args[1], &args[2]) ? 1 : 0);
}

void ReplaceNested(RValue& result, RValue* args, bool isMap)
{
    DsMutexGuard lock;
    result.AssignReal(0);
    CDS_Map* map = GetMap(args, 0);
    if (!map) return;
    // More lenient than AddNested: whatever VXGI32 can turn into an index is accepted, not only a
    // plain real.
    const int32_t index = VXGI32(args, 2);
    // Stops a map from being stored inside itself under its own index. A longer loop, such as map
    // 1 in map 2 in map 1, is not looked for. Lists skip the test, because their indices belong to
    // another table.
    if (isMap && index == VXGI32(args, 0)) return Error_Raise("Unable to use same map for replace");
    const bool live = isMap ? DsMap_Table().Get(index) != nullptr : DsList_Table().Get(index) != nullptr;
    if (!live) return Error_Raise(isMap ? "Invalid map index for value" : "Invalid list index for value");
    RValue value = args[2];
    // Keeps the low 28 bits of the kind and clears the top four before one mark is added, so an
    // older mark up there cannot survive next to the new one.
    value.kind = (value.kind & 0x0FFFFFFFu) | (isMap ? kDsMarkMap : kDsMarkList);
    result.AssignReal(map->Replace(&args[1], &value) ? 1 : 0);
}

DS_BUILTIN(ds_map_replace_list) { ReplaceNested(result, args, false); }
DS_BUILTIN(ds_map_replace_map) { ReplaceNested(result, args, true); }

DS_BUILTIN(ds_map_delete)
{
    DsMutexGuard lock;
    if (CDS_Map* map = GetMap(args, 0)) map->Delete(&args[1]);
}

DS_BUILTIN(ds_map_exists)
{
    DsMutexGuard lock;
    if (CDS_Map* map = GetMap(args, 0)) result.AssignReal(map->Exists(&args[1]) ? 1 : 0);
}

DS_BUILTIN(ds_map_find_value)
{
    DsMutexGuard lock;
    CDS_Map* map = GetMap(args, 0);
    if (!map) return;
    // A missing key is not an error; the result stays as the caller set it.
    if (DsMapEntry* e = map->Find(&args[1])) DsValue_CopyOut(&result, &e->value);
}

// ds_exists(map, ds_type_map) and ds_map_find_value(map, key) under one
// hold of the lock, for compiled code.
bool FindIfMap(RValue* map, RValue* key, RValue& value)
{
    DsMutexGuard lock;
    // Looks in the table directly, because a dead index must come back as false here and not raise
    // an error.
    CDS_Map* found = DsMap_Table().Get(VXGI32(map, 0));
    if (!found) return false;
    if (DsMapEntry* e = found->Find(key)) DsValue_CopyOut(&value, &e->value);
    // True means only that the map exists. For a key that is not in it, value is left untouched,
    // so the caller has to give it a starting value.
    return true;
}

void IsMarked(RValue& result, RValue* args, uint32_t mark)
{
    DsMutexGuard lock;
    CDS_Map* map = GetMap(args, 0);
    if (!map) return;
    // A missing key gives no answer at all, not false.
    if (DsMapEntry* e = map->Find(&args[1])) result.AssignBool((e->value.kind & mark) != 0);
}

DS_BUILTIN(ds_map_is_map) { IsMarked(result, args, kDsMarkMap); }
DS_BUILTIN(ds_map_is_list) { IsMarked(result, args, kDsMarkList); }

void KeyOut(RValue& result, const RValue* key)
{
    // Null means there is no such key, as when a search finds nothing further; the result then
    // stays as the caller set it.
    if (key) DsValue_CopyOut(&result, key);
}

DS_BUILTIN(ds_map_find_first)
{
    DsMutexGuard lock;
    if (CDS_Map* map = GetMap(args, 0)) KeyOut(result, map->FindFirst());
}

DS_BUILTIN(ds_map_find_last)
{
    DsMutexGuard lock;
    if (CDS_Map* map = GetMap(args, 0)) KeyOut(result, map->FindLast());
}

DS_BUILTIN(ds_map_find_next)
{
    DsMutexGuard lock;
    // The walk keeps no state between calls: each step starts again from the key the script passes
    // in.
    if (CDS_Map* map = GetMap(args, 0)) KeyOut(result, map->FindNext(&args[1]));
}

DS_BUILTIN(ds_map_find_previous)
{
    DsMutexGuard lock;
    if (CDS_Map* map = GetMap(args, 0)) KeyOut(result, map->FindPrevious(&args[1]));
}

void ToArray(RValue& result, int argc, RValue* args, bool keys)
{
    DsMutexGuard lock;
    CDS_Map* map = GetMap(args, 0);
    if (!map) return;
    int32_t index = 0;
    if (argc >= 2) {
        if (args[1].Kind() != VALUE_ARRAY) return Error_Raise("expected array got %s\n", RValue_KindName(&args[1]));
        RValue_Assign(&result, &args[1]);
        // New items go after those the given array already has: with a length of 3 and two map
        // entries, indices 3 and 4 are written. An array value without storage counts as length 0.
        index = result.arr ? result.arr->length : 0;
    }
    map->ForEach([&](const DsMapEntry& e) {
        // Works on a copy, so that clearing the marks for the script does not strip them from the
        // map's own entry.
        RValue item = keys ? e.key : e.value;
        item.kind &= ~kDsMarks;
        RValue_SetIndexed(&result, &item, nullptr, index++);
    });
}

DS_BUILTIN(ds_map_keys_to_array) { ToArray(result, argc, args, true); }
DS_BUILTIN(ds_map_values_to_array) { ToArray(result, argc, args, false); }

DS_BUILTIN(ds_map_write)
{
    DsMutexGuard lock;
    if (CDS_Map* map = GetMap(args, 0)) DsBuiltin_SetText(result, map->Write());
}

DS_BUILTIN(ds_map_read)
{
    DsMutexGuard lock;
    CDS_Map* map = GetMap(args, 0);
    if (!map) return;
    const char* text = VXGS(args, 1);
    if (argc > 2) VXGI32(args, 2);  // accepted for symmetry; maps have no legacy form
    map->Read(text);
}

}  // namespace

bool ds_map_add_direct(int32_t index, const RValue* key, const RValue* value)
{
    DsMutexGuard lock;
    // Skips GetMap because the error here names the index, which the shared message does not.
    CDS_Map* map = DsMap_Table().Get(index);
    if (!map) {
        Error_Raise("Data structure with index %d, does not exist", index);
        return false;
    }
    // Still under the lock taken above, so the map cannot be destroyed between the lookup and the
    // add by a thread that takes the same lock.
    return map->Add(key, value);
}

void DsMap_RegisterBuiltins()
{
    // FindIfMap has internal linkage, so handing over its address is how compiled code gets to
    // call it.
    Compiled_SetMapFind(FindIfMap);
    Function_Add("ds_map_create", ds_map_create, 0, 1);
    Function_Add("ds_map_destroy", ds_map_destroy, 1, 1);
    Function_Add("ds_map_clear", ds_map_clear, 1, 1);
    Function_Add("ds_map_copy", ds_map_copy, 2, 1);
    Function_Add("ds_map_size", ds_map_size, 1, 1);
    Function_Add("ds_map_empty", ds_map_empty, 1, 1);
    Function_Add("ds_map_add", ds_map_add, 3, 1);
    Function_Add("ds_map_add_list", ds_map_add_list, 3, 1);
    Function_Add("ds_map_add_map", ds_map_add_map, 3, 1);
    Function_Add("ds_map_set", ds_map_set, 3, 1);
    Function_Add("ds_map_set_pre", ds_map_set_pre, 3, 1);
    Function_Add("ds_map_set_post", ds_map_set_post, 3, 1);
    Function_Add("ds_map_replace", ds_map_replace, 3, 1);
    Function_Add("ds_map_replace_list", ds_map_replace_list, 3, 1);
    Function_Add("ds_map_replace_map", ds_map_replace_map, 3, 1);
    Function_Add("ds_map_delete", ds_map_delete, 2, 1);
    Function_Add("ds_map_exists", ds_map_exists, 2, 1);
    Function_Add("ds_map_find_value", ds_map_find_value, 2, 1);
    Function_Add("ds_map_is_map", ds_map_is_map, 2, 1);
    Function_Add("ds_map_is_list", ds_map_is_list, 2, 1);
    Function_Add("ds_map_find_previous", ds_map_find_previous, 2, 1);
    Function_Add("ds_map_find_next", ds_map_find_next, 2, 1);
    Function_Add("ds_map_find_first", ds_map_find_first, 1, 1);
    Function_Add("ds_map_find_last", ds_map_find_last, 1, 1);
    // This and the values form are registered with -1, because the array to extend is optional and
    // ToArray checks argc for it.
    Function_Add("ds_map_keys_to_array", ds_map_keys_to_array, -1, 1);
    Function_Add("ds_map_values_to_array", ds_map_values_to_array, -1, 1);
    Function_Add("ds_map_write", ds_map_write, 1, 1);
    Function_Add("ds_map_read", ds_map_read, 2, 1);
}
