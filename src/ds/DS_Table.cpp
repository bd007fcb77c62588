// Data-structure tables; filled in with the containers.
#include "ds/DS_Table.h"

void DsAll_Destroy() {}
