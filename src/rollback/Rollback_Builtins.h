// Registrars of the rollback, live-wallpaper and unsupported-platform
// builtins. Registration order fixes the builtin table indices.
#pragma once
#include <string>

// The win8_ and uwp_ names: in the "Vexa.." group, after
// Function_Vexa_Init and before the layer builtins.
void Function_Windows8_Init();
// The "Multiplayer.." group: the rollback builtins, then
// Function_Wallpaper_Init for wallpaper_set_config.
void Function_Multiplayer_Init();
// Function_Wallpaper_Init also hands the live-wallpaper link its hooks.
void Function_Wallpaper_Init();

// The value of the first launch parameter (from the second on) that starts
// with key and holds "=": the text after its first "=". Empty when none.
std::string Rollback_GetLaunchParameter(const char* key);
// rollback_api_server: "https://" and the host, which is the launch
// parameter api_env when not empty, else the key "RollbackApiHost" of
// options.ini's "DEFAULT" section, else "localhost".
std::string Rollback_ApiServer();
