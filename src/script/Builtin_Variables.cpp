// The builtin-variable table: registration, lookup by name and the by-id
// read and write entry points (see Builtin_Variables.h).
#include "script/Builtin_Variables.h"

#include <cstdio>

#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "platform/Platform_Window.h"
#include "script/CHashMap.h"
#include "script/RefString.h"
#include "script/Variable_Global.h"

namespace {

// Name -> id. The keys point at the entries' own name copies, which outlive
// the map (Variable_BuiltIn_Free drops the map before freeing the names).
using NameMap = CHashMap<const char*, int32_t>;

struct BuiltinVariableTable {
    SBuiltinVariable entries[kBuiltinVariableCapacity];
    int32_t count;
    int32_t instanceBoundary;
    NameMap* names;
};

// Constant-initialised: usable before and after any start-up function.
constinit BuiltinVariableTable g_table{};
using Registrar = void (*)();
constinit Registrar g_instanceRegistrar = nullptr;
constinit Registrar g_globalRegistrar = nullptr;

void FreeEntries()
{
    for (SBuiltinVariable& e : g_table.entries) {
        MemoryManager::Free(e.name);
        e = SBuiltinVariable{};
    }
    for (BuiltinVariablePlace& p : g_builtinVariablePlaces) p = BuiltinVariablePlace{};
    g_table.count = 0;
    g_table.instanceBoundary = 0;
}

}  // namespace

void Variable_BuiltIn_Init()
{
    delete g_table.names;
    g_table.names = nullptr;
    FreeEntries();
    g_table.names = new NameMap(128);
    if (g_instanceRegistrar) g_instanceRegistrar();
    Variable_BuiltIn_MarkInstanceBoundary();
    if (g_globalRegistrar) g_globalRegistrar();
}

BuiltinVariablePlace g_builtinVariablePlaces[kBuiltinPlaceIds];

void Variable_BuiltIn_SetPlace(const char* name, const BuiltinVariablePlace& place)
{
    const int32_t id = Variable_BuiltIn_Find(name);
    if (id >= 0 && id < kBuiltinPlaceIds) g_builtinVariablePlaces[id] = place;
}

void Variable_BuiltIn_SetRegistrars(void (*instanceRegistrar)(), void (*globalRegistrar)())
{
    g_instanceRegistrar = instanceRegistrar;
    g_globalRegistrar = globalRegistrar;
}

void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter,
                          bool settableHint)
{
    (void)settableHint;  // registrars' hints disagree with their setters; the setter decides
    if (!name) return;
    if (g_table.count >= kBuiltinVariableCapacity) {
        // Registration runs at pre-initialisation, before a game has named
        // itself: the box has no title.
        const char* text = "INTERNAL ERROR: Adding too many variables";
        if (!Platform_ShowMessageBox("", text)) MainConsole.Output("%s\n", text);
        return;
    }
    if (!g_table.names) g_table.names = new NameMap(128);
    SBuiltinVariable& e = g_table.entries[g_table.count];
    MemoryManager::Free(e.name);
    e.name = Code_StrDup(name);
    if (!e.name) {
        e = SBuiltinVariable{};
        return;
    }
    e.getter = getter;
    e.setter = setter;
    e.settable = setter != nullptr;
    g_table.names->Insert(e.name, g_table.count);
    ++g_table.count;
}

int32_t Variable_BuiltIn_Find(const char* name)
{
    if (!name || !g_table.names) return -1;
    const NameMap::Entry* e = g_table.names->Find(name);
    return e ? e->value : -1;
}

const SBuiltinVariable* Variable_BuiltIn_Entry(int32_t id)
{
    // One unsigned comparison refuses negative ids and every id from the
    // count up (the count never exceeds the 9999 limit).
    static_assert(kBuiltinVariableCapacity <= kBuiltinVariableIdLimit + 1);
    if (uint32_t(id) >= uint32_t(g_table.count)) return nullptr;
    return &g_table.entries[id];
}

const char* Variable_BuiltIn_GetName(int32_t id)
{
    const SBuiltinVariable* e = Variable_BuiltIn_Entry(id);
    return e ? e->name : "<unknown built-in variable>";
}

bool Variable_BuiltIn_Get(VXObjectBase* self, int32_t id, int32_t index, RValue* out)
{
    RValue_ReleaseRefs(out);
    RValue_SetUnset(out);
    const SBuiltinVariable* e = Variable_BuiltIn_Entry(id);
    if (!e || !e->getter) return false;
    return e->getter(self, index, out);
}

bool Variable_BuiltIn_Set(VXObjectBase* self, int32_t id, int32_t index, const RValue* value)
{
    const SBuiltinVariable* e = Variable_BuiltIn_Entry(id);
    if (!e || !e->setter) return false;
    return e->setter(self, index, value);
}

int32_t Variable_BuiltIn_Count() { return g_table.count; }
int32_t Variable_BuiltIn_InstanceBoundary() { return g_table.instanceBoundary; }
void Variable_BuiltIn_MarkInstanceBoundary() { g_table.instanceBoundary = g_table.count; }

void Variable_BuiltIn_Free()
{
    delete g_table.names;
    g_table.names = nullptr;
    FreeEntries();
    Variable_Global_FreeFlags();
}
