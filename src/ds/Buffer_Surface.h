// Byte transfers between buffers and surfaces: a surface's pixel rows
// (width x height pixels, no row padding) written into a buffer, and a
// buffer's bytes uploaded as a whole surface. Surfaces belong to the
// drawing layer above, which installs the hook at start-up. Main thread.
#pragma once
#include <cstdint>

// The texture (-1 when it has none) and size of a surface; false when there
// is no such surface.
using BufferSurfaceLookup = bool (*)(int32_t surface, int32_t* texture, int32_t* width, int32_t* height);
void Buffer_SetSurfaceLookup(BufferSurfaceLookup lookup);

// buffer_get_surface and buffer_set_surface (called by Function_Buffer_Init).
void Buffer_RegisterSurfaceBuiltins();
