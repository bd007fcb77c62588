// The per-instance builtin variables (x, y, speed, alarm, ...). Their
// getters and setters work on the instance record, which the instance
// subsystem brings; until then this registrar adds nothing, so no id lies
// below the instance boundary.
#include "script/Builtin_Variables.h"

void Variable_BuiltIn_InitInstance() {}
