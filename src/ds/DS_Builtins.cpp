// The data-structure and buffer builtins register here as they arrive.
#include "ds/DS_Builtins.h"

void Function_Data_Structures_Init() {}

