// Where a native library named by the game is looked for: the save area
// first, then the game's own folder, then the name as given. Stands in for
// the file layer's read-side and write-side resolution until that exists,
// and answers the file slots of the runner-callback table.
#pragma once
#include <string>

// The write-side (save area) and read-side (beside the game) forms of a
// name. An absolute name is its own resolution on both sides.
std::string DLLPath_WriteSide(const char* name);
std::string DLLPath_ReadSide(const char* name);
bool DLLPath_IsFile(const std::string& path);
bool DLLPath_IsDirectory(const char* path);
// The save-area form when that file exists, else the read-side form when
// that exists, else the name as given.
std::string DLLPath_Resolve(const char* name);
// True when the name exists in the save area or beside the game.
bool DLLPath_Exists(const char* name);
