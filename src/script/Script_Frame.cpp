// Per-frame and per-run duties of the script runtime; they gain their work
// with the argument getters and the variable tables.
#include "script/Script_Frame.h"

void ArgumentScratch_Reset() {}
void Variable_Global_Init() {}
