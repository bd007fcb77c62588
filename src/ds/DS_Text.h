// The one-line text form of the data structures: each container written as
// a little-endian byte stream (a kind and generation tag, then its body of
// value records) rendered as upper-case hexadecimal. Writers write the third
// generation; readers accept all three, the legacy records the *_read
// builtins ask for, and, for maps, the older plain-text form.
//
// Texts come from files and peers: counts, lengths and the queue's indices
// are cut to what the remaining bytes can hold (a record takes at least 4
// bytes), negative counts read as 0, kinds the format does not know read as
// undefined, and arrays nest at most kDsReadNestingLimit deep (deeper, the
// rest of the text reads as cut off). A read ends like a truncated text and
// never allocates beyond the size of its input.
#pragma once
#include <cstdint>

#include "script/RValue.h"

class CStream;

enum DsRecordGeneration : int32_t {
    DS_RECORD_LEGACY = 0,
    DS_RECORD_FIRST = 1,
    DS_RECORD_SECOND = 2,
    DS_RECORD_THIRD = 3,
};

// Appends one third-generation record.
void DsText_WriteValue(CStream* stream, const RValue* value);
// Reads one record into out (released first).
void DsText_ReadValue(CStream* stream, int32_t generation, RValue* out);
// A count read from the stream, cut to what the remaining bytes can hold at
// `minBytes` per item; negative counts give 0.
int32_t DsText_ReadCount(CStream* stream, int64_t minBytes);
// The tag of a text (decoded into stream): true and the generation when it
// is one of base + 1 .. base + 3.
bool DsText_Open(CStream* stream, const char* text, int32_t base, bool legacy, int32_t* generation);
// The stream's bytes as a new tracked hex text ("" for none).
char* DsText_Finish(CStream* stream);
// Decodes a run of hex digit pairs up to ':' , ',' or the end into a new
// tracked text; *cursor moves past the run.
char* DsMap_DecodeHexText(const char** cursor, int32_t* length);
