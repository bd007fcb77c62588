// The texture table; filled in with the texture records.
#include "sprite/GR_Texture.h"

void GR_Texture_FreeAll() {}
