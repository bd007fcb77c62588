// The data-structure and buffer builtins register here: the two builtins
// common to every kind, then each kind's group.
#include "ds/DS_Builtins.h"

#include <cmath>

#include "ds/DS_Builtins_Common.h"
#include "ds/DS_Grid.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Sequence.h"

namespace {

DS_BUILTIN(ds_exists)
{
    // The lock covers the table lookup, because lists and maps are also created and filled by
    // other threads.
    DsMutexGuard lock;
    // The answer starts at 1 and drops to 0 at the end unless the table of the named kind holds
    // the index. An unknown kind leaves live false, so it answers 0 without raising an error.
    result.AssignReal(1);
    const int32_t index = VXGI32(args, 0);
    bool live = false;
    switch (VXGI32(args, 1)) {
    case DS_KIND_MAP: live = DsMap_Table().Get(index); break;
    case DS_KIND_LIST: live = DsList_Table().Get(index); break;
    case DS_KIND_STACK: live = DsStack_Table().Get(index); break;
    case DS_KIND_QUEUE: live = DsQueue_Table().Get(index); break;
    case DS_KIND_GRID: live = DsGrid_Table().Get(index); break;
    case DS_KIND_PRIORITY: live = DsPriority_Table().Get(index); break;
    default: break;
    }
    if (!live) result.AssignReal(0);
}

// The sign is dropped, so -0.01 sets the same precision as 0.01.
DS_BUILTIN(ds_set_precision) { g_DsPrecision = std::fabs(VXGR(args, 0)); }

}  // namespace

void Function_Data_Structures_Init()
{
    // Adding or moving a line here shifts the table index of each builtin registered after it.
    Function_Add("ds_set_precision", ds_set_precision, 1, 1);
    Function_Add("ds_exists", ds_exists, 2, 1);
    DsSequence_RegisterBuiltins();
    DsList_RegisterBuiltins();
    DsMap_RegisterBuiltins();
    DsSecure_RegisterBuiltins();
    DsGrid_RegisterBuiltins();
    DsExtension_Install();
}

