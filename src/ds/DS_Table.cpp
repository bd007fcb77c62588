// Data-structure tables; filled in with the containers.
#include "ds/DS_Table.h"

#include "ds/DS_List.h"

void DsAll_Destroy() { DsList_FreeAll(); }
