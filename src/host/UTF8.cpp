// UTF-8 routines (see UTF8.h).
#include "host/UTF8.h"

#include <clocale>
#include <cstring>
#include <cwctype>
#include <locale.h>

namespace {

inline uint32_t LeadBits(uint8_t lead, int length)
{
    switch (length) {
    case 1: return lead;
    case 4: return lead & 0x07u;
    case 3: return lead & 0x0Fu;
    default: return lead & 0x1Fu;
    }
}

// The case mapping of utf8_stricmp: a locale object of its own, so no
// caller's setlocale (and no other thread) changes what it compares.
locale_t CaseLocale()
{
    static const locale_t locale = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        if (!made) made = newlocale(LC_CTYPE_MASK, "", locale_t(0));
        if (!made) made = newlocale(LC_CTYPE_MASK, "C", locale_t(0));
        return made;
    }();
    return locale;
}

inline uint32_t LowerCase(uint32_t c)
{
    const wint_t low = wint_t(c & 0xFFFF);
    const locale_t locale = CaseLocale();
    return locale ? uint32_t(towlower_l(low, locale)) : uint32_t(towlower(low));
}

}  // namespace

uint32_t utf8_next_char(const char** cursor)
{
    const auto* p = reinterpret_cast<const uint8_t*>(*cursor);
    const uint8_t lead = *p;
    if (lead == 0) return 0;  // the terminator: the cursor stays on it
    ++p;
    const int length = utf8_lead_length(lead);
    uint32_t c = LeadBits(lead, length);
    // A character cut by the terminator ends there.
    for (int i = 1; i < length && *p != 0; ++i) c = (c << 6) | (*p++ & 0x3Fu);
    *cursor = reinterpret_cast<const char*>(p);
    return c;
}

uint32_t utf8_next_char_in(const char** cursor, const char* end)
{
    const auto* p = reinterpret_cast<const uint8_t*>(*cursor);
    const auto* stop = reinterpret_cast<const uint8_t*>(end);
    if (p >= stop) return 0;
    const uint8_t lead = *p++;
    const int length = utf8_lead_length(lead);
    uint32_t c = LeadBits(lead, length);
    for (int i = 1; i < length && p < stop; ++i) c = (c << 6) | (*p++ & 0x3Fu);
    *cursor = reinterpret_cast<const char*>(p);
    return c;
}

uint32_t utf8_peek_char(const char* at) { return utf8_next_char(&at); }

int utf8_char_size(uint32_t cp)
{
    if (cp < 0x80) return 1;
    if (cp < 0x800) return 2;
    if (cp < 0x10000) return 3;
    return 4;
}

void utf8_put_char(char** cursor, uint32_t cp)
{
    auto* o = reinterpret_cast<uint8_t*>(*cursor);
    if (cp < 0x80) {
        *o++ = uint8_t(cp);
    } else if (cp < 0x800) {
        *o++ = uint8_t(0xC0 | ((cp >> 6) & 0x1F));
        *o++ = uint8_t(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *o++ = uint8_t(0xE0 | ((cp >> 12) & 0x0F));
        *o++ = uint8_t(0x80 | ((cp >> 6) & 0x3F));
        *o++ = uint8_t(0x80 | (cp & 0x3F));
    } else {
        *o++ = uint8_t(0xF0 | ((cp >> 18) & 0x07));
        *o++ = uint8_t(0x80 | ((cp >> 12) & 0x3F));
        *o++ = uint8_t(0x80 | ((cp >> 6) & 0x3F));
        *o++ = uint8_t(0x80 | (cp & 0x3F));
    }
    *cursor = reinterpret_cast<char*>(o);
}

// Left out of AddressSanitizer: the aligned word that holds the terminator
// is read whole, and its bytes after the terminator may lie outside the
// text's allocation. An aligned 8-byte read never crosses a page, so the
// read itself is safe; only the instrumentation would object.
__attribute__((no_sanitize("address"))) int32_t utf8_strlen(const char* text)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    uint64_t bytes = 0, continuation = 0;
    for (; (reinterpret_cast<uintptr_t>(p) & 7) != 0; ++p, ++bytes) {
        if (*p == 0) return int32_t(bytes - continuation);
        continuation += (*p & 0xC0) == 0x80;
    }
    for (;;) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if (((w - kOnes) & ~w & kHighs) != 0) break;
        continuation += (((~w >> 6) & (w >> 7) & kOnes) * kOnes) >> 56;
        p += 8;
        bytes += 8;
    }
    for (; *p != 0; ++p, ++bytes) continuation += (*p & 0xC0) == 0x80;
    return int32_t(bytes - continuation);
}

int32_t utf8_stricmp(const char* a, const char* b)
{
    for (;;) {
        const uint32_t c1 = utf8_next_char(&a);
        const uint32_t c2 = utf8_next_char(&b);
        if (c1 == 0 || LowerCase(c1) != LowerCase(c2)) return int32_t(c1 - c2);
    }
}

int32_t utf8_strncmp(const char* a, const char* b, int32_t n)
{
    for (;;) {
        const uint32_t c1 = utf8_next_char(&a);
        const uint32_t c2 = utf8_next_char(&b);
        --n;
        if (c1 != c2 || n <= 0 || c1 == 0) return int32_t(c1 - c2);
    }
}

const char* utf8_strrchr2(const char* text, uint32_t c1, uint32_t c2)
{
    const int32_t want1 = int8_t(c1 & 0xFF), want2 = int8_t(c2 & 0xFF);
    const char* at = text + std::strlen(text);
    for (;;) {
        const int32_t c = int32_t(utf8_peek_char(at));
        if (c == want1 || c == want2) return at;
        if (at == text) return nullptr;
        --at;
        while (at > text && (uint8_t(*at) & 0xC0) == 0x80) --at;
    }
}

bool utf8_is_space_code(uint32_t c)
{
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

bool utf8_is_whitespace(const char* at) { return utf8_is_space_code(utf8_peek_char(at)); }
