// Registrar of the file builtins (the "File.." group). Registration order
// fixes the builtin table indices.
#pragma once

void Function_File_Init();
