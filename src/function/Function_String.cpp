// The string builtins: conversion and formatting, measuring, searching,
// editing, case mapping, trimming, splitting, joining and visiting texts.
//
// Texts are UTF-8; positions are 1-based characters (bytes only where a
// builtin's name says byte). Every walk over characters stops at the
// text's end, so a character cut short there never carries a read past it.
// Searches try matches at character starts only; where a text is
// well-formed UTF-8 every byte that is not a continuation byte starts a
// character, and the searches use byte searches instead of stepping.
#include "function/Function_String.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <langinfo.h>
#include <locale.h>
#include <string>
#include <string_view>
#include <vector>

#include "function/Function_Support.h"
#include "function/Function_Text.h"
#include "host/Error.h"
#include "host/Timing.h"
#include "script/Object_Calls.h"
#include "script/RValue_Operators.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Var.h"

namespace {

// The text of argument n: a string's own bytes, else the getter's text.
std::string_view TextArg(RValue* args, int n)
{
    // The result is a view and nothing is copied, so the value or the getter's text has to stay
    // alive while a caller uses it. A string's length comes from the value and may span zero
    // bytes; the getter's text is measured up to its terminating zero.
    const RValue* v = &args[n];
    if (v->Kind() == VALUE_STRING) {
        const char* text = RValue_StringText(v);
        return text ? std::string_view(text, RValue_StringLength(v)) : std::string_view();
    }
    return std::string_view(VXGS(args, n));
}

void SetText(RValue& result, std::string_view text) { Function_SetText(result, text.data(), text.size()); }

void SetReal(RValue& result, double d) { result.AssignReal(d); }

bool StartsAt(std::string_view text, size_t at, std::string_view part)
{
    // Needs at <= text.size(), otherwise the unsigned subtraction wraps. Comparing the bytes left,
    // instead of adding at and the part's size, avoids an overflow. An empty part matches at every
    // such position.
    return text.size() - at >= part.size() && std::memcmp(text.data() + at, part.data(), part.size()) == 0;
}

// Byte offsets of every character start, and the end.
std::vector<uint32_t> CharStarts(std::string_view text)
{
    std::vector<uint32_t> starts;
    // One character per byte is the most there can be, plus the entry for the end, so the vector
    // never grows while it is filled.
    starts.reserve(text.size() + 1);
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        starts.push_back(uint32_t(p - text.data()));
        Text_Next(&p, end);
    }
    // The extra entry makes character i span starts[i] to starts[i + 1], for the last one too. The
    // bytes 61 C3 A9 give 0, 1, 3, and an empty text gives a single 0, so the character count is
    // the size minus one.
    starts.push_back(uint32_t(text.size()));
    return starts;
}

// Finds the occurrences of a part at character starts, scanning forward.
// A character-start match is also a byte match, and in a stretch of
// well-formed text every byte that is not a continuation byte starts a
// character; so a byte search finds the next candidate, and the stretch
// before it is checked once. From the first stretch that is not
// well-formed on, the search steps character by character.
class CharStartSearch {
public:
    // Only views are kept, so both texts must outlive the search. The byte search is allowed only
    // for a part whose first byte is not a continuation byte; any other part could be found inside
    // a character.
    CharStartSearch(std::string_view text, std::string_view part)
        : m_text(text), m_part(part), m_fast(!part.empty() && (uint8_t(part[0]) & 0xC0) != 0x80)
    {
    }
    // The first occurrence at or after `from`, a position the scan has
    // reached (a character start, or the end of an earlier match); npos
    // when none.
    size_t Find(size_t from)
    {
        // An empty part is found at `from` itself, the text's end included. A caller that moves on
        // by the part's size would then never advance, so callers deal with an empty part before
        // they search.
        if (m_part.empty()) return from <= m_text.size() ? from : std::string_view::npos;
        if (m_fast) {
            // A miss of the byte search is final, because a match at a character start would have
            // been a byte match as well.
            const size_t found = ByteFind(from);
            if (found == std::string_view::npos) return found;
            // The whole text is checked once, at the first candidate; only a
            // text that is not well-formed has its stretches checked one by
            // one.
            if (m_wholeText == Unknown) m_wholeText = Text_IsWellFormed(m_text) ? WellFormed : Malformed;
            // A part that ends within a character can leave `from` on a continuation byte:
            // searching C3 in C3 A9 C3 A9 matches at 0 and goes on from 1. The next candidate, 2,
            // then does not pass by this shortcut, and the stretch before it is examined below.
            if (m_wholeText == WellFormed && (from == 0 || (uint8_t(m_text[from]) & 0xC0) != 0x80 || from == found))
                return found;
            if (Text_IsWellFormed(m_text.substr(from, found - from))) return found;
            // Stays off for the rest of this search, so later calls step from their start without
            // repeating the byte search and the check.
            m_fast = false;
        }
        return StepFind(from);
    }

private:
    size_t ByteFind(size_t from) const
    {
        if (m_part.size() == 1) {
            // Without this test the length handed to memchr would wrap for a start beyond the end.
            // The find used for longer parts copes with such a start by itself.
            if (from >= m_text.size()) return std::string_view::npos;
            const void* hit = std::memchr(m_text.data() + from, m_part[0], m_text.size() - from);
            return hit ? size_t(static_cast<const char*>(hit) - m_text.data()) : std::string_view::npos;
        }
        return m_text.find(m_part, from);
    }
    size_t StepFind(size_t from) const
    {
        const char* end = m_text.data() + m_text.size();
        const char* p = m_text.data() + from;
        // Stops as soon as fewer bytes are left than the part needs, which also keeps the memcmp
        // inside the text. Reading m_part[0] needs a part that is not empty, which Find has made
        // sure of.
        while (p < end && size_t(end - p) >= m_part.size()) {
            if (*p == m_part[0] && std::memcmp(p, m_part.data(), m_part.size()) == 0) return size_t(p - m_text.data());
            Text_Next(&p, end);
        }
        return std::string_view::npos;
    }

    // The check of the whole text is put off until a first candidate turns up, so a search without
    // a hit does not pay for it. Its answer is then kept for all later calls.
    enum Check { Unknown, WellFormed, Malformed };
    std::string_view m_text;
    std::string_view m_part;
    bool m_fast;
    Check m_wholeText = Unknown;
};

