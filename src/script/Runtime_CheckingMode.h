// The switch between the checking and the unchecked variants of builtins
// that have both (grid cell access, vertex writers). The flag lives for the
// whole process and starts on; `dvl_release_mode` turns it off.
#pragma once

// Stores the flag and rebinds the builtins that have both variants.
void Runtime_SetCheckingMode(bool checking);
bool Runtime_GetCheckingMode();
