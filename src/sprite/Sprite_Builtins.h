// The sprite resource builtins (registered with the resource group).
#pragma once

void Sprite_RegisterBuiltins();
