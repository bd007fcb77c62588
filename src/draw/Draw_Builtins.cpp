// The drawing builtins register here as they arrive.
#include "draw/Draw_Builtins.h"

void Function_Graphics_Init() {}
