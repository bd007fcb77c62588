// The renderer's builtin groups: the "3D.." group is the matrix, light and
// GPU-state builtins, in that order.
#include "graphics/Graphics_Builtins.h"

#include "graphics/Graphics_Lights.h"

void Graphics3D_RegisterBuiltins()
{
    Matrix_RegisterBuiltins();
    Lights_RegisterBuiltins();
    GpuState_RegisterBuiltins();
}
