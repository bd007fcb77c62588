// Helpers shared by the ds_* builtin files: the index check, results, and
// the registration of each kind's group.
#pragma once
#include <cstdint>

#include "ds/DS_Table.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RefString.h"

#define DS_BUILTIN(name) \
    void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

inline void DsBuiltin_NoStructure() { Error_Raise("Data structure with index does not exist."); }

// The container named by argument n (VXGI32), or null after the error.
template <class T>
T* DsBuiltin_Get(DsTable<T>& table, RValue* args, int n)
{
    T* container = table.Get(VXGI32(args, n));
    if (!container) DsBuiltin_NoStructure();
    return container;
}

// The result becomes a text the container wrote (tracked; freed here).
inline void DsBuiltin_SetText(RValue& result, char* text)
{
    RValue_SetString(&result, text ? text : "");
    MemoryManager::Free(text);
}

// The legacy flag of the stack, queue, list and grid readers: a third
// argument whose int32 value is above 0.
inline bool DsBuiltin_LegacyFlag(int argc, RValue* args) { return argc > 2 && VXGI32(args, 2) > 0; }

void DsMap_RegisterBuiltins();
void DsList_RegisterBuiltins();
void DsGrid_RegisterBuiltins();
void DsSequence_RegisterBuiltins();
void DsSecure_RegisterBuiltins();
// Points the extensions' data-structure slots at this layer.
void DsExtension_Install();
