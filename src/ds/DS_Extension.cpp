// The data-structure slots of the native extensions' runner-callback table:
// installed into the extension layer (below this one) at registration.
#include "ds/DS_Builtins_Common.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "extension/Runner_Interface.h"

namespace {

bool MapAddValue(int32_t index, const char* key, const RValue* value)
{
    if (!key || !value) return false;
    DsMutexGuard lock;
    CDS_Map* map = DsMap_Table().Get(index);
    if (!map) return false;
    RValue k = RValue_Undefined();
    RValue_InitString(&k, key);
    const bool added = map->Add(&k, value);
    RValue_ReleaseRefs(&k);
    return added;
}

// Libraries call this slot from their own threads: the list table is
// touched under the ds lock, as the other slots' operations take it.
void ListAddInt64(int32_t index, int64_t value)
{
    DsMutexGuard lock;
    DsList_AddInt64ByIndex(index, value);
}

}  // namespace

void DsExtension_Install()
{
    RunnerDsHooks hooks;
    hooks.createMap = CreateDsMapV;
    hooks.mapAddReal = DsMap_AddRealByIndex;
    hooks.mapAddString = DsMap_AddStringByIndex;
    hooks.mapAddInt64 = DsMap_AddInt64ByIndex;
    hooks.mapAddBool = DsMap_AddBoolThreadSafe;
    hooks.mapAddValue = MapAddValue;
    hooks.mapAddList = DsMap_AddListByIndex;
    hooks.mapClear = DsMap_ClearByIndex;
    hooks.mapDestroy = DsMap_DestroyByIndex;
    hooks.listCreate = DsList_CreateIndex;
    hooks.listAddMap = DsList_AddMapByIndex;
    hooks.listAddInt64 = ListAddInt64;
    hooks.listClear = DsList_ClearByIndex;
    RunnerInterface_SetDsHooks(hooks);
}
