// Skeleton-kit error record; the kit's error hook writes it once skeleton
// sprites are loaded.
#include "sprite/Skeleton_Errors.h"

int Skeleton_GetErrorCount() { return 0; }

const char* Skeleton_GetLastError() { return ""; }
