// Registrar of the file builtins (the "File.." group): the file slots, the
// whole-file and folder builtins, file names, parameters, ini and JSON.
#pragma once
#include <string>

void Function_File_Init();

// The command-line parameters the process host keeps.
int Parameters_Count();
bool Parameters_Get(int n, std::string* out);
