// The surface, application-surface and GUI-size builtins.
#pragma once
#include <cstdint>

void Surface_RegisterBuiltins();

// The entry compiled scripts call: as surface_set_target, its success.
bool surface_set_target_direct(int32_t id);
