// The bytecode of the game file's code chunk ("CODE"): its records are read
// in the header pass, so that the code entries the object, room and
// timeline readers make afterwards find their bytecode (and the code-index
// check accepts an index that has bytecode and no compiled function); the
// bytecode is verified after the dispatch pass, once the string, variable
// and function references are bound.
//
// A record (code format 15): {u32 name, u32 bytecode length, u16 local
// count, u16 argument field (the count in the low 13 bits, three flags
// above), s32 position of the bytecode relative to this word's own
// position, u32 entry offset}. A record with an entry offset of 0 and a
// length owns its bytes; one with a non-zero entry offset is a further
// entry point into the bytes of the record before it, which it shares (the
// same position and length) and which are not walked again. Older formats:
// {u32 name, u32 length} with the bytecode after them, whose opcodes are
// rewritten to this interpreter's numbering once, in place.
//
// The buffers point into the image; the code table (script/Code_Table.h)
// owns the records.
#pragma once
#include <cstdint>

struct ImageView;
class VMVerifyTables;

// The header pass's reader: checks the records and makes a bytecode record
// for each one with a length. False, with a refusal printed, for a
// malformed record, and for a record with bytecode when the header (which
// gives the code format) has not been read.
bool CODE_Load(const ImageView& image, uint8_t* data, uint32_t size, bool haveHeader);
// After the dispatch pass: maps the variable operands to the final ids
// (Code_HeaderVariableIds), then verifies every bytecode record; a refused
// one is reported once (name, offset, reason) and runs nothing. Returns the
// number refused.
int32_t Code_VerifyBytecode();
// The verifier's view of the loaded game: its strings, variables and
// functions (the debugger's expressions are checked against it too).
const VMVerifyTables& Code_LoadedVerifyTables();
