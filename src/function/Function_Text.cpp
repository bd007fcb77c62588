// Character stepping over script texts (see Function_Text.h).
#include "function/Function_Text.h"

#include <cstring>

#include "host/UTF8.h"

// Steps over, encodes, counts and checks UTF-8 text held as byte ranges. Text_Next decodes one
// character and moves the caller's pointer, and Text_Skip repeats it to turn a character count
// into a byte offset. Text_Count classifies bytes without decoding, so it accepts malformed text
// too, while the two well-formedness checks stop at the first bad sequence. These routines keep no
// state between calls.
uint32_t Text_Next(const char** at, const char* end) { return utf8_next_char_in(at, end); }

int Text_Encode(uint32_t cp, char* out)
{
    auto* o = reinterpret_cast<unsigned char*>(out);
    if (cp < 0x80) {
        o[0] = uint8_t(cp);
        return 1;
    }
    // Two bytes carry 5 + 6 bits: 0xE9 becomes C3 A9, with 3 in the lead byte and 0x29 in the
    // continuation byte.
    if (cp < 0x800) {
        o[0] = uint8_t(0xC0 | ((cp >> 6) & 0x1F));
        o[1] = uint8_t(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        o[0] = uint8_t(0xE0 | ((cp >> 12) & 0x0F));
        o[1] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
        o[2] = uint8_t(0x80 | (cp & 0x3F));
        return 3;
    }
    o[0] = uint8_t(0xF0 | ((cp >> 18) & 0x07));
    o[1] = uint8_t(0x80 | ((cp >> 12) & 0x3F));
    o[2] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
    o[3] = uint8_t(0x80 | (cp & 0x3F));
    return 4;
}

size_t Text_Count(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    size_t continuation = 0;
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    while (n >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        // Bytes 10xxxxxx: bit 7 set and bit 6 clear.
        const uint64_t marks = (w >> 7) & (~w >> 6) & kOnes;
        // Each continuation byte left a 1 in its own byte of marks. The multiplication adds all
        // eight into the top byte, and a sum of at most 8 cannot overflow it.
        continuation += size_t((marks * kOnes) >> 56);
        p += 8;
        n -= 8;
    }
    for (; n > 0; --n, ++p) continuation += (*p & 0xC0) == 0x80;
    return text.size() - continuation;
}

size_t Text_Skip(std::string_view text, int64_t n)
{
    const char* p = text.data();
    const char* end = p + text.size();
    // A zero or negative n skips nothing. For "aéb", n = 2 gives offset 3, as é takes two bytes.
    for (; n > 0 && p < end; --n) Text_Next(&p, end);
    return size_t(p - text.data());
}

bool Text_IsWellFormed(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        if (end - p >= 32) {
            uint64_t w[4];
            std::memcpy(w, p, 32);
            if (!((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull)) {
                p += 32;
                continue;
            }
        }
        // When the 32-byte test fails, 8-byte steps still pass quickly over shorter ASCII
        // stretches between other characters.
        if (end - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            if (!(w & 0x8080808080808080ull)) {
                p += 8;
                continue;
            }
        }
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        int extra;
        if ((b & 0xE0) == 0xC0) extra = 1;
        else if ((b & 0xF0) == 0xE0) extra = 2;
        else if ((b & 0xF8) == 0xF0) extra = 3;
        else return false;
        // The lead byte and its extra bytes must all fit, so a C3 as the last byte fails here
        // before p[1] is read.
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        p += extra + 1;
    }
    return true;
}

bool Text_CountWellFormed(std::string_view text, size_t* count)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    size_t n = 0;
    // Runs of ASCII, 32 bytes a step.
    while (end - p >= 32) {
        uint64_t w[4];
        std::memcpy(w, p, 32);
        if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) break;
        p += 32;
        n += 32;
    }
    // The wide steps are tried again after each character, so ASCII following a multibyte
    // character is still taken in blocks.
    while (p < end) {
        if (end - p >= 32) {
            uint64_t w[4];
            std::memcpy(w, p, 32);
            if (!((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull)) {
                p += 32;
                n += 32;
                continue;
            }
        }
        if (end - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            if (!(w & 0x8080808080808080ull)) {
                p += 8;
                n += 8;
                continue;
            }
        }
        const unsigned char b = *p;
        int extra;
        // A stray continuation byte such as 0x80 matches none of these lead patterns and is
        // rejected.
        if (b < 0x80) extra = 0;
        else if ((b & 0xE0) == 0xC0) extra = 1;
        else if ((b & 0xF0) == 0xE0) extra = 2;
        else if ((b & 0xF8) == 0xF0) extra = 3;
        else return false;
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        p += extra + 1;
        // One is added per character whatever its length, which for accepted text equals
        // Text_Count's result.
        ++n;
    }
    *count = n;
    return true;
}

bool Text_IsTrimSpace(uint32_t c)
{
    // The argument is a decoded code point, not a byte: 0x85 or 0xA0 inside a multibyte character
    // must not be tested alone.
    if (c >= 0x09 && c <= 0x0D) return true;
    if (c >= 0x2000 && c <= 0x200D) return true;
    switch (c) {
    case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x180E: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x2060: case 0x3000: case 0xFEFF:
        return true;
    default:
        return false;
    }
}