// The 1-based character position of the first occurrence of part at a
// character start at or after character `skip`; 0 when none.
double FirstPosition(std::string_view text, std::string_view part, int64_t skip)
{
    // No byte match means no match at all.
    const size_t found = part.empty() ? 0 : text.find(part);
    if (found == std::string_view::npos) return 0;
    size_t before;
    // The quick way: if the bytes before the match are well-formed, the match is at a character
    // start and those characters need only be counted. In "héllo" the part "l" is found at byte 3
    // with 2 characters before it, so the answer is 3. Malformed bytes before it, or a skip, lead
    // to stepping.
    if (skip == 0 && !part.empty() && (uint8_t(part[0]) & 0xC0) != 0x80 &&
        Text_CountWellFormed(text.substr(0, found), &before))
        return double(before + 1);
    // Stepping: count characters on the way.
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* p = begin;
    int64_t k = 0;
    // When the text has fewer than `skip` characters, k stops at the number it has and p at the
    // end.
    for (; k < skip && p < end; ++k) Text_Next(&p, end);
    // An empty part matches in the first round and answers k + 1: in "abc" that is 1 for skip 0
    // and 4 for skip 10. Other parts end the loop once they no longer fit in what is left.
    while (size_t(end - p) >= part.size()) {
        if (std::memcmp(p, part.data(), part.size()) == 0) return double(k + 1);
        if (p >= end) break;
        Text_Next(&p, end);
        ++k;
    }
    return 0;
}

// --- Placeholders.

std::vector<std::string>& PlaceholderTexts(size_t count)
{
    // Entry i is the text "{i}". The table is kept between calls and only grows, so it can hold
    // more entries than asked for and callers must go by their own count. Growing can move the
    // strings, so no pointer to one should be kept over another call.
    static std::vector<std::string> texts;
    while (texts.size() < count) texts.push_back("{" + std::to_string(texts.size()) + "}");
    return texts;
}

}  // namespace

// Copies the format to out and puts values[i] in place of each "{i}". Inserted values are not
// scanned again, so a value that itself contains "{0}" comes out as it is. A number without a
// value, such as "{5}" with two values, stays in the text.
void String_FormatPlaceholders(std::string_view format, const std::vector<std::string_view>& values,
                               TextBuilder& out)
{
    if (format.empty()) return;
    if (values.empty()) {
        out.Append(format.data(), format.size());
        return;
    }
    const std::vector<std::string>& holders = PlaceholderTexts(values.size());
    const char* begin = format.data();
    const char* end = begin + format.size();
    // `copied` marks the first byte not yet written to out. Plain text is only passed over and
    // then written in one run, at the next placeholder or at the end.
    const char* copied = begin;
    const char* p = begin;
    while (p < end) {
        bool matched = false;
        if (*p == '{') {
            for (size_t i = 0; i < values.size(); ++i) {
                const std::string& h = holders[i];
                // The closing brace is part of the comparison, so "{1}" cannot match the beginning
                // of "{10}", and the order in which the values are tried does not matter.
                if (size_t(end - p) >= h.size() && std::memcmp(p, h.data(), h.size()) == 0) {
                    out.Append(copied, size_t(p - copied));
                    out.Append(values[i].data(), values[i].size());
                    p += h.size();
                    copied = p;
                    matched = true;
                    break;
                }
            }
        }
        // After a match p already stands behind the placeholder, where another may follow directly
        // as in "{0}{1}"; stepping on here would miss it.
        if (matched) continue;
        // Passes a brace that opened no known placeholder, or any other character, and then moves
        // to the next brace. At least one character is consumed, so the loop always advances.
        Text_Next(&p, end);
        while (p < end && *p != '{') Text_Next(&p, end);
    }
    out.Append(copied, size_t(end - copied));
}

void String_ReplaceText(std::string_view text, std::string_view part, std::string_view replacement, bool all,
                        TextBuilder& out)
{
    // An empty part would be found at the same place again and again without moving `at`, so the
    // text is passed on unchanged.
    if (part.empty()) {
        out.Append(text.data(), text.size());
        return;
    }
    CharStartSearch search(text, part);
    size_t copied = 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t found = search.Find(at);
        if (found == std::string_view::npos) break;
        out.Append(text.data() + copied, found - copied);
        out.Append(replacement.data(), replacement.size());
        // The search goes on behind the replaced part, so matches do not overlap and the
        // replacement is not searched: replacing "aa" by "b" in "aaa" gives "ba".
        at = copied = found + part.size();
        if (!all) break;
    }
    out.Append(text.data() + copied, text.size() - copied);
}

namespace {

// Reads a trim list: the array's strings, or false (with the message) when
// an element is not a string.
bool TrimList(RefDynamicArrayOfRValue* list, std::vector<std::string_view>& out)
{
    // The list receives views and not copies, so the array and its strings have to stay as they
    // are until the trim is done. On a false return `out` holds the strings before the offending
    // element.
    for (int32_t i = 0; i < list->length; ++i) {
        const RValue* v = list->ElementAt(i);
        if (v->Kind() != VALUE_STRING) return false;
        const char* t = RValue_StringText(v);
        out.emplace_back(t ? t : "", RValue_StringLength(v));
    }
    return true;
}

}  // namespace

// Empty strings in the list match nowhere: removing one would never move
// the start, and the trim would never end.
int64_t String_TrimStartList(std::string_view text, const std::vector<std::string_view>& list)
{
    // After each removal the list is tried again from its first entry, so the order of the entries
    // can change the outcome. For "aab" the list "a", "ab" stops at byte 2, while "ab", "a"
    // removes everything: first "a", then "ab". The returned value is a byte offset.
    size_t start = 0;
    for (bool again = true; again;) {
        again = false;
        for (std::string_view s : list) {
            if (s.empty() || !StartsAt(text, start, s)) continue;
            start += s.size();
            again = true;
            break;
        }
    }
    return int64_t(start);
}

int64_t String_TrimEndList(std::string_view text, size_t start, const std::vector<std::string_view>& list)
{
    size_t end = text.size();
    for (bool again = true; again;) {
        again = false;
        for (std::string_view s : list) {
            // `start` is the lower limit, so bytes already trimmed at the start cannot be taken a
            // second time. With "aba" in the list and the text "aba", start is 3, nothing is left
            // to remove and the end stays 3, which gives an empty range and not a negative one.
            if (s.empty() || end - start < s.size()) continue;
            if (std::memcmp(text.data() + end - s.size(), s.data(), s.size()) != 0) continue;
            end -= s.size();
            again = true;
            break;
        }
    }
    return int64_t(end);
}

