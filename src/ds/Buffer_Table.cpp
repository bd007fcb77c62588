// Buffer table; filled in with the byte buffers.
#include "ds/Buffer_Table.h"

void Buffer_FreeAll() {}
