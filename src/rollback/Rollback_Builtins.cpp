// The rollback, wallpaper and unsupported-platform builtins register here as
// they arrive.
#include "rollback/Rollback_Builtins.h"

void Function_Windows8_Init() {}

void Function_Multiplayer_Init() {}

void Function_Wallpaper_Init() {}
