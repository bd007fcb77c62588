// The language store: the "LANG" chunk's table of languages, each with a
// name, a region and one text per entry name. Read once per game file and
// kept for the run; nothing else in the runner reads it yet.
//
// Every text points into the game file's image (valid until GameFile_Free).
#pragma once
#include <cstdint>
#include <vector>

struct Language {
    const char* name = nullptr;
    const char* region = nullptr;
    std::vector<const char*> texts;  // one per entry, in entry order
};

// "LANG": {u32 unused, u32 language count L, u32 entry count E, E entry
// names, then L times {name, region, E texts}}, texts as string offsets.
// With L or E 0 or less the store is empty and the current language -1.
// False, with a refusal, for a chunk that does not fit the image.
bool LANG_Load(uint8_t* data, uint32_t size, uint8_t* base);
void Language_Free();

int32_t Language_Count();
int32_t Language_EntryCount();
// Null outside the table.
const char* Language_EntryName(int32_t entry);
const Language* Language_Get(int32_t language);
// 0 when the store holds a language, else -1.
int32_t Language_Current();
