// Input life cycle; filled in with the keyboard and mouse state, the
// recording file and the gamepad slots.
#include "io/IO_Main.h"


void IO_Init() {}

void IO_Clear() {}

void IO_Update() {}

void IO_EndFrame() {}

void IO_Shutdown() {}

void IO_ClearKeyStateBlock() {}

void IO_CopyKeyStateBlock() {}
