// The rollback builtins register here as they arrive; the wallpaper and
// unsupported-platform registrars live with their builtins
// (Wallpaper_Config.cpp, Platform_Unsupported.cpp).
#include "rollback/Rollback_Builtins.h"

void Function_Multiplayer_Init() {}
