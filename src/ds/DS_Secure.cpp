// The secure map builtins.
#include "ds/DS_Builtins_Common.h"

void DsSecure_RegisterBuiltins() {}
