// The camera and layer builtin groups register their builtins here as the
// camera and layer models arrive.
#include "room/Room_Builtins.h"

void Camera_RegisterBuiltins() {}

void Layer_RegisterBuiltins() {}
