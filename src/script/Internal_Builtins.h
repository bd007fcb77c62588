// The runtime's internal builtins: the names between "@@" that compiled
// code and the interpreter call through the builtin table (object and array
// literals, `new`, `typeof`, `instanceof`, `delete`, the interpreter's try
// records and throw), the uncaught-exception handler's setter and the test
// hooks "$PRINT", "$FAIL", "$ERROR", "ERROR" and "testFailed".
#pragma once

#include "script/Builtin_Table.h"

// The bodies of "@@try_hook@@" and "@@try_unhook@@", by which the
// interpreter knows the calls whose try records it keeps.
BuiltinFunction Internal_TryHook();
BuiltinFunction Internal_TryUnhook();
// The body of "@@finish_finally@@" (the fuzz target registers it alone).
BuiltinFunction Internal_FinishFinally();

// Registers them with Function_Add, in their fixed order; called as the
// last step of the "Vexa.." group, so their indices follow every
// general builtin's.
void Function_Internal_Init();
