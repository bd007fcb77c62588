// File slots; filled in with the text and binary file builtins.
#include "file/Files.h"

void Files_Shutdown() {}
