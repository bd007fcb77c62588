// The sprite resource builtins (registered with the resource group, in
// its order; the playback-speed ones in version-2 games only).
#pragma once

void Sprite_RegisterBuiltins();
// sprite_create_from_surface and sprite_add_from_surface (called by the
// registrar above).
void Sprite_RegisterSurfaceBuiltins();
