// The sprite and texture query builtins: a sprite frame's texture handle
// and UVs, the sprite description struct, a texture's occupied fraction and
// UVs, and the residency controls.
#pragma once

void Draw_RegisterTextureBuiltins();
