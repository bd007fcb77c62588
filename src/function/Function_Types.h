// Type queries, conversions, method values and weak references.
#pragma once
#include <cstdint>

class CScriptRef;

// Registers the type, method and weak-reference builtins (part of the
// "Math.." group).
void Function_Types_Init();
// The function number of a method: 100000 + the script's slot for a script
// (searched from the last slot down), the builtin's index for a builtin's
// method, -1 when nothing matches.
int32_t Method_GetScriptIndex(const CScriptRef* method);
// Forgets the cache of unbound methods (shutdown and tests, before the
// objects themselves are freed).
void Method_ForgetUnbound();