namespace {

// --- Conversion and formatting.

FUNCTION_BUILTIN(F_String)
{
    if (argc < 1) {
        RValue_SetString(&result, "");
        return;
    }
    // Filling placeholders needs a string first and at least one value after it. A lone string, or
    // a first argument of another kind, goes to the plain conversion below, which ignores further
    // arguments.
    if (args[0].Kind() == VALUE_STRING && argc >= 2) {
        std::vector<std::string_view> values;
        // Values start at args[1], so the second argument of the call fills "{0}".
        for (int i = 1; i < argc; ++i) values.push_back(TextArg(args, i));
        TextBuilder out;
        String_FormatPlaceholders(TextArg(args, 0), values, out);
        out.Finish(result);
        return;
    }
    TextBuffer buffer;
    RValue_ToString(&args[0], &buffer);
    Function_SetText(result, buffer.Text(), buffer.length);
    // The buffer is freed only after the result has been set from its text and length.
    TextBuffer_Free(&buffer);
}

FUNCTION_BUILTIN(F_StringExt)
{
    if (argc < 1 || args[0].Kind() != VALUE_STRING) {
        Error_Raise("string_ext :: argument 0 is not a string");
        return;
    }
    if (argc < 2 || args[1].Kind() != VALUE_ARRAY || !args[1].arr) {
        Error_Raise("string_ext :: argument 1 is not an array");
        return;
    }
    RefDynamicArrayOfRValue* array = args[1].arr;
    // The element texts, kept alive while the format is filled.
    std::vector<RValue> texts(size_t(array->length), RValue_Undefined());
    std::vector<std::string_view> values;
    for (int32_t i = 0; i < array->length; ++i) {
        // The vector got its full size above, so its elements do not move while `values` holds
        // views of their texts.
        RValue_CopyInit(&texts[size_t(i)], array->ElementAt(i));
        values.push_back(TextArg(texts.data(), i));
    }
    TextBuilder out;
    String_FormatPlaceholders(TextArg(args, 0), values, out);
    out.Finish(result);
    // Released last, because the views in `values` are read until the format has been filled.
    for (RValue& v : texts) RValue_ReleaseRefs(&v);
}

FUNCTION_BUILTIN(F_StringFormat)
{
    if (argc < 3) return;
    // A string is handed back unchanged; the two width arguments are not even read then.
    if (args[0].Kind() == VALUE_STRING) {
        RValue_Assign(&result, &args[0]);
        return;
    }
    const double value = VXGR(args, 0);
    int64_t total = VXGI32(args, 1);
    int64_t decimals = VXGI32(args, 2);
    if (total < 0) total = 0;
    if (decimals < 0) decimals = 0;
    // `total` counts the places before the point, so the field width adds the point and the
    // decimals. For 3.14159 with total 5 and decimals 2 the width is 8 and the text is four spaces
    // and "3.14". The sums are made in 64 bits, as two large 32-bit arguments would overflow an
    // int.
    const int64_t width = decimals > 0 ? total + decimals + 1 : total;
    // The widest text the value itself can need: 309 integer digits, a sign,
    // a point and the decimals.
    const uint64_t needed = uint64_t(std::max<int64_t>(width, 312 + decimals));
    // Tested before the buffer is allocated, so huge widths from a script end in an error instead
    // of a huge allocation.
    if (needed > kStringResultMaxBytes) {
        Error_Raise("string_format :: string too long (%llu bytes)", static_cast<unsigned long long>(needed));
        return;
    }
    std::string buffer;
    buffer.resize(size_t(needed) + 1);
    const int n = std::snprintf(buffer.data(), buffer.size(), "%*.*f", int(width), int(decimals), value);
    if (n < 0) return;
    // snprintf returns the length the full text would have, which is why it is capped at what the
    // buffer can hold. The extra byte allocated above is for the terminating zero.
    Function_SetText(result, buffer.data(), std::min<uint64_t>(uint64_t(n), needed));
}

FUNCTION_BUILTIN(F_AnsiChar)
{
    // Only the low 8 bits count: 321 gives byte 65, "A". A zero byte, from 0 or 256 for example,
    // gives an empty string, and a byte from 128 up stands alone and is no complete UTF-8
    // character.
    const char byte = char(argc >= 1 ? VXGI32(args, 0) & 0xFF : 0);
    Function_SetText(result, &byte, byte ? 1 : 0);
}

FUNCTION_BUILTIN(F_VxAsm)
{
    if (argc >= 1) VXGS(args, 0);
}

// --- Measuring and single characters.

FUNCTION_BUILTIN(F_StringLength)
{
    if (argc >= 1) SetReal(result, double(Text_Count(TextArg(args, 0))));
}

FUNCTION_BUILTIN(F_StringByteLength)
{
    // Bytes and not characters: the two bytes C3 A9 count as 2 here, but as a single character in
    // F_StringLength.
    if (argc >= 1) SetReal(result, double(TextArg(args, 0).size()));
}

FUNCTION_BUILTIN(F_StringCharAt)
{
    if (argc < 2) return;
    const std::string_view text = TextArg(args, 0);
    const int32_t position = VXGI32(args, 1);
    // Positions are widened before the subtraction, since the lowest 32-bit value minus 1 would
    // overflow. The skip stops at the text's end, which the next line turns into an empty result.
    const size_t at = Text_Skip(text, int64_t(position) - 1);
    if (at >= text.size()) {
        SetText(result, {});
        return;
    }
    SetText(result, text.substr(at, Text_CharBytes(text.data() + at, text.data() + text.size())));
}

FUNCTION_BUILTIN(F_StringOrdAt)
{
    if (argc < 2) return;
    const std::string_view text = TextArg(args, 0);
    const int32_t position = VXGI32(args, 1);
    const int64_t index = position <= 1 ? 0 : int64_t(position) - 1;
    const char* p = text.data();
    const char* end = p + text.size();
    int64_t k = 0;
    // k counts the characters really passed, which is what tells the cases beyond the text apart.
    // In "ab" position 2 answers 98, position 3 answers 0 because k reaches the index 2, and
    // position 4 answers -1. Positions up to 1 all mean the first character.
    for (; k < index && p < end; ++k) Text_Next(&p, end);
    if (p < end) {
        SetReal(result, Text_Next(&p, end));
        return;
    }
    // Just after the last character: 0; further on: -1.
    SetReal(result, k == index ? 0.0 : -1.0);
}

FUNCTION_BUILTIN(F_StringByteAt)
{
    if (argc < 2) return;
    const std::string_view text = TextArg(args, 0);
    int64_t position = VXGI32(args, 1);
    // No byte in an empty text: 0.
    if (text.empty()) {
        SetReal(result, 0);
        return;
    }
    // Positions outside the text are drawn to its nearest end: in "abc" position 0 reads the first
    // byte and position 9 the last, 99. The clamp needs at least one byte, so the empty text has
    // been answered before.
    if (position < 1) position = 1;
    if (position > int64_t(text.size())) position = int64_t(text.size());
    // The cast to uint8_t makes bytes from 128 up come out as 128 to 255 where char is signed.
    SetReal(result, uint8_t(text[size_t(position - 1)]));
}

FUNCTION_BUILTIN(F_StringSetByteAt)
{
    if (argc < 3) return;
    const std::string_view text = TextArg(args, 0);
    const int32_t position = VXGI32(args, 1);
    const int32_t byte = VXGI32(args, 2);
    // The change is made in a copy, so argument 0 keeps its text. An unusable position raises the
    // error and still yields the unchanged text.
    std::string copy(text);
    if (position < 1 || size_t(position) > copy.size()) {
        Error_Raise("string_set_byte_at : index beyond end of string");
        SetText(result, copy);
        return;
    }
    // Only the low byte of the value is stored, so 256 writes a zero: "abc" changed that way at
    // position 2 becomes "a".
    copy[size_t(position - 1)] = char(byte & 0xFF);
    // A zero byte ends the new string there.
    SetText(result, std::string_view(copy.c_str()));
}

// --- Searching.

FUNCTION_BUILTIN(F_StringPos)
{
    if (argc < 2) return;
    // The part comes first and the text second, as in the other position searches, the count and
    // the insert. The prefix and suffix tests, the replaces and the splits take the text first.
    const std::string_view part = TextArg(args, 0);
    const std::string_view text = TextArg(args, 1);
    // The answer for "not found" is stored first, so the early return below needs nothing more.
    SetReal(result, 0);
    if (text.size() < part.size()) return;
    SetReal(result, FirstPosition(text, part, 0));
}

FUNCTION_BUILTIN(F_StringPosExt)
{
    if (argc < 3) return;
    const std::string_view part = TextArg(args, 0);
    const std::string_view text = TextArg(args, 1);
    const int32_t start = VXGI32(args, 2);
    SetReal(result, 0);
    if (start < 0 || text.size() < part.size()) return;
    // Starts 0 and 1 both search from the first character, while a negative start has already
    // answered 0. The answer still counts from the beginning of the text: "a" in "abcabc" from
    // start 3 skips two characters and is found at 4.
    SetReal(result, FirstPosition(text, part, std::max<int64_t>(int64_t(start) - 1, 0)));
}

// The last match at a character start whose index is at most `last`
// (0-based; may be one past the last character, which never matches).
double LastPosition(std::string_view text, std::string_view part, int64_t last)
{
    // Characters of varying length are found by walking forward, so all starts are collected first
    // and then tried from the back.
    const std::vector<uint32_t> starts = CharStarts(text);
    const int64_t characters = int64_t(starts.size()) - 1;
    if (last > characters) last = characters;
    for (int64_t k = last; k >= 0; --k) {
        const size_t at = starts[size_t(k)];
        // The entry for the end is no character. Leaving it out makes an empty part match at the
        // last character: in "abc" it answers 3 and not 4.
        if (at >= text.size()) continue;
        if (StartsAt(text, at, part)) return double(k + 1);
    }
    return 0;
}

FUNCTION_BUILTIN(F_StringLastPos)
{
    if (argc < 2) return;
    const std::string_view part = TextArg(args, 0);
    const std::string_view text = TextArg(args, 1);
    SetReal(result, 0);
    // An empty text answers 0 here even for an empty part, whereas F_StringPos finds an empty part
    // in an empty text at 1.
    if (text.empty() || text.size() < part.size()) return;
    SetReal(result, LastPosition(text, part, INT64_MAX));
}

// A start below 1 names no character: nothing is searched (a match at
// position 0 could not be told from none).
FUNCTION_BUILTIN(F_StringLastPosExt)
{
    if (argc < 3) return;
    const std::string_view part = TextArg(args, 0);
    const std::string_view text = TextArg(args, 1);
    const int32_t start = VXGI32(args, 2);
    SetReal(result, 0);
    if (start < 1 || text.size() < part.size()) return;
    // The start limits where a match begins, not where it ends. For "a" in "abcabc", start 4
    // answers 4 and start 3 answers 1.
    SetReal(result, LastPosition(text, part, int64_t(start) - 1));
}

FUNCTION_BUILTIN(F_StringCount)
{
    if (argc < 2) return;
    const std::string_view part = TextArg(args, 0);
    const std::string_view text = TextArg(args, 1);
    // An empty part is counted once for each character, without a search; in the loop below every
    // hit would be an empty one.
    if (part.empty()) {
        SetReal(result, double(Text_Count(text)));
        return;
    }
    // "aaa" holds "aa" twice by this count: hits at 0 and 1, then none from 2. String_ReplaceText,
    // which goes on behind the whole match, replaces it once.
    CharStartSearch search(text, part);
    double count = 0;
    size_t at = 0;
    const char* end = text.data() + text.size();
    while (at < text.size()) {
        const size_t found = search.Find(at);
        if (found == std::string_view::npos) break;
        ++count;
        // Overlapping occurrences count: go on from the next character.
        const char* p = text.data() + found;
        Text_Next(&p, end);
        at = size_t(p - text.data());
    }
    SetReal(result, count);
}

FUNCTION_BUILTIN(F_StringStartsWith)
{
    if (argc < 2) return;
    const std::string_view text = TextArg(args, 0);
    const std::string_view prefix = TextArg(args, 1);
    // InitBool sets up a value without regard to an old one, so whatever result still refers to is
    // released first.
    RValue_ReleaseRefs(&result);
    // substr is cut off at the text's end, so a text shorter than the prefix compares unequal. An
    // empty prefix is always a match.
    result.InitBool(text.substr(0, prefix.size()) == prefix);
}

FUNCTION_BUILTIN(F_StringEndsWith)
{
    if (argc < 2) return;
    const std::string_view text = TextArg(args, 0);
    const std::string_view suffix = TextArg(args, 1);
    RValue_ReleaseRefs(&result);
    // The size test has to come first: for a longer suffix the subtraction would wrap, and substr
    // throws for a start beyond the end. Bytes are compared, so the suffix need not begin at a
    // character start.
    result.InitBool(text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix);
}

// --- Building and editing.

FUNCTION_BUILTIN(F_StringCopy)
{
    if (argc < 3) return;
    const std::string_view text = TextArg(args, 0);
    const int32_t position = VXGI32(args, 1);
    const int32_t count = VXGI32(args, 2);
    if (count <= 0) {
        SetText(result, {});
        return;
    }
    const size_t from = Text_Skip(text, int64_t(position) - 1);
    // The second skip counts from `from` and ends with the text, so a count that is too large
    // takes the rest. "hello" with position 2 and count 3 gives from 1 and to 4, which is "ell".
    const size_t to = from + Text_Skip(text.substr(from), count);
    SetText(result, text.substr(from, to - from));
}

FUNCTION_BUILTIN(F_StringDelete)
{
    if (argc < 3) return;
    const std::string_view text = TextArg(args, 0);
    const int32_t position = VXGI32(args, 1);
    const int32_t count = VXGI32(args, 2);
    // A position below 1 or a count without characters leaves the text as it is; there is no
    // counting back from the end.
    if (position < 1 || count <= 0) {
        SetText(result, text);
        return;
    }
    const size_t from = Text_Skip(text, int64_t(position) - 1);
    const size_t to = from + Text_Skip(text.substr(from), count);
    TextBuilder out;
    // The result's size is known exactly: the text without the bytes between `from` and `to`.
    // "hello" with position 2 and count 3 loses bytes 1 to 3 and becomes "ho".
    out.Reserve(text.size() - (to - from));
    out.Append(text.data(), from);
    out.Append(text.data() + to, text.size() - to);
    out.Finish(result);
}

FUNCTION_BUILTIN(F_StringInsert)
{
    if (argc < 3) return;
    const std::string_view part = TextArg(args, 0);
    const std::string_view text = TextArg(args, 1);
    const int32_t position = VXGI32(args, 2);
    // The skip stops at the end, so a position beyond the text appends the part. "X" at position 2
    // of "abc" goes in at byte 1 and gives "aXbc".
    const size_t at = Text_Skip(text, int64_t(position) - 1);
    TextBuilder out;
    out.Reserve(uint64_t(text.size()) + part.size());
    out.Append(text.data(), at);
    out.Append(part.data(), part.size());
    out.Append(text.data() + at, text.size() - at);
    out.Finish(result);
}

FUNCTION_BUILTIN(F_StringRepeat)
{
    if (argc < 2) return;
    const std::string_view text = TextArg(args, 0);
    const int32_t count = VXGI32(args, 1);
    if (count <= 0 || text.empty()) {
        SetText(result, {});
        return;
    }
    // Multiplied in 64 bits because the product soon leaves 32: 100000 bytes repeated 100000 times
    // are 10000000000.
    const uint64_t size = uint64_t(text.size()) * uint64_t(count);
    TextBuilder out;
    // When the size is refused, nothing is appended and result is left alone.
    if (!out.Reserve(size)) return;
    for (int32_t i = 0; i < count; ++i) {
        // A close request ends a long repeat, with the empty text.
        if (Timing_StopRequested()) {
            SetText(result, {});
            return;
        }
        out.Append(text.data(), text.size());
    }
    out.Finish(result);
}

void Replace(RValue& result, int argc, RValue* args, bool all)
{
    if (argc < 3) return;
    TextBuilder out;
    const std::string_view text = TextArg(args, 0);
    // The floor of 256 bytes gives short texts room for longer replacements before the builder has
    // to grow.
    out.Reserve(std::max<size_t>(text.size(), 256));
    String_ReplaceText(text, TextArg(args, 1), TextArg(args, 2), all, out);
    out.Finish(result);
}

FUNCTION_BUILTIN(F_StringReplace) { Replace(result, argc, args, false); }
FUNCTION_BUILTIN(F_StringReplaceAll) { Replace(result, argc, args, true); }

FUNCTION_BUILTIN(F_StringHashToNewline)
{
    if (argc < 1) return;
    const std::string_view text = TextArg(args, 0);
    TextBuilder out;
    // The worst case is a text of nothing but '#', where each byte becomes two.
    out.Reserve(text.size() * 2);
    bool afterBackslash = false;
    // Going byte by byte works for UTF-8, since '#' and the backslash are ASCII and never occur
    // inside a longer character.
    for (char c : text) {
        if (c == '#') {
            if (afterBackslash) {
                // The backslash went out in the previous round and is taken back now that a '#'
                // follows it, so a\#b becomes a#b.
                out.Truncate(out.Size() - 1);
                out.Push('#');
            } else {
                out.Append("\r\n", 2);
            }
            afterBackslash = false;
            continue;
        }
        out.Push(c);
        // Only the byte directly before a '#' counts. Of two backslashes before a '#' the second
        // is dropped and the first stays; a backslash before anything else is kept.
        afterBackslash = c == '\\';
    }
    out.Finish(result);
}

// The locale of case mapping: the user's, when it maps UTF-8 text, else
// "C.UTF-8". Made once and never made process-wide: nothing else in the
// process changes locale to serve it, and numbers stay in the "C" form.
locale_t CaseLocale()
{
    // The initializer of a static local runs once, even when several threads arrive together. The
    // locale is kept for the life of the process, so callers must not free it.
    static locale_t locale = [] {
        locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
        if (user) {
            const char* codeset = nl_langinfo_l(CODESET, user);
            // The mapping works on characters decoded from UTF-8, so a user locale is kept only
            // when its codeset is UTF-8, in either spelling. Another one is freed before the
            // fallback is made.
            if (codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0)) return user;
            freelocale(user);
        }
        locale_t fallback = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        // If even "C.UTF-8" is not installed, the plain "C" locale serves. MapCase maps ASCII
        // letters without a locale, so those work in any case.
        return fallback ? fallback : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }();
    return locale;
}

