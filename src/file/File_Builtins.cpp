// The file builtins register here as they arrive.
#include "file/File_Builtins.h"

void Function_File_Init() {}
