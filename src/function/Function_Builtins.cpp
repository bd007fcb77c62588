// The general builtins register here as they arrive.
#include "function/Function_Builtins.h"

void Function_Math_Init() {}

void Function_Misc_Init() {}

void Function_Vexa_Init() {}
