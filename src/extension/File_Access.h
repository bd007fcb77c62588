// The least file access image loading and saving need: where a name from
// the game (the data file, a script) is read from or written to, whole
// reads, reads on a job-manager worker, and folder creation.
//
// Names are untrusted. A relative name resolves inside the save area (for
// writing, and for reading when the file is there) or the game's own folder
// (for reading otherwise); an absolute name only when it lies inside one of
// those two. A name with a ".." part, or an empty name, is refused: the
// result is "".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The save-area path to write `name` to; "" when refused.
std::string FileAccess_WriteSide(const char* name);
// The path to read `name` from: the save area's file when it exists there,
// else the game folder's; "" when refused.
std::string FileAccess_ReadSide(const char* name);
// Whether the save area holds a file of that name (an existing regular file).
bool FileAccess_InSaveArea(const char* name);

// Reads a whole file (at most 1 GiB); false when it cannot be read.
bool FileAccess_ReadWhole(const std::string& path, std::vector<uint8_t>* bytes);
// Makes every missing folder of the path's folder part; false on failure.
bool FileAccess_CreateFolders(const std::string& path);

// Reads a whole file on a job-manager worker and calls `done` there with the
// bytes (a tracked-allocator block the callee owns) and size, or none and 0
// when it cannot be read. False, with nothing queued, when the job cannot
// be queued.
using FileReadFn = void (*)(uint8_t* bytes, uint64_t size, void* user);
bool FileAccess_ReadAsync(const std::string& path, FileReadFn done, void* user);
