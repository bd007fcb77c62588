// Registrars of the general builtin groups. Registration order fixes the
// builtin table indices, so the host calls each at its fixed place.
#pragma once

// Array, math and string builtins (the "Math.." group).
void Function_Math_Init();
// Miscellaneous builtins (the "Misc.." group).
void Function_Misc_Init();
// Maker-prefixed and device builtins and the names of other platforms'
// services (the "Vexa.." group).
void Function_Vexa_Init();
