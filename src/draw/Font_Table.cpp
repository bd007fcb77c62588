// The font table; filled in with the fonts.
#include "draw/Font_Table.h"

void Font_Shutdown() {}
