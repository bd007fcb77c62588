// Registrar of the drawing builtins (the "Graphic.." group). Registration
// order fixes the builtin table indices.
#pragma once

void Function_Graphics_Init();
