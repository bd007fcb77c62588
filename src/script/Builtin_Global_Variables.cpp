// The game-wide builtin variables (room, score, argument0, ...), registered
// after the per-instance ones. They arrive with the subsystems whose state
// they show; until then this registrar adds nothing.
#include "script/Builtin_Variables.h"

void Variable_BuiltIn_InitGlobals() {}
