// The sprite resource builtins (registered with the resource group).
#pragma once

void Sprite_RegisterBuiltins();
// sprite_create_from_surface and sprite_add_from_surface (called by the
// registrar above).
void Sprite_RegisterSurfaceBuiltins();
