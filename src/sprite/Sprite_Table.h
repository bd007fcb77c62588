// The sprite table.
#pragma once

// At the end of a run: frees every sprite with its textures and names and
// empties the table.
void Sprite_Shutdown();
