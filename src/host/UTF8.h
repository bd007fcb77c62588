// The UTF-8 routines every piece of engine text is stepped through with.
// They decode by the lead byte alone, so any bytes decode to some value:
//
//   lead < 0x80           1 byte
//   (lead & 0xF8) == 0xF0 4 bytes, lead & 0x07 then three continuations
//   lead & 0x20           3 bytes, lead & 0x0F then two (also 0xA0..0xBF
//                         and 0xF8..0xFF)
//   otherwise             2 bytes, lead & 0x1F then one (also 0x80..0x9F)
//
// Each byte after the lead gives its low six bits whatever its top bits are.
// A character cut short by the end of its text never carries a cursor past
// that end: over NUL-terminated texts the NUL ends the character (the
// cursor stops on it, and the next step decodes the terminator), over byte
// ranges the range's end does. No routine allocates or keeps state; all may
// run on any thread.
#pragma once
#include <cstddef>
#include <cstdint>

// The number of bytes the character led by `lead` occupies.
inline int utf8_lead_length(uint8_t lead)
{
    if (lead < 0x80) return 1;
    if ((lead & 0xF8) == 0xF0) return 4;
    return (lead & 0x20) ? 3 : 2;
}

// The code point at *cursor; the cursor moves on by the lead-byte length,
// stopping early on a NUL inside the character. Inline: text layout and the
// string builtins step through every character with it.
inline uint32_t utf8_next_char(const char** cursor)
{
    const auto* p = reinterpret_cast<const uint8_t*>(*cursor);
    const uint8_t lead = p[0];
    if (lead < 0x80) {
        *cursor += lead != 0;  // the terminator: the cursor stays on it
        return lead;
    }
    int length;
    uint32_t c;
    if ((lead & 0xF8) == 0xF0) length = 4, c = lead & 0x07u;
    else if (lead & 0x20) length = 3, c = lead & 0x0Fu;
    else length = 2, c = lead & 0x1Fu;
    int i = 1;
    // A character cut by the terminator ends there.
    for (; i < length && p[i] != 0; ++i) c = (c << 6) | (p[i] & 0x3Fu);
    *cursor += i;
    return c;
}
// The same over the byte range up to `end`: a character cut by the end takes
// only the bytes before it. Nothing is read at or past `end`; at the end the
// result is 0 and the cursor stays.
uint32_t utf8_next_char_in(const char** cursor, const char* end);
// The code point at the position; nothing moves.
uint32_t utf8_peek_char(const char* at);
// Writes 1 to 4 bytes and moves the cursor past them (no terminator; the
// caller gives room for 4). Bits above bit 20 are dropped.
void utf8_put_char(char** cursor, uint32_t codePoint);
// The number of bytes utf8_put_char writes for the code point.
int utf8_char_size(uint32_t codePoint);
// Characters before the terminator: the bytes that are not continuation
// bytes (10xxxxxx). Reads aligned 8-byte words, which may touch bytes after
// the terminator inside its own word and never beyond it.
int32_t utf8_strlen(const char* text);
// 0 when the texts hold the same code points ignoring case (the low 16 bits
// of each mapped to lower case through the C.UTF-8 locale object; the
// process locale is never touched). Otherwise the two code points as decoded
// at the first difference, subtracted.
int32_t utf8_stricmp(const char* a, const char* b);
// Compares at most n code points (n of 1 or less compares the first only):
// 0 when they agree, else a's code point minus b's at the first difference.
int32_t utf8_strncmp(const char* a, const char* b, int32_t n);
// The last character of the text equal to c1 or c2 (their low 8 bits as
// signed bytes, so only 0..127 can be found; 0 finds the terminator), or
// null.
const char* utf8_strrchr2(const char* text, uint32_t c1, uint32_t c2);
// Membership in the 31 code points of the trims' white space.
bool utf8_is_space_code(uint32_t codePoint);
// The code point at the position is trim white space (the terminator is not).
bool utf8_is_whitespace(const char* at);
