// Script vertex buffers: the table that the vertex-buffer builtins fill.
#pragma once

// Frees every vertex buffer (shutdown, before the device goes).
void VertexBuffers_FreeAll();
// Registers the vertex-buffer builtins (the "Buffers.." group, after the
// buffer builtins).
void VertexBuffer_RegisterBuiltins();
