// The script-semantics entry points the value model calls: variable names,
// member reads, the global object, the access error state and temporary
// values. They live in Variable_Names.h, Variable_Access.h,
// Variable_Global.h and Script_Temp.h; this header gathers them for the
// value-model files that include it.
#pragma once
#include <cstdint>

#include "script/Script_Temp.h"
#include "script/Variable_Access.h"
#include "script/Variable_Global.h"
#include "script/Variable_Names.h"

// The value model's name lookups under their earlier names.
// Variable_FindName never adds a name: the id that
// Variable_Instance_FindOrAdd would give, or -1.
inline int32_t Variable_FindName(const char* name) { return Variable_FindByKind(name, 0); }
// The name's id, added when new (Variable_Instance_FindOrAdd). Not to be
// confused with Variable_AddName (name, id), which enters a given id.
inline int32_t Variable_AddName(const char* name) { return Variable_Instance_FindOrAdd(name); }
