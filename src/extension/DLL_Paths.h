// Where a native library named by the game is looked for, and the file
// slots of the runner-callback table.
//
// A library name comes from the game file or a script, so it is untrusted:
// it must be a plain file name, and it is looked up only in the folder of
// the game file as loaded. Never the working folder (a fallback there would
// load whatever lies where the runner was started), and never the save
// area or anything inside it: the game writes files there, so a library
// from there could be one the game wrote itself.
#pragma once
#include <string>

// The write-side (save area) and read-side (beside the game) forms of a
// name. An absolute name is its own resolution on both sides.
std::string DLLPath_WriteSide(const char* name);
std::string DLLPath_ReadSide(const char* name);
bool DLLPath_IsFile(const std::string& path);
bool DLLPath_IsDirectory(const char* path);
// A name of one folder entry: not empty, no '/', and neither "." nor "..".
bool DLLPath_IsPlainName(const char* name);
// The path of a library name in the game's folder; "" when the name may
// not be loaded, with *reason (when given) saying why: the name is not
// plain, no game file with an absolute folder is loaded, or that folder is
// the save area or lies inside it.
std::string DLLPath_Library(const char* name, std::string* reason);
