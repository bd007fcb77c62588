/*
 * Checks the CRC-32 and Base64 coders against known values, a plain bit-by-bit calculation and
 * round trips. The Base64 helpers give the coders heap blocks of an exact size, so a write past
 * the end shows up under AddressSanitizer. Errors raised by the encoder reach g_raised through a
 * script hook, which is installed only for the test that expects them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/Base64.h"
#include "host/Crc32.h"
#include "host/Error.h"

namespace {

// Heap blocks of exactly the size a coder is told, so AddressSanitizer
// reports any byte written past the end.
std::unique_ptr<unsigned char[]> Exact(size_t size)
{
    // The bytes start uninitialised. A size of 0 still gives a valid pointer, but to a block with
    // no byte that may be touched.
    return std::unique_ptr<unsigned char[]>(new unsigned char[size]);
}

std::string Encode(const std::string& bytes)
{
    // Four characters for every started group of three bytes, plus the terminator: 4 bytes make 4
    // * ((4 + 2) / 3) + 1 = 9.
    const size_t size = 4 * ((bytes.size() + 2) / 3) + 1;
    auto out = Exact(size);
    Base64_Encode(bytes.data(), static_cast<int32_t>(bytes.size()), reinterpret_cast<char*>(out.get()),
                  static_cast<int32_t>(size));
    return reinterpret_cast<char*>(out.get());
}

// Decodes into an exact block of `size` bytes; the result is the whole block.
std::string Decode(const char* text, size_t size, bool terminate)
{
    auto out = Exact(size);
    // The filler makes bytes the decoder left alone visible, since the whole block is returned and
    // compared, terminator included.
    std::memset(out.get(), '#', size);
    Base64_Decode(text, out.get(), static_cast<int32_t>(size), terminate);
    return std::string(reinterpret_cast<char*>(out.get()), size);
}

std::vector<std::string> g_raised;
void RecordError(const char* message, const char*, const char*, int, const std::vector<std::string>&)
{
    g_raised.push_back(message);
}

}  // namespace

TEST(Crc32, IsTheComplementOfTheStandardCrc)
{
    Crc32_InitTable();
    struct Case {
        const char* text;
        uint32_t crc;
    };
    // The final inversion of the standard CRC is left out: 0x352441C2 and 0xCADBBE3D add up to
    // 0xFFFFFFFF. Empty input therefore returns the start value, and so do a null string and a
    // negative length below.
    const Case cases[] = {
        {"", 0xFFFFFFFF},
        {"abc", 0xCADBBE3D},        // standard CRC-32 0x352441C2
        {"123456789", 0x340BC6D9},  // standard check value 0xCBF43926
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Crc32_Buffer(c.text, static_cast<int32_t>(std::strlen(c.text))), c.crc) << c.text;
        EXPECT_EQ(Crc32_String(c.text), c.crc) << c.text;
    }
    EXPECT_EQ(Crc32_String(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_Buffer("abc", -3), 0xFFFFFFFFu);
    // Bytes from 0x80 up would give a wrong table index if they were read as signed characters.
    const unsigned char high[] = {0x00, 0x80, 0xFF};
    EXPECT_EQ(Crc32_Buffer(high, 3), ~0xE9C0AED4u);
}

// Eight bytes at a time gives what one byte at a time gives, at every
// length and alignment.
TEST(Crc32, WideStepsMatchTheByteLoop)
{
    unsigned char bytes[80];
    for (int i = 0; i < 80; ++i) bytes[i] = static_cast<unsigned char>(i * 37 + 11);
    for (int start = 0; start < 8; ++start) {
        // Start plus length stays within 72 of the 80 bytes, so each start from 0 to 7 is tried
        // with every length from 0 to at least 65.
        for (int length = 0; start + length <= 72; ++length) {
            uint32_t crc = 0xFFFFFFFFu;
            for (int i = 0; i < length; ++i) {
                crc ^= bytes[start + i];
                // The reference works bit by bit with the reflected CRC-32 polynomial and, like
                // the function it checks, does no final inversion.
                for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
            }
            EXPECT_EQ(Crc32_Buffer(bytes + start, length), crc) << start << " " << length;
        }
    }
}

TEST(Base64, EncodesKnownVectors)
{
    struct Case {
        std::string bytes;
        const char* text;
    };
    // The rows cover two, one and no padding characters. FB FF splits into the digits 62, 63 and
    // 60, which brings in both + and /. The zero bytes need an explicit length, as a plain literal
    // would end at the first one.
    const Case cases[] = {
        {"", ""},          {"a", "YQ=="},         {"ab", "YWI="},
        {"abc", "YWJj"},   {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF", "+/8="}, {std::string("\0\0\0", 3), "AAAA"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encode(c.bytes), c.text);
    }
}

TEST(Base64, DecodeStopsAtPaddingAndForeignCharacters)
{
    struct Case {
        const char* text;
        const char* bytes;
    };
    // Leftover bits that do not fill a byte are dropped: the lone Y holds 6 bits and gives
    // nothing, while YW before the foreign - holds 12 and gives one byte.
    const Case cases[] = {
        {"YWJj", "abc"},    {"YWI=", "ab"},          {"YQ==", "a"},   {"YWJj YWJj", "abc"},
        {"Zm9vYmE", "fooba"}, {"Zm9vYmFy\nZm9v", "foobar"}, {"Y", ""}, {"", ""},
        {"YW-Jj", "a"},     {"YWJj=YWJj", "abc"},    {"+/8=", "\xFB\xFF"},
    };
    for (const Case& c : cases) {
        const size_t n = std::strlen(c.bytes);
        // Comparing n + 1 bytes takes in the literal's own zero, so the terminator is checked too.
        // The next line leaves no room for one and asks for none.
        EXPECT_EQ(Decode(c.text, n + 1, true), std::string(c.bytes, n + 1)) << c.text;
        EXPECT_EQ(Decode(c.text, n, false), c.bytes) << c.text;
    }
}

TEST(Base64, DecodeDropsWhatDoesNotFit)
{
    struct Case {
        size_t size;
        bool terminate;
        std::string block;
    };
    // The text decodes to abcd. When a terminator is asked for it takes one of the bytes: size 2
    // holds a and the zero, whereas size 3 without it holds abc.
    const Case cases[] = {
        {0, true, ""},  {0, false, ""},   {1, true, std::string("\0", 1)},
        {2, true, std::string("a\0", 2)}, {3, false, "abc"},  {4, true, std::string("abc\0", 4)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decode("YWJjZA==", c.size, c.terminate), c.block) << c.size << " " << c.terminate;
    }
}

TEST(Base64, DecodedLength)
{
    struct Case {
        const char* text;
        int32_t length;
    };
    // The length is the digits before the first other character, times 6, divided by 8 and rounded
    // down: YWJjZA has 6 digits, 36 bits, so 4 bytes.
    const Case cases[] = {
        {"", 0},     {"Y", 0},     {"YQ", 1},       {"YQ==", 1},     {"YWI", 2},
        {"YWJj", 3}, {"YWJjZA", 4}, {"YWJjZA==", 4}, {"YWJjZGU=", 5}, {"YWJjZA=\n", 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Base64_DecodedLength(c.text), c.length) << c.text;
    }
}

TEST(Base64, EncodeIntoTooSmallABufferRaisesAndStaysInside)
{
    Error_SetScriptHooks(nullptr, RecordError);
    g_raised.clear();
    // Six bytes encode to 8 characters and need 9 with the terminator, so even size 8 is refused.
    // The message gives the encoded size without the terminator.
    for (int32_t size : {0, 1, 8}) {
        auto out = Exact(size);
        std::memset(out.get(), '#', size);
        Base64_Encode("abcdef", 6, reinterpret_cast<char*>(out.get()), size);
        // A refused encode leaves an empty string, except at size 0, where there is no byte to
        // hold it.
        if (size > 0) {
            EXPECT_EQ(out[0], '\0');
        }
    }
    Error_SetScriptHooks(nullptr, nullptr);
    ASSERT_EQ(g_raised.size(), 3u);
    EXPECT_EQ(g_raised[2],
              "base64_encode:: error too small a buffer passed in to base64_encode, encoded size 8, buffer size 8\n");
}

TEST(Base64, RoundTripsEveryLengthUpTo300)
{
    // The fixed seed gives the same bytes in every run, so a failing length can be repeated.
    std::mt19937 generator(1234);
    for (size_t n = 0; n <= 300; ++n) {
        std::string bytes(n, '\0');
        for (char& b : bytes) {
            b = static_cast<char>(generator());
        }
        const std::string text = Encode(bytes);
        ASSERT_EQ(text.size(), 4 * ((n + 2) / 3)) << n;
        ASSERT_EQ(Base64_DecodedLength(text.c_str()), static_cast<int32_t>(n)) << n;
        ASSERT_EQ(Decode(text.c_str(), n, false), bytes) << n;
        // Unpadded text decodes alike.
        const std::string unpadded = text.substr(0, text.find('='));
        ASSERT_EQ(Base64_DecodedLength(unpadded.c_str()), static_cast<int32_t>(n)) << n;
        ASSERT_EQ(Decode(unpadded.c_str(), n, false), bytes) << n;
        // Buffers that are too small must receive an exact prefix. At n = 0 all three sizes are 0,
        // which keeps n - 1 from wrapping around.
        for (size_t size : {std::min<size_t>(1, n), n / 2, n > 0 ? n - 1 : 0}) {
            ASSERT_EQ(Decode(text.c_str(), size, false), bytes.substr(0, size)) << n << " into " << size;
        }
    }
}
