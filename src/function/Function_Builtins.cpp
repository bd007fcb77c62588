// The general builtins register here as they arrive.
#include "function/Function_Builtins.h"

#include "run/OS_Queries.h"
#include "run/Window_Builtins.h"
#include "script/Internal_Builtins.h"

void Function_Math_Init() {}

void Function_Misc_Init() { OS_RegisterBuiltins(); }

// The group's own builtins come first as they arrive; the runtime's
// internal builtins always close it.
void Function_Vexa_Init()
{
    Device_RegisterMouseBuiltins();
    Function_Internal_Init();
}