void MapCase(RValue& result, int argc, RValue* args, bool upper)
{
    if (argc < 1) return;
    const std::string_view text = TextArg(args, 0);
    locale_t locale = CaseLocale();
    TextBuilder out;
    out.Reserve(text.size());
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* start = p;
        uint32_t c = Text_Next(&p, end);
        // ASCII is mapped by arithmetic ('a', 97, minus 32 is 'A', 65), so the result for these
        // letters is the same in every locale, also where the locale has rules of its own for the
        // letter i.
        if (c < 0x80) {
            char b = *start;
            if (upper && b >= 'a' && b <= 'z') b = char(b - 32);
            if (!upper && b >= 'A' && b <= 'Z') b = char(b + 32);
            out.Push(b);
            continue;
        }
        // Characters above FFFF are not mapped; their bytes are copied below.
        if (c <= 0xFFFF) {
            const wint_t w = wint_t(c);
            if (upper && iswlower_l(w, locale)) c = uint32_t(towupper_l(w, locale));
            else if (!upper && iswupper_l(w, locale)) c = uint32_t(towlower_l(w, locale));
            else {
                // A character with no other case is copied as its original bytes and not encoded
                // anew, so bytes that did not decode to a proper character survive unchanged.
                out.Append(start, size_t(p - start));
                continue;
            }
            // Four bytes are the longest UTF-8 form. The mapped character is encoded afresh
            // because it may need another number of bytes than the original.
            char encoded[4];
            out.Append(encoded, size_t(Text_Encode(c, encoded)));
            continue;
        }
        out.Append(start, size_t(p - start));
    }
    out.Finish(result);
}

