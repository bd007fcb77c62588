// The background table; filled in with the tilesets.
#include "draw/Background_Table.h"

void Background_Shutdown() {}
