// The drawing builtins register here as they arrive.
#include "draw/Draw_Builtins.h"

#include "run/Window_Builtins.h"

void Function_Graphics_Init() { Window_RegisterBuiltins(); }
