// The input builtins register here as they arrive.
#include "io/IO_Builtins.h"

void Function_Interaction_Init() {}

void Function_Gamepad_Init() {}
