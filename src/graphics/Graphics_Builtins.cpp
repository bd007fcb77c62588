// The renderer's builtin groups register their builtins here as the shader,
// vertex-format, matrix and GPU-state builtins arrive.
#include "graphics/Graphics_Builtins.h"

void Graphics3D_RegisterBuiltins() {}

void Shader_RegisterBuiltins() {}


