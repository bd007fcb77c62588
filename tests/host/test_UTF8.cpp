// The UTF-8 routines: the decode table, malformed and cut input, counting at
// every alignment, comparisons and the separator search.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "host/UTF8.h"

namespace {

// The lead byte alone picks the length, and the following bytes are masked, not checked. A stray
// 0x80 is taken as a two-byte lead: with 'A' (0x41 & 0x3F) it gives 0x01. 0xFF is taken as a
// three-byte lead: 0x0F << 12 is 0xF000. Surrogates and overlong forms pass through unchanged.
TEST(UTF8, DecodesByTheLeadByte)
{
    // "\x80" and "A" are separate literals because a hex escape would otherwise take the A as a
    // further digit.
    const struct {
        const char* text;
        uint32_t codePoint;
        int length;
    } cases[] = {
        {"\xC3\xA9", 0xE9, 2},          {"\xE2\x82\xAC", 0x20AC, 3}, {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\x80" "A", 0x01, 2},          {"\xFF\x80\x80", 0xF000, 3}, {"\xC0\x80", 0, 2},  // overlong 0
        {"\xED\xA0\x80", 0xD800, 3},    {"A", 0x41, 1},
    };
    for (const auto& c : cases) {
        const char* p = c.text;
        EXPECT_EQ(utf8_next_char(&p), c.codePoint) << c.text;
        EXPECT_EQ(p - c.text, c.length) << c.text;
        EXPECT_EQ(utf8_peek_char(c.text), c.codePoint);
    }
}

TEST(UTF8, ACutSequenceEndsAtTheTerminator)
{
    // Each lead announces more bytes than stand before the NUL: the cursor
    // stops on the NUL and the next step gives the terminator, never a byte
    // after it.
    const char texts[][6] = {{'\xF0', '\x9F', 0, 'X', 'Y', 0}, {'\xE2', 0, 'X', 'Y', 0, 0}, {'\xC3', 0, 'X', 0, 0, 0}};
    const int cut[] = {2, 1, 1};
    for (int i = 0; i < 3; ++i) {
        const char* p = texts[i];
        utf8_next_char(&p);
        EXPECT_EQ(p - texts[i], cut[i]);
        // Stepping at the terminator returns 0 and leaves the cursor there, so a loop may call
        // again without running past the end.
        EXPECT_EQ(utf8_next_char(&p), 0u);
        EXPECT_EQ(p - texts[i], cut[i]);
    }
    // Only the lead 0xF0 counts; 0x9F is a continuation byte.
    EXPECT_EQ(utf8_strlen(texts[0]), 1);
}

TEST(UTF8, EncodesAndRoundTrips)
{
    // 0x7F is the last one-byte code point, 0x800 the first of three bytes and 0x10FFFF the last
    // of Unicode.
    const struct {
        uint32_t cp;
        const char* bytes;
    } cases[] = {{0x7F, "\x7F"}, {0x800, "\xE0\xA0\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"}, {0xE9, "\xC3\xA9"}};
    for (const auto& c : cases) {
        // The zero fill ends the string for EXPECT_STREQ, whatever utf8_put_char writes after the
        // character.
        char out[8] = {};
        char* w = out;
        utf8_put_char(&w, c.cp);
        EXPECT_STREQ(out, c.bytes);
        EXPECT_EQ(w - out, utf8_char_size(c.cp));
        const char* r = out;
        EXPECT_EQ(utf8_next_char(&r), c.cp);
    }
}

TEST(UTF8, StrlenAtEveryAlignmentMatchesAByteCount)
{
    const std::string pieces = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(utf8_strlen(pieces.c_str()), 4);
    EXPECT_EQ(utf8_strlen(""), 0);
    // Stray continuation bytes and high leads mixed in, long enough for
    // several words.
    std::string text;
    // Each round adds 16 bytes, 8 of them counted: four characters, 0xFF and xyz. Lengths in steps
    // of 7 also cut sequences in the middle.
    for (int i = 0; i < 5; ++i) text += pieces + "\x80\xBF\xFFxyz";
    alignas(8) char buffer[128];
    for (int align = 0; align < 8; ++align) {
        for (size_t len = 0; len <= text.size(); len += 7) {
            // The filler is a byte that counts, so a scan that took in bytes before the start or
            // after the terminator would give too large a result.
            std::memset(buffer, 'Q', sizeof buffer);
            std::memcpy(buffer + align, text.data(), len);
            buffer[align + len] = 0;
            int32_t expected = 0;
            for (size_t i = 0; i < len; ++i) expected += (uint8_t(text[i]) & 0xC0) != 0x80;
            EXPECT_EQ(utf8_strlen(buffer + align), expected) << align << " " << len;
        }
    }
}

TEST(UTF8, Comparisons)
{
    EXPECT_EQ(utf8_stricmp("ABC", "abc"), 0);
    EXPECT_NE(utf8_stricmp("abc", "abcd"), 0);
    // 'a' is 0x61 and 'B' is 0x42, so the result is positive although a sorts before b once case
    // is ignored.
    EXPECT_GT(utf8_stricmp("a", "B"), 0);  // the sign follows the unmapped code points
    EXPECT_EQ(utf8_stricmp("\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"), 0);  // Été
    // The process locale plays no part.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(utf8_stricmp("\xC3\x89", "\xC3\xA9"), 0);
    // The old name was copied into a string because a later setlocale call may overwrite the text
    // it returned.
    std::setlocale(LC_ALL, saved.c_str());

    EXPECT_EQ(utf8_strncmp("abcd", "abce", 3), 0);
    EXPECT_LT(utf8_strncmp("abcd", "abce", 4), 0);
    EXPECT_EQ(utf8_strncmp("abcd", "axxx", 0), 0);
    // A count of 0 still compares the first character: 'b' and 'a' differ here, while the line
    // above it starts with 'a' on both sides.
    EXPECT_NE(utf8_strncmp("bbcd", "axxx", 0), 0);
    EXPECT_EQ(utf8_strncmp("ab", "ab", 10), 0);
}

TEST(UTF8, LastSeparatorAndWhiteSpace)
{
    const char* path = "dir/sub\\file";
    EXPECT_EQ(utf8_strrchr2(path, '/', '\\'), path + 7);
    // 'o' is 0x6F, and 0x6F & 0x3F is 0x2F, the slash. A search that decoded from the middle of
    // the two-byte character, at 0x80, would find a separator that is not there.
    EXPECT_EQ(utf8_strrchr2("\xC3\x80o", '/', '/'), nullptr);
    const char* t = "abc";
    // A separator of 0 matches the terminator, so the result points at the end of the text.
    EXPECT_EQ(utf8_strrchr2(t, 0, 0), t + 3);
    EXPECT_EQ(utf8_strrchr2("", 'a', 'b'), nullptr);

    EXPECT_TRUE(utf8_is_whitespace("\xC2\xA0"));
    EXPECT_TRUE(utf8_is_whitespace("\xE2\x80\x8B"));
    EXPECT_TRUE(utf8_is_whitespace("\xEF\xBB\xBF"));
    EXPECT_FALSE(utf8_is_whitespace("\x1F"));
    // The terminator is not white space, so a loop that skips white space stops at the end.
    EXPECT_FALSE(utf8_is_whitespace(""));
}

}  // namespace
