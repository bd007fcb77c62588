// The buffer builtins (registered by Function_Buffer_Init, DS_Builtins.h).
#pragma once
#include <cstdint>

struct RValue;

// The body of buffer_write that compiled game code calls directly: a bad
// index raises "Illegal Buffer Index %d" and gives -1, else the Write
// result.
int32_t buffer_write_direct(int32_t index, int32_t type, const RValue* value);
