// Reading sequences from the game file: the "SEQN" chunk (one record per
// sequence into the sequence table) and the sequence block a sprite record
// may carry. Nothing read is trusted: every count is checked against the
// bytes left before it is used, every text must end inside the file, track
// nesting is bounded; a fault refuses the file with the loader's refusal
// line (GameFile_Check.h).
#pragma once
#include <cstdint>

struct ChunkCheck;
class CSequence;

// The SEQN chunk reader (registered by TimeLine_RegisterLoader).
bool SEQN_Load(uint8_t* data, uint32_t size, uint8_t* base);
// The ACRV chunk reader (the game's curve assets, curve i in slot i of an
// emptied curve table); refuses a file whose SEQN chunk comes first.
bool ACRV_Load(uint8_t* data, uint32_t size, uint8_t* base);
// An empty sequence table (the chunk's start); the sprites' own sequences
// stay.
void Sequence_LoadInit();
// One sequence record at `record`, read up to `end` (the end of the chunk
// or of the file), into a new sequence (not entered in the table). Null,
// with the refusal printed, when the record is malformed.
CSequence* Sequence_ReadRecord(const ChunkCheck& check, const uint8_t* record, const uint8_t* end);
