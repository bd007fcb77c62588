// Registrars of the renderer's builtin groups. Registration order fixes the
// builtin table indices, so the host calls each at its fixed place.
#pragma once

// Matrix, light and GPU-state builtins (the "3D.." group).
void Graphics3D_RegisterBuiltins();
// Shader builtins, then the vertex-format builtins (the "Shaders.." group).
void Shader_RegisterBuiltins();
void VertexFormat_RegisterBuiltins();
// The parts of the "3D.." group.
void Matrix_RegisterBuiltins();
void GpuState_RegisterBuiltins();

