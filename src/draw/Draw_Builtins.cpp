// The drawing builtins register here as they arrive.
#include "draw/Draw_Builtins.h"

// The window builtins of the group follow these, registered by the run
// layer that owns the window.
void Function_Graphics_Init() {}
