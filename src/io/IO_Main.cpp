// Input life cycle. The window's key, mouse and typed-text state and its
// per-frame snapshot (IO_Update, IO_Clear) live in IO_WindowInput.cpp; the
// recording file and the gamepad slots arrive with the input layer.
#include "io/IO_Main.h"

void IO_Init() { IO_Clear(); }

void IO_EndFrame() {}

void IO_Shutdown() {}

void IO_ClearKeyStateBlock() {}

void IO_CopyKeyStateBlock() {}
