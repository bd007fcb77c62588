// Reading a text as a bool, a real or a 64-bit integer, with the runtime's
// messages. Each clears *failed first and sets it when the text cannot be
// read; only with `report` set does a failure raise its error
// ("unable to convert string \"%s\" to bool|float|int64").
#pragma once
#include <cstdint>

// A number (RValue_ParseNumber's rules) above 0.5, else "true" or "false"
// in any case.
bool RValue_ParseBool(const char* text, bool report, bool* failed);
// RValue_ParseNumber's number: 0 when nothing was read.
double RValue_ParseReal(const char* text, bool report, bool* failed);
// "0b" (lower case) and base 2, else base 10, by strtoll's rules: leading
// blanks and a sign, reading stops at the first other character, a value
// past the range gives the limit of its sign.
int64_t RValue_ParseInt64(const char* text, bool report, bool* failed);
