// The vertex-buffer table; filled in with the script vertex buffers.
#include "graphics/VertexBuffer.h"

void VertexBuffers_FreeAll() {}

void VertexBuffer_RegisterBuiltins() {}
