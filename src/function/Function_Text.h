// Stepping through script texts by characters, for the string builtins and
// the builtins that hash or measure text. A text is a byte range; no
// routine here reads at or past its end, whatever the bytes are: a
// character cut short by the end takes only the bytes that are there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// The code point at *at (decoded by its lead byte); *at moves past it.
uint32_t Text_Next(const char** at, const char* end);
// Byte length of the character at `at` within the range.
inline size_t Text_CharBytes(const char* at, const char* end)
{
    const char* p = at;
    Text_Next(&p, end);
    return size_t(p - at);
}
// Writes the code point's UTF-8 form (1 to 4 bytes) to out; returns the
// number of bytes.
int Text_Encode(uint32_t codePoint, char* out);
// The number of characters: the bytes that are not continuation bytes
// (eight bytes a step).
size_t Text_Count(std::string_view text);
// The byte offset after skipping n characters from the start (the end of
// the text when it has fewer).
size_t Text_Skip(std::string_view text, int64_t n);
// True when the text is well-formed UTF-8, where every character's lead
// byte gives its exact length: then a byte that is not a continuation
// byte starts a character wherever it lies, and byte searches may stand in
// for walks over characters.
bool Text_IsWellFormed(std::string_view text);
// Text_Count of a well-formed text in one pass; false (count unset) when
// the text is not well-formed.
bool Text_CountWellFormed(std::string_view text, size_t* count);
// The white space of the trims (31 code points, zero-width ones included).
bool Text_IsTrimSpace(uint32_t codePoint);