FUNCTION_BUILTIN(F_StringLower) { MapCase(result, argc, args, false); }
FUNCTION_BUILTIN(F_StringUpper) { MapCase(result, argc, args, true); }

// The values are separate bits, so F_StringLettersDigits can ask for both classes with one
// argument.
enum KeepClass { KEEP_LETTERS = 1, KEEP_DIGITS = 2 };

void KeepCharacters(RValue& result, int argc, RValue* args, int keep)
{
    if (argc < 1) return;
    const std::string_view text = TextArg(args, 0);
    TextBuilder out;
    out.Reserve(text.size());
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* start = p;
        Text_Next(&p, end);
        // The first byte decides for the whole character. Bytes of characters beyond ASCII lie
        // outside all the ranges tested, so accented letters are dropped: "é1a" keeps "a" as
        // letters and "1" as digits.
        const char b = *start;
        const bool letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
        const bool digit = b >= '0' && b <= '9';
        if (((keep & KEEP_LETTERS) && letter) || ((keep & KEEP_DIGITS) && digit)) out.Append(start, size_t(p - start));
    }
    out.Finish(result);
}

FUNCTION_BUILTIN(F_StringLetters) { KeepCharacters(result, argc, args, KEEP_LETTERS); }
FUNCTION_BUILTIN(F_StringDigits) { KeepCharacters(result, argc, args, KEEP_DIGITS); }
FUNCTION_BUILTIN(F_StringLettersDigits) { KeepCharacters(result, argc, args, KEEP_LETTERS | KEEP_DIGITS); }

