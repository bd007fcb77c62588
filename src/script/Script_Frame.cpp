// Per-run duties of the script runtime; they gain their work with the
// variable tables.
#include "script/Script_Frame.h"

void Variable_Global_Init() {}
