// Registrars of the data-structure and buffer builtins. Registration order
// fixes the builtin table indices.
#pragma once

// The "DS.." group.
void Function_Data_Structures_Init();
// The "Buffers.." group, before the vertex-buffer builtins.
void Function_Buffer_Init();
