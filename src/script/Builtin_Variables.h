// The builtin-variable table: the engine-defined names that scripts read
// and write like variables (x, depth, room, argument0, ...), each a getter
// and, when writable, a setter, registered once during pre-initialisation.
//
// Ids: an entry's id is its position in registration order (x is 0), so the
// order of the registrars fixes them; compiled code binds them by name once,
// at load. Ids below the instance boundary are the per-instance variables,
// the rest are game-wide. Every builtin id lies below kFirstVariableId.
//
// The table is filled before any game code runs and does not change while
// the game runs. Main thread only.
#pragma once
#include <cstdint>

#include "script/RValue.h"

class VXObjectBase;

// self: the object on whose behalf the access happens (the running code's
// self; an instance for the per-instance variables, which game-wide
// variables ignore). index: the array index, kNoArrayIndex when none.
// The getter finds `out` unset and fills it (releasing first when it stores
// a string, array or object). False means the access failed; a failing
// setter has raised its runtime error.
using BuiltinVariableGetter = bool (*)(VXObjectBase* self, int32_t index, RValue* out);
using BuiltinVariableSetter = bool (*)(VXObjectBase* self, int32_t index, const RValue* value);

struct SBuiltinVariable {
    char* name;  // private copy made at registration (tracked allocator)
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;  // null for a read-only variable
    bool settable;                 // exactly: a setter was given
};

constexpr int32_t kBuiltinVariableCapacity = 500;
// Ids above this are refused by the by-id entry points without a lookup.
constexpr int32_t kBuiltinVariableIdLimit = 9999;

// Pre-initialisation: a fresh name map, all entries cleared, then the
// per-instance registrar, the instance boundary, the game-wide registrar.
void Variable_BuiltIn_Init();
// The two registrars (the instance and game-wide variables) live beside the
// state their variables read, above the script runtime; the run layer
// installs them at start-up. The second ends with the other subsystems'
// read-only variables. Without registrars the table stays empty.
void Variable_BuiltIn_SetRegistrars(void (*instanceRegistrar)(), void (*globalRegistrar)());

// Registers one variable under the next id. settableHint is accepted and
// ignored: the entry is settable exactly when a setter is given. When the
// table is full a message box says so and nothing is registered. A name
// registered twice is found under its later id; both entries stay.
void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter,
                          bool settableHint);

// Where a per-instance variable lives in the instance record, for compiled
// code that reads it in place (Compiled_Api.h) rather than through its
// getter: a float field (flag 0) read as a number, or a flag bit of a 32-bit
// field read as 1 or 0; `offset` counts from the instance's object base, -1
// for none. `plainWrite`: the setter of a flag does nothing but set or clear
// its bit, so a truth value may be stored in place too. Only the first
// kBuiltinPlaceIds ids can have a place; every registration clears them.
struct BuiltinVariablePlace {
    int32_t offset = -1;
    uint32_t flag = 0;
    bool plainWrite = false;
};
constexpr int32_t kBuiltinPlaceIds = 64;
extern BuiltinVariablePlace g_builtinVariablePlaces[kBuiltinPlaceIds];
// Gives the variable registered last under `name` its place (nothing for a
// name of no entry or an id beyond the first kBuiltinPlaceIds).
void Variable_BuiltIn_SetPlace(const char* name, const BuiltinVariablePlace& place);

// The id registered under exactly that name (texts are compared, not only
// their hashes), or -1.
int32_t Variable_BuiltIn_Find(const char* name);
// The entry's name, or "<unknown built-in variable>" for an id of no entry.
const char* Variable_BuiltIn_GetName(int32_t id);
// The entry of an id, or null for an id of no entry.
const SBuiltinVariable* Variable_BuiltIn_Entry(int32_t id);

// Reads builtin variable id: out becomes unset, then the getter fills it.
// An id of no entry (negative, from the count up, above 9999) gives false
// and leaves out unset; no routine is called.
bool Variable_BuiltIn_Get(VXObjectBase* self, int32_t id, int32_t index, RValue* out);
// Writes builtin variable id through its setter. An id of no entry, or an
// entry without a setter, gives false; no routine is called.
bool Variable_BuiltIn_Set(VXObjectBase* self, int32_t id, int32_t index, const RValue* value);

int32_t Variable_BuiltIn_Count();
// Ids below it are the per-instance variables. Recorded (as the count
// reached) between the two registrars.
int32_t Variable_BuiltIn_InstanceBoundary();
void Variable_BuiltIn_MarkInstanceBoundary();

// Shutdown: frees every name, clears the entries (count 0), drops the name
// map, and frees the global flag table.
void Variable_BuiltIn_Free();
