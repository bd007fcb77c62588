// The compiled functions of the game's foundation assets, for the code that
// calls them directly (and for tests). Each asset's file holds its own.
#pragma once
#include "script/Code_Table.h"

#define FOUNDATION_SCRIPT(fn) RValue& fn(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args)

FOUNDATION_SCRIPT(dvl_Script_array_join);
FOUNDATION_SCRIPT(dvl_Script_array_findIndex);
FOUNDATION_SCRIPT(dvl_Script_array_find);
FOUNDATION_SCRIPT(dvl_Script_array_some);
FOUNDATION_SCRIPT(dvl_Script_array_every);
FOUNDATION_SCRIPT(dvl_Script_array_filter);
FOUNDATION_SCRIPT(dvl_Script_array_forEach);
FOUNDATION_SCRIPT(dvl_Script_array_map);
FOUNDATION_SCRIPT(dvl_Script_array_reduce);
FOUNDATION_SCRIPT(dvl_Script_array_fill);
FOUNDATION_SCRIPT(dvl_Script_array_from);
FOUNDATION_SCRIPT(dvl_Script_array_flat);

FOUNDATION_SCRIPT(dvl_Script_get_ms_now);
FOUNDATION_SCRIPT(dvl_Script_timeToString);
FOUNDATION_SCRIPT(dvl_Script_getTimeUnit);
FOUNDATION_SCRIPT(dvl_Script_in);
FOUNDATION_SCRIPT(dvl_Script_clamp1);
FOUNDATION_SCRIPT(dvl_Script_object_property);
FOUNDATION_SCRIPT(dvl_Script_scr_get_input);

// Asset initialisers.
FOUNDATION_SCRIPT(dvl_GlobalScript_misc);
FOUNDATION_SCRIPT(dvl_GlobalScript_Macros);
FOUNDATION_SCRIPT(dvl_GlobalScript_scr_get_input);
FOUNDATION_SCRIPT(dvl_GlobalScript_array_from);

#undef FOUNDATION_SCRIPT
