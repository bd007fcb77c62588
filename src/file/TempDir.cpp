// Temporary folder; filled in with the file layer.
#include "file/TempDir.h"

void TempDir_Init() {}
