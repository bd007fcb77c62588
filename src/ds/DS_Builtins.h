// Registrars of the data-structure and buffer builtins. Registration order
// fixes the builtin table indices.
#pragma once
#include <cstdint>

#include "script/RValue.h"

// The "DS.." group: the 137 ds_* builtins.
void Function_Data_Structures_Init();
// The "Buffers.." group, before the vertex-buffer builtins.
void Function_Buffer_Init();

// Release mode swaps ds_grid_get and ds_grid_set for bodies without the
// index error and the out-of-bounds message (checked false) and back
// (checked true); a bad index or cell then reads and writes nothing,
// silently. The mixed-kind warnings of the grid aggregates follow the same
// switch.
void DsGrid_SelectAccessors(bool checked);

// Compiled game code adds map entries through this, not the builtin table:
// true when the key was absent and was added; a dead index raises "Data
// structure with index %d, does not exist".
bool ds_map_add_direct(int32_t index, const RValue* key, const RValue* value);
