// Debugger link; filled in with the connection and its packets.
#include "debug/Debug_Link.h"

void Debug_Tick() {}
