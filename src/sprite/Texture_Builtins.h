// The texture and texture-group builtins (texture_is_ready, texture_prefetch,
// texture_flush, texturegroup_*, texture_debug_messages), registered for
// version-2 data files only.
#pragma once

void Texture_RegisterBuiltins();
