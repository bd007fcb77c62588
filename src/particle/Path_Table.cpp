// Path table; filled in with the paths.
#include "particle/Path_Table.h"

void Path_TableReset() {}
