// The debug companion file: the game file's path with the extension
// ".vxdebug", read whole at load when it lies beside the game. Its chunks
// serve the bytecode debugger:
//   "DBGI": u32 n, n u32 (code index -> debug record index), u32 m, m u32
//           record offsets; a record is u32 name offset, u32 source text
//           offset (0: none), u32 pair count k, then k pairs of s32 code
//           offset and s32 code-point position in the source text;
//   "SCPT": one u32 per code entry, each the offset of a record whose first
//           word is a string offset;
//   "INST": u32 count, count u32 offsets, each of a u32 that is the offset
//           of a text (the creation codes of instances placed in rooms, in
//           the order the game description lists them; 0: none).
// Offsets count from the file's first byte. The file comes from outside:
// every table and offset is checked against the file's size, and a file
// that does not hold together is not kept.
//
// Lifetime: the buffer and every pointer into it live from the load until
// DebugCompanion_Free (the game data release), which resets them all.
#pragma once
#include <cstdint>

struct DebugCompanion {
    uint8_t* buffer = nullptr;  // tracked allocation, the whole file
    uint32_t size = 0;
    const uint8_t* dbgiMap = nullptr;  // dbgiCount u32
    uint32_t dbgiCount = 0;
    const uint8_t* dbgiOffsets = nullptr;  // dbgiRecords u32
    uint32_t dbgiRecords = 0;
    const uint8_t* scpt = nullptr;  // scptCount u32
    uint32_t scptCount = 0;
    const uint8_t* inst = nullptr;  // instCount u32 offsets of string offsets
    int32_t instCount = 0;
};

// The companion of the running game (all none when there is none).
const DebugCompanion& DebugCompanion_Get();
// Reads the companion of the game file at gamePath when it exists; false
// when there is none or it is refused (nothing is kept then).
bool DebugCompanion_Load(const char* gamePath);
// Keeps buffer, a tracked allocation of size bytes, as the companion of the
// running game when it holds together (the load reads the file into one);
// refused, it is freed and nothing is kept. The buffer is the companion's
// from the call on, whatever the answer.
bool DebugCompanion_Adopt(uint8_t* buffer, uint32_t size);
// Changes whenever the companion is kept or freed: what the debugger builds
// from one (copied pairs, line tables) is built again for the next, which a
// new allocation may place at the old one's address.
uint32_t DebugCompanion_Serial();
// Checks bytes as a companion file and fills out with pointers into them
// (out->buffer is left alone); false, with out cleared, when refused.
bool DebugCompanion_Parse(const uint8_t* bytes, uint32_t size, DebugCompanion* out);
// Frees the buffer and resets every pointer and count. Idempotent.
void DebugCompanion_Free();
// The path of the companion of a game file: its extension (from the last
// '.' of the file name) replaced by ".vxdebug".
const char* DebugCompanion_PathFor(const char* gamePath, char* out, uint32_t outSize);

// Lookups (null when missing or out of range).
// The name text of the SCPT record of a code entry.
const char* DebugCompanion_ScriptName(uint32_t codeIndex);
// The creation-code text of instance entry i.
const char* DebugCompanion_InstanceText(int32_t i);
// The debug record of a code entry: its source text and its pairs (k
// pairs of two s32, unaligned: read them by copying). False when the entry
// has no record, or the record has no source or does not fit the file.
bool DebugCompanion_DebugPairs(uint32_t codeIndex, const char** source, const uint8_t** pairs, int32_t* count);
