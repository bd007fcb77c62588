// The surface, application-surface and GUI-size builtins.
#pragma once
#include <cstdint>

// The graphics group's surface builtins.
void Surface_RegisterBuiltins();
// The GUI size and the application-surface switches belong to the device
// and application group, which registers them at their places in its order.
void Surface_RegisterGuiBuiltins();
void Surface_RegisterApplicationSurfaceBuiltins();

// The entry compiled scripts call: as surface_set_target, its success.
bool surface_set_target_direct(int32_t id);
