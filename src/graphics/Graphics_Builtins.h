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

// The remote debugger's log queue as the renderer's builtins reach it
// (installed by the debug builtins; null: none): an entry of the kind.
using GraphicsDebugLog = void (*)(int kind, const char* text);
void Graphics_SetDebugLog(GraphicsDebugLog log);