// --- Trimming.

enum TrimSide { TRIM_START = 1, TRIM_END = 2 };

// With one argument white space is trimmed, with two the strings of the list. The count message
// comes complete from the caller, while `name` is only put into the message about list elements.
// After an error result is left unset.
void Trim(RValue& result, int argc, RValue* args, int sides, const char* name, const char* countMessage)
{
    if (argc != 1 && argc != 2) {
        Error_Raise("%s", countMessage);
        return;
    }
    const std::string_view text = TextArg(args, 0);
    size_t start = 0;
    size_t end = text.size();
    if (argc == 1) {
        const char* data = text.data();
        const char* stop = data + text.size();
        const char* p = data;
        if (sides & TRIM_START) {
            while (p < stop) {
                const char* next = p;
                // The character is read through `next`, so p still stands before the first one
                // that is not space when the loop ends.
                if (!Text_IsTrimSpace(Text_Next(&next, stop))) break;
                p = next;
            }
            start = size_t(p - data);
        }
        if (sides & TRIM_END) {
            // The end lies after the last character that is not space.
            size_t last = start;
            // Walking forward keeps to whole characters, and `last` moves only behind a character
            // that is not space. In " a b " start is 1, last becomes 2 after "a", stays there over
            // the space and ends at 4, which leaves "a b". If only space follows, last remains at
            // start and the result is empty.
            const char* q = data + start;
            while (q < stop) {
                const char* next = q;
                const bool space = Text_IsTrimSpace(Text_Next(&next, stop));
                q = next;
                if (!space) last = size_t(q - data);
            }
            end = last;
        }
    } else {
        RefDynamicArrayOfRValue* list = VXGArray(args, 1);
        if (!list) return;
        std::vector<std::string_view> strings;
        if (!TrimList(list, strings)) {
            Error_Raise("%s :: argument1 should be an array of strings", name);
            return;
        }
        if (sides & TRIM_START) start = size_t(String_TrimStartList(text, strings));
        // Runs after the start has been trimmed, because `start` is its lower limit; this keeps
        // end - start below from wrapping.
        if (sides & TRIM_END) end = size_t(String_TrimEndList(text, start, strings));
    }
    SetText(result, text.substr(start, end - start));
}

FUNCTION_BUILTIN(F_StringTrim)
{
    Trim(result, argc, args, TRIM_START | TRIM_END, "string_trim", "string_trim :: function expects either 1 or 2 arguments");
}
FUNCTION_BUILTIN(F_StringTrimStart)
{
    Trim(result, argc, args, TRIM_START, "string_trim_start",
         "string_trim_start:: function expects either 1 or 2 arguments");
}
FUNCTION_BUILTIN(F_StringTrimEnd)
{
    Trim(result, argc, args, TRIM_END, "string_trim_end", "string_trim_end :: function expects either 1 or 2 arguments");
}

// --- Splitting.

// Collects the parts and makes the result array once at its final size.
class PartList {
public:
    // The parts are views of the text being split, so that text has to live until Finish. The
    // limit stays a double and is compared as the script gave it: 2.5 allows three splits.
    PartList(bool removeEmpty, double maxSplits) : m_removeEmpty(removeEmpty), m_maxSplits(maxSplits) {}
    // A part ended by a delimiter; true when the scan must end (the split
    // limit is reached).
    bool Split(std::string_view part)
    {
        Emit(part);
        // A split counts even when its empty part is dropped. Splitting ",,a" at "," with empty
        // parts removed and a limit of 1 uses up the limit on the first comma and yields only
        // ",a".
        ++m_splits;
        return double(m_splits) >= m_maxSplits;
    }
    // Also called directly for the text behind the last delimiter, which ends in no delimiter and
    // so does not count as a split.
    void Emit(std::string_view part)
    {
        if (part.empty() && m_removeEmpty) return;
        m_parts.push_back(part);
    }
    void Finish(RValue& result)
    {
        RefDynamicArrayOfRValue* out = Function_NewArrayResult(result, int64_t(m_parts.size()));
        if (!out) return;
        for (size_t i = 0; i < m_parts.size(); ++i) {
            // The slot's fields are written directly, and the kind comes last, when the string it
            // announces is already in place.
            RValue* slot = out->ElementAt(int32_t(i));
            slot->str = RefString_NewInline(m_parts[i].data(), uint32_t(m_parts[i].size()));
            slot->flags = 0;
            slot->kind = VALUE_STRING;
        }
    }

private:
    std::vector<std::string_view> m_parts;
    bool m_removeEmpty;
    double m_maxSplits;
    int64_t m_splits = 0;
};

