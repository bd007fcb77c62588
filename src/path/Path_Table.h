// The path table: every path of the game by index, the game file's paths
// (read from its "PATH" chunk with the chunk's indices) and the paths that
// scripts make, each with a name.
//
// Slots are never compacted or handed out again: deleting a path empties its
// slot for good (unless Path_Assign later fills it with a nameless copy),
// and Path_Add and Path_Duplicate always take the next index at the end. An
// index is valid when it is below the count and its slot holds a path.
//
// Lifetime: paths belong to the table from their creation until Path_Delete
// or Path_FreeAll; a pointer from Path_Data stays valid until then. Main
// thread only.
#pragma once
#include <cstdint>

#include "path/Path_Class.h"

// A new path (Path_Class.h's defaults) at the end, named "__newpath<index>";
// returns its index. The slots grow to capacity x 3 / 2, or count + 10 when
// that is not enough.
int32_t Path_Add();
// A copy of the path in a new slot at the end (the slots grown to exactly
// the count), named as Path_Add names; -1 for an index that is not valid.
int32_t Path_Duplicate(int32_t index);
// The source's kind, closed flag, precision and points copied over the
// target; an empty target slot gets a new, nameless path. False for a
// source that is not valid or a target outside the slots; a path assigned
// to itself raises "ERROR: Can not assign a path to itself!".
bool Path_Assign(int32_t target, int32_t source);
// Deletes the path and its name, leaving the slot empty; false for an index
// that is not valid.
bool Path_Delete(int32_t index);
bool Path_Exists(int32_t index);
CPath* Path_Data(int32_t index);
// The name; "" for a nameless path, "<undefined>" for an index that is not
// valid.
const char* Path_Name(int32_t index);
// The first path in index order named exactly `name` (nameless slots
// skipped), or -1.
int32_t Path_Find(const char* name);
// The number of slots that hold a path.
int32_t Path_Count();
// The number of slots, empty ones included, and the slots allocated.
int32_t Path_Length();
int32_t Path_Capacity();
// Deletes every path and name and releases the table.
void Path_FreeAll();
// Pre-initialisation: the table empty.
void Path_TableReset();

// The "PATH" chunk: {u32 count, count u32 offsets of path records (0: an
// empty slot)}; record {name offset, kind, closed (non-zero: closed),
// precision, point count (signed), count x {x, y, speed} floats}. Kind and
// precision are kept as stored. The table becomes the chunk's slots. An
// offset or text outside the file, or a point count that is negative or
// runs past the file, refuses it with the loader's refusal line.
bool PATH_Load(uint8_t* data, uint32_t size, uint8_t* base);
// The table's slots as a chunk gives them (the loader): names may be null.
struct PathLoaded {
    CPath* path;       // owned by the table from here on; null: empty slot
    const char* name;  // copied; null: none
};
void Path_SetLoaded(const PathLoaded* slots, uint32_t count);
// Registers the chunk reader and the table's lookups by name (the run
// layer at start-up).
void Path_RegisterLoader();
