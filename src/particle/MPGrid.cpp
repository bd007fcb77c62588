// Grid table; filled in with the motion-planning grids.
#include "particle/MPGrid.h"

void MPGrid_FreeAll() {}
