// Narrow entry points of the script semantics that the value model calls
// (member reads through the prototype chain, method calls, variable names,
// the global object, the variable-index error state) with minimal bodies.
// The member-access, variable-table and object-semantics layers replace
// these bodies; the signatures stay.
#pragma once
#include <cstdint>

#include "script/RValue.h"

class VXObjectBase;

// No array index given.
constexpr int32_t kNoArrayIndex = INT32_MIN;

// Variable names: ids from kFirstVariableId (100000) in order of first use.
// Names are copied. -1 when the name is unknown (or null).
int32_t Variable_FindName(const char* name);
int32_t Variable_AddName(const char* name);
// The name of an id, or null.
const char* Variable_GetName(int32_t id);
// Forgets every name (shutdown and tests).
void Variable_ClearNames();

// Reads member `id` of an object (own slot, then along the prototype chain)
// into out (released first); out is unset and false comes back when no
// object in the chain has it.
bool Variable_GetMember(VXObjectBase* object, int32_t id, int32_t index, RValue* out, bool write, bool grow);

// The global object (null until the variable tables make it).
VXObjectBase* Variable_GlobalObject();
void Variable_SetGlobalObject(VXObjectBase* object);

// The variable-index error state: set by an indexed access with a bad index
// (negative, or past the end of a read), read by the access reports.
struct VariableIndexError {
    bool set = false;
    int32_t index = 0;
    int32_t second = 0;
    int32_t length = 0;
    int32_t id = -1;
};
VariableIndexError& Variable_IndexError();
void Variable_RecordIndexError(int32_t index, int32_t length);

// A temporary value for results that are handed out by pointer (a native
// property's value read through a slot). The ring holds 16 values: each is
// released when its turn comes again, so a pointer stays valid until 15
// further temporaries have been taken.
RValue* Script_TempValue();
// Releases every temporary (shutdown and tests).
void Script_ReleaseTempValues();
