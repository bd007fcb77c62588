// Registration of the names of other platforms' services, each bound to a
// shared body that gives a fixed real (0 or -1) and reads no argument.
#pragma once

void Function_NotSupported_Init();

// The families of names, for whoever lists them: the number of families;
// one family's size, title and fixed result; one name with its recorded
// argument count (none out of range).
int Function_NotSupported_FamilyCount();
int Function_NotSupported_Family(int family, const char** title, int* result);
const char* Function_NotSupported_Name(int family, int n, int* count);
