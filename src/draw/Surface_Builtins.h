// The surface, application-surface and GUI-size builtins.
#pragma once
#include <cstdint>

void Surface_RegisterBuiltins();

// Cuts the rectangle (x, y, w, h) to a surface of width x height, in 64
// bits so that no sum of script values wraps; false when nothing is left.
bool Surface_ClipRect(int32_t width, int32_t height, int32_t* x, int32_t* y, int32_t* w, int32_t* h);

// The entry compiled scripts call: as surface_set_target, its success.
bool surface_set_target_direct(int32_t id);
