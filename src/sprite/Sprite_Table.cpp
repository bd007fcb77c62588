// The sprite table; filled in with the sprite records.
#include "sprite/Sprite_Table.h"

void Sprite_Shutdown() {}
