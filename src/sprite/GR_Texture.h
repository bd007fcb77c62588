// The texture table: one record per texture page, surface or run-time
// texture, addressed by texture id.
#pragma once

// Frees every texture and the whole table (shutdown).
void GR_Texture_FreeAll();
