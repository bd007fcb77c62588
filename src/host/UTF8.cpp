// UTF-8 routines (see UTF8.h).
#include "host/UTF8.h"

#include <clocale>
#include <cstring>
#include <cwctype>
#include <locale.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Left out of AddressSanitizer: the aligned block that holds the terminator
// is read whole, and its bytes after the terminator may lie outside the
// text's allocation. An aligned read never crosses a page, so the read
// itself is safe; only the instrumentation would object.
//
// x86-64 counts 64 bytes a step with SSE2 (every such processor has it):
// continuation bytes are those below -64 as signed bytes. Elsewhere the
// same walk goes 8 bytes a step in a plain word.
__attribute__((no_sanitize("address"))) int32_t utf8_strlen(const char* text)
{
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    uint64_t bytes = 0, continuation = 0;
#if defined(__SSE2__)
    // Groups of 64 aligned bytes never cross a page.
    constexpr uintptr_t kBlock = 64;
#else
    constexpr uintptr_t kBlock = 8;
#endif
    for (; (reinterpret_cast<uintptr_t>(p) & (kBlock - 1)) != 0; ++p, ++bytes) {
        if (*p == 0) return int32_t(bytes - continuation);
        continuation += (*p & 0xC0) == 0x80;
    }
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i limit = _mm_set1_epi8(-64);
    // 64 aligned bytes a step while none of them is 0, counted into byte
    // counters (at most 4 a step) that are summed before they can wrap.
    for (bool end = false; !end;) {
        __m128i counts = zero;
        int steps = 0;
        for (; steps < 63; ++steps) {
            const auto* q = reinterpret_cast<const __m128i*>(p);
            const __m128i a = _mm_load_si128(q), b = _mm_load_si128(q + 1);
            const __m128i c = _mm_load_si128(q + 2), d = _mm_load_si128(q + 3);
            const __m128i zeros = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, zero), _mm_cmpeq_epi8(b, zero)),
                                               _mm_or_si128(_mm_cmpeq_epi8(c, zero), _mm_cmpeq_epi8(d, zero)));
            if (_mm_movemask_epi8(zeros) != 0) {
                end = true;
                break;
            }
            const __m128i ab = _mm_add_epi8(_mm_cmplt_epi8(a, limit), _mm_cmplt_epi8(b, limit));
            const __m128i cd = _mm_add_epi8(_mm_cmplt_epi8(c, limit), _mm_cmplt_epi8(d, limit));
            counts = _mm_sub_epi8(counts, _mm_add_epi8(ab, cd));
            p += 64;
        }
        const __m128i sums = _mm_sad_epu8(counts, zero);
        continuation += uint64_t(_mm_cvtsi128_si64(sums)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
        bytes += uint64_t(steps) * 64;
    }
    // The 64 bytes that hold the terminator: a block at a time.
    for (;;) {
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)) != 0) break;
        continuation += uint64_t(__builtin_popcount(uint32_t(_mm_movemask_epi8(_mm_cmplt_epi8(v, limit)))));
        p += 16;
        bytes += 16;
    }
#else
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    for (;;) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if (((w - kOnes) & ~w & kHighs) != 0) break;
        continuation += (((~w >> 6) & (w >> 7) & kOnes) * kOnes) >> 56;
        p += 8;
        bytes += 8;
    }
#endif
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
