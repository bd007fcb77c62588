// The live-wallpaper configuration: the settings a game running as a live
// wallpaper declares with wallpaper_set_config, their current values (the
// builtin variable wallpaper_config), and the messages exchanged about them
// with the wallpaper host over the live-wallpaper link.
//
// Ownership: the values struct, its section structs and the configuration
// message that holds them are ordinary collected structs. The message is
// kept alive through the collector's object container while it is the
// current configuration; a replaced configuration is let go and lives on
// only as long as a script still holds its values.
//
// Main thread only: the builtin and the variable run from game code, the
// host's messages from the link's per-frame processing.
#pragma once
#include <cstdint>

struct RValue;
class VXObjectBase;

// The getter of wallpaper_config: false (no value) before the first
// successful definition.
bool Wallpaper_GetConfig(VXObjectBase* self, int32_t index, RValue* out);

// wallpaper_set_config: a definition array becomes the configuration; the
// previous one stays when the definition is refused.
void Wallpaper_SetConfig(const RValue* definitionArray);
// Fills the target from the definition items; false after an error.
bool Wallpaper_ParseConfigDefinition(VXObjectBase* target, const RValue* items);
// Copies the update's members into the target.
void Wallpaper_ApplyConfigUpdate(VXObjectBase* update, VXObjectBase* target);
// One update value from the host ("config_update", "connected").
void Wallpaper_ApplyUpdateValue(const RValue* value);
// A JSON text applied like an update value.
void Wallpaper_ApplyUpdateText(const char* text);
// Back to the initial values, then the values go to the host.
void Wallpaper_ResetConfig();
void Wallpaper_SendDefinition();
void Wallpaper_SendConfig();

// The values struct, or null before any configuration (tests).
VXObjectBase* Wallpaper_Values();
// Forgets the configuration and lets the collector have its structs
// (shutdown and tests).
void Wallpaper_Shutdown();