FUNCTION_BUILTIN(F_StringSplit)
{
    if (argc < 2) return;
    const std::string_view text = TextArg(args, 0);
    const std::string_view delimiter = TextArg(args, 1);
    const bool removeEmpty = Function_OptBool(argc, args, 2, false);
    const double maxSplits = Function_OptReal(argc, args, 3, 2147483647.0);
    // Written as a negation so that a NaN limit lands here too, along with zero and negative ones.
    // The single element is filled from argument 0 itself and not from its text.
    if (!(maxSplits > 0) || delimiter.empty()) {
        RefDynamicArrayOfRValue* out = Function_NewArrayResult(result, 1);
        if (out) Function_FillElement(out, 0, &args[0]);
        return;
    }
    PartList parts(removeEmpty, maxSplits);
    CharStartSearch search(text, delimiter);
    size_t partStart = 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t found = search.Find(at);
        if (found == std::string_view::npos) break;
        // Moved behind the delimiter before the limit is looked at, so the remainder does not
        // begin with the delimiter: "a,b,c" with limit 1 gives "a" and "b,c".
        at = found + delimiter.size();
        const bool done = parts.Split(text.substr(partStart, found - partStart));
        partStart = at;
        if (done) break;
    }
    // The remainder is always offered, so "a," yields "a" and an empty part, and an empty text
    // yields one empty part, unless empty parts are removed.
    parts.Emit(text.substr(partStart));
    parts.Finish(result);
}

FUNCTION_BUILTIN(F_StringSplitExt)
{
    if (argc < 2) return;
    const std::string_view text = TextArg(args, 0);
    if (args[1].Kind() != VALUE_ARRAY || !args[1].arr) {
        // The result is an empty array before the error is raised, unlike the other early errors
        // here, which leave result alone.
        Function_NewArrayResult(result, 0);
        Error_Raise("string_split_ext :: argument 1 is not an array");
        return;
    }
    const bool removeEmpty = Function_OptBool(argc, args, 2, false);
    const double maxSplits = Function_OptReal(argc, args, 3, 2147483647.0);
    if (!(maxSplits > 0)) {
        RefDynamicArrayOfRValue* out = Function_NewArrayResult(result, 1);
        if (out) Function_FillElement(out, 0, &args[0]);
        return;
    }
    // The delimiter texts, kept alive while the text is scanned.
    RefDynamicArrayOfRValue* array = args[1].arr;
    // Sized once, so the elements do not move while `delimiters` holds views of their texts.
    std::vector<RValue> held(size_t(array->length), RValue_Undefined());
    std::vector<std::string_view> delimiters;
    for (int32_t i = 0; i < array->length; ++i) {
        RValue_CopyInit(&held[size_t(i)], array->ElementAt(i));
        delimiters.push_back(TextArg(held.data(), i));
    }
    PartList parts(removeEmpty, maxSplits);
    size_t partStart = 0;
    const char* end = text.data() + text.size();
    size_t at = 0;
    while (at < text.size()) {
        bool fitted = false;
        bool matched = false;
        bool done = false;
        // The first delimiter in list order that matches wins, not the longest. "a--b" with "-"
        // before "--" gives "a", an empty part and "b"; with "--" first it gives "a" and "b".
        for (std::string_view d : delimiters) {
            if (d.empty() || text.size() - at < d.size()) continue;
            fitted = true;
            if (std::memcmp(text.data() + at, d.data(), d.size()) != 0) continue;
            done = parts.Split(text.substr(partStart, at - partStart));
            at += d.size();
            partStart = at;
            matched = true;
            break;
        }
        // If no delimiter fits in the bytes left here, none can fit further on, so the scan ends
        // early. A list that is empty or holds only empty strings ends it in the first round, with
        // the whole text as one part.
        if (done || !fitted) break;
        // Without a match the scan moves by a whole character and not by a byte, so a delimiter is
        // not tried at a position inside the character just passed.
        if (!matched) {
            const char* p = text.data() + at;
            Text_Next(&p, end);
            at = size_t(p - text.data());
        }
    }
    parts.Emit(text.substr(partStart));
    parts.Finish(result);
    for (RValue& v : held) RValue_ReleaseRefs(&v);
}

// --- Joining.

void AppendValueText(TextBuilder& out, RValue* values, int n)
{
    const std::string_view t = TextArg(values, n);
    out.Append(t.data(), t.size());
}

FUNCTION_BUILTIN(F_StringJoin)
{
    TextBuilder out;
    if (argc >= 2) {
        // Copied into a string of its own, so the delimiter does not depend on the storage behind
        // the view while the other arguments are converted.
        const std::string delimiter(TextArg(args, 0));
        for (int i = 1; i < argc; ++i) {
            if (i > 1) out.Append(delimiter.data(), delimiter.size());
            AppendValueText(out, args, i);
        }
    }
    out.Finish(result);
}

FUNCTION_BUILTIN(F_StringConcat)
{
    if (argc < 1) {
        Error_Raise("string_concat :: needs at least 1 argument to operate on");
        return;
    }
    TextBuilder out;
    for (int i = 0; i < argc; ++i) AppendValueText(out, args, i);
    out.Finish(result);
}

// arrayAt is the array's argument index: 0 means no delimiter, 1 means that argument 0 is the
// delimiter. The optional arguments that choose the elements follow right behind the array. A call
// that ends before the array gives an empty string.
void JoinWalk(RValue& result, int argc, RValue* args, int arrayAt, const char* message)
{
    TextBuilder out;
    if (argc <= arrayAt) {
        out.Finish(result);
        return;
    }
    if (args[arrayAt].Kind() != VALUE_ARRAY || !args[arrayAt].arr) {
        Error_Raise("%s", message);
        return;
    }
    const std::string delimiter(arrayAt > 0 ? TextArg(args, 0) : std::string_view());
    RefDynamicArrayOfRValue* array = args[arrayAt].arr;
    const ArrayWalk walk = Array_WalkArgs(array->length, argc, args, arrayAt + 1);
    for (int32_t k = 0; k < walk.count; ++k) {
        // Tests the count of visited elements and not their index, since the walk need not begin
        // at element 0. n elements get n - 1 delimiters.
        if (k > 0) out.Append(delimiter.data(), delimiter.size());
        RValue element;
        // The element is copied for the time of its conversion and released in the same round, so
        // at most one copy is held.
        RValue_CopyInit(&element, array->ElementAt(walk.At(k)));
        AppendValueText(out, &element, 0);
        RValue_ReleaseRefs(&element);
    }
    out.Finish(result);
}

FUNCTION_BUILTIN(F_StringConcatExt) { JoinWalk(result, argc, args, 0, "string_build_ext :: argument 0 is not an array"); }
FUNCTION_BUILTIN(F_StringJoinExt) { JoinWalk(result, argc, args, 1, "string_build_ext :: argument 1 is not an array"); }

// --- Visiting.

FUNCTION_BUILTIN(F_StringForeach)
{
    if (argc < 2) return;
    // The text is held for the calls: they may drop every other reference.
    ScriptVar held(args[0]);
    // Taken from the held value and not from args[0], so the view stays good whatever the
    // callbacks do to the original.
    const std::string_view text = TextArg(&held.Value(), 0);
    RValue* func = VXGCallable(self, other, args, 1);
    if (!func) return;
    const std::vector<uint32_t> starts = CharStarts(text);
    const int64_t k = int64_t(starts.size()) - 1;
    double position = Function_OptReal(argc, args, 2, 1.0);
    const double length = Function_OptReal(argc, args, 3, double(k));
    if (std::isnan(position)) position = 0;
    if (position > 0) position -= 1;
    // Position is 0-based by now, with 1 and 0 both naming the first character. Negative positions
    // count from the end: with 5 characters, -2 becomes index 3 and -9 is raised to 0. A position
    // past the end stops at k, where no character is left.
    double s = position >= 0 ? std::min(position, double(k)) : std::max(position + double(k), 0.0);
    int64_t start = int64_t(std::trunc(s));
    int64_t count;
    int step = 1;
    if (std::isnan(length) || length >= 0) {
        // A NaN length makes no calls. Otherwise the count is cut to what is left: start 3 of 5
        // characters with length 10 gives 2 calls.
        count = int64_t(std::trunc(std::min(std::isnan(length) ? 0.0 : length, double(k - start))));
    } else {
        // A backward visit that starts past the end begins at the last character. Length -3 from
        // index 3 visits 3, 2 and 1. In an empty text start becomes -1 and the count 0.
        if (start >= k) start = k - 1;
        count = int64_t(std::trunc(std::min(-length, double(start + 1))));
        step = -1;
    }
    for (int64_t i = 0; i < count; ++i) {
        const int64_t index = start + step * i;
        if (index < 0 || index >= k) break;
        RValue call[2];
        call[0] = RValue_Undefined();
        const size_t from = starts[size_t(index)];
        // The entry after the last character holds the text's end, so index + 1 is valid for the
        // last character as well.
        RValue_SetStringLength(&call[0], text.data() + from, starts[size_t(index) + 1] - uint32_t(from));
        call[1] = RValue_Undefined();
        // The callback gets the character's text and then its 1-based position in the whole text,
        // also when visiting backward. A real holds no reference, so only call[0] is released
        // after the call.
        call[1].InitReal(double(index + 1));
        ScriptVar out;
        const int rc = Method_CallIfMethod(self, other, &out.Value(), func, 2, call);
        RValue_ReleaseRefs(&call[0]);
        // Return code 2 ends the visit at once. Other codes, and the value the callback returned
        // in `out`, have no influence on the loop.
        if (rc == 2) return;
    }
}

}  // namespace

// The builtins registered with -1 take a varying number of arguments and test argc themselves
// before they read optional ones. A new builtin of that sort needs the same care, since args holds
// only argc values.
void Function_String_Init()
{
    Function_Add("string", F_String, -1, 0);
    Function_Add("string_ext", F_StringExt, 2, 0);
    Function_Add("string_format", F_StringFormat, 3, 0);
    Function_Add("ansi_char", F_AnsiChar, 1, 0);
    Function_Add("vxAsm", F_VxAsm, 1, 0);
    Function_Add("string_length", F_StringLength, 1, 0);
    Function_Add("string_byte_length", F_StringByteLength, 1, 0);
    Function_Add("string_char_at", F_StringCharAt, 2, 0);
    Function_Add("string_ord_at", F_StringOrdAt, 2, 0);
    Function_Add("string_byte_at", F_StringByteAt, 2, 0);
    Function_Add("string_set_byte_at", F_StringSetByteAt, 3, 0);
    Function_Add("string_pos", F_StringPos, 2, 0);
    Function_Add("string_pos_ext", F_StringPosExt, 3, 0);
    Function_Add("string_last_pos", F_StringLastPos, 2, 0);
    Function_Add("string_last_pos_ext", F_StringLastPosExt, 3, 0);
    Function_Add("string_count", F_StringCount, 2, 0);
    Function_Add("string_starts_with", F_StringStartsWith, 2, 0);
    Function_Add("string_ends_with", F_StringEndsWith, 2, 0);
    Function_Add("string_copy", F_StringCopy, 3, 0);
    Function_Add("string_delete", F_StringDelete, 3, 0);
    Function_Add("string_insert", F_StringInsert, 3, 0);
    Function_Add("string_repeat", F_StringRepeat, 2, 0);
    Function_Add("string_replace", F_StringReplace, 3, 0);
    Function_Add("string_replace_all", F_StringReplaceAll, 3, 0);
    Function_Add("string_hash_to_newline", F_StringHashToNewline, 1, 0);
    Function_Add("string_lower", F_StringLower, 1, 0);
    Function_Add("string_upper", F_StringUpper, 1, 0);
    Function_Add("string_letters", F_StringLetters, 1, 0);
    Function_Add("string_digits", F_StringDigits, 1, 0);
    Function_Add("string_lettersdigits", F_StringLettersDigits, 1, 0);
    Function_Add("string_trim", F_StringTrim, 1, 0);
    Function_Add("string_trim_start", F_StringTrimStart, 1, 0);
    Function_Add("string_trim_end", F_StringTrimEnd, 1, 0);
    Function_Add("string_split", F_StringSplit, -1, 0);
    Function_Add("string_split_ext", F_StringSplitExt, -1, 0);
    Function_Add("string_join", F_StringJoin, -1, 0);
    Function_Add("string_join_ext", F_StringJoinExt, -1, 0);
    Function_Add("string_concat", F_StringConcat, -1, 0);
    Function_Add("string_concat_ext", F_StringConcatExt, -1, 0);
    Function_Add("string_foreach", F_StringForeach, -1, 0);
}
