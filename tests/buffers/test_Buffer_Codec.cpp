// Digests, CRC, Base64 and compression of buffers, and the game's path for
// split server messages: Base64 of a zlib stream back to its JSON text.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "Buffer_TestSupport.h"
#include "ds/Buffer_Codec.h"
#include "script/IBuffer.h"

namespace {

// Checks the builtins that digest, encode and compress a buffer, against published values and
// against streams built here independently. Deflate and Base64 make the input that a server would
// send, so the decoding builtins are not tested only against their own encoders. Results come back
// as buffer indices, and Contents turns such an index into a string for comparison. The last test
// joins the pieces: parts to Base64 text, to a compressed buffer, to an inflated one, to JSON.
std::string Deflate(const std::string& text)
{
    // compress2 takes the room available in length and replaces it with the bytes really written,
    // so the string starts at the worst-case size and is cut afterwards.
    uLongf length = compressBound(uLong(text.size()));
    std::string out(length, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(text.data()),
              uLong(text.size()), 9);
    out.resize(length);
    return out;
}

std::string Base64(const std::string& bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes form a 24-bit number that is cut into four 6-bit indices. The casts to
        // uint8_t keep a byte above 127 from spreading its sign bits. For "f" (0x66) n is
        // 0x660000, the indices are 25 and 32, and the result is "Zg==".
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) n |= uint8_t(bytes[i + 2]);
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

// Takes the whole size, not just the used bytes, so padding left by growth would show up in a
// comparison. A missing buffer gives a marker text instead of a null access.
std::string Contents(double index)
{
    IBuffer* b = Buffer_Get(int32_t(index));
    return b ? std::string(reinterpret_cast<const char*>(b->Data()), size_t(b->Size())) : "<none>";
}

}  // namespace

TEST_F(BufferFixture, DigestsOfKnownTexts)
{
    const double abc = BufferOf("abc");
    // The result is the CRC register without the usual final inversion: the common CRC-32 of "abc"
    // is 891568578, and 4294967295 - 891568578 = 3403398717.
    EXPECT_EQ(Number("buffer_crc32", {abc, 0.0, 3.0}), 3403398717.0);
    EXPECT_EQ(Text("buffer_md5", {abc, 0.0, 3.0}), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Text("buffer_sha1", {abc, 0.0, 3.0}), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // The grow buffer's size is 4 (grown from 0): these ranges are measured
    // on the size, so a size of -1 takes the fourth, zero byte too.
    EXPECT_NE(Number("buffer_crc32", {abc, 0.0, -1.0}), 3403398717.0);
    // A fixed buffer of exactly three bytes has no padding, so here -1 covers just the text.
    const double exact = Number("buffer_create", {3.0, 0.0, 1.0});
    Call("buffer_copy", {abc, 0.0, 3.0, exact, 0.0});
    EXPECT_EQ(Number("buffer_crc32", {exact, 0.0, -1.0}), 3403398717.0);

    // An empty buffer: the untouched register, SHA-1 of nothing, no MD5.
    const double empty = Number("buffer_create", {0.0, 1.0, 1.0});
    EXPECT_EQ(Number("buffer_crc32", {empty, 0.0, -1.0}), 4294967295.0);
    EXPECT_EQ(Text("buffer_sha1", {empty, 0.0, -1.0}), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Call("buffer_md5", {empty, 0.0, -1.0}).Kind(), VALUE_UNDEFINED);
}

TEST_F(BufferFixture, DigestsOfAWrapRangeContinueFromTheStart)
{
    const double w = Number("buffer_create", {10.0, 2.0, 1.0});
    const std::string bytes = "ABCDEFGHIJ";
    // Ten one-byte writes fill the buffer and bring the position back to 0.
    for (unsigned char c : bytes) Call("buffer_write", {w, 1.0, double(c)});
    const double plain = BufferOf("IJAB");
    const double exact = Number("buffer_create", {4.0, 0.0, 1.0});
    Call("buffer_copy", {plain, 0.0, 4.0, exact, 0.0});
    EXPECT_EQ(Text("buffer_md5", {w, 8.0, 4.0}), Text("buffer_md5", {exact, 0.0, -1.0}));
    // An offset past the size is taken modulo the size: 18 mod 10 = 8, the same range as above.
    EXPECT_EQ(Number("buffer_crc32", {w, 18.0, 4.0}), Number("buffer_crc32", {exact, 0.0, -1.0}));
    EXPECT_EQ(Text("buffer_sha1", {w, 8.0, 4.0}), Text("buffer_sha1", {exact, 0.0, -1.0}));
}

TEST_F(BufferFixture, Base64Vectors)
{
    // RFC 4648 section 10.
    const char* vectors[][2] = {{"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
                                {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& v : vectors) {
        const double b = BufferOf(v[0]);
        EXPECT_EQ(Text("buffer_base64_encode", {b, 0.0, -1.0}), v[1]);
        const double back = Number("buffer_base64_decode", {v[1]});
        ASSERT_GE(back, 0);
        // Contents compares the full size, so the decoded buffer must be exactly as long as the
        // data: 1 byte for "f", not a grown 4.
        EXPECT_EQ(Contents(back), v[0]);
        EXPECT_EQ(Number("buffer_get_type", {back}), 1);
        EXPECT_EQ(Number("buffer_get_alignment", {back}), 1);
        EXPECT_EQ(Number("buffer_tell", {back}), 0);
    }
    EXPECT_EQ(Number("buffer_base64_decode", {""}), -1);
    // The encode range is measured on the used size: an offset past it is
    // clamped to the last used byte.
    const double f = Number("buffer_create", {16.0, 0.0, 1.0});
    Call("buffer_write", {f, 1.0, double('a')});
    Call("buffer_write", {f, 1.0, double('b')});
    // Two bytes are used, so offset 9 becomes 1 and only 'b' is encoded.
    EXPECT_EQ(Text("buffer_base64_encode", {f, 9.0, -1.0}), "Yg==");
    // Decoding into a fixed buffer at an offset.
    Call("buffer_base64_decode_ext", {f, "Zm9v", 5.0});
    EXPECT_EQ(Contents(f).substr(5, 3), "foo");
}

TEST_F(BufferFixture, CompressionRoundTripsKeepKindAndAlignment)
{
    std::string text;
    for (int i = 0; i < 500; ++i) text += "{\"seq\":" + std::to_string(i) + ",\"Type\":\"Move\"}";
    for (double kind : {0.0, 1.0, 2.0, 3.0}) {
        const double source = Number("buffer_create", {double(text.size()), kind, 4.0});
        // WriteBytes stores the text as one block. Writing it byte by byte would put each byte on
        // a multiple of 4, and a wrap buffer would then overwrite its own start.
        Buffer_Get(int32_t(source))->WriteBytes(BUFFER_U8, text.data(), int64_t(text.size()));
        const double packed = Number("buffer_compress", {source, 0.0, -1.0});
        ASSERT_GE(packed, 0) << kind;
        EXPECT_LT(Number("buffer_get_size", {packed}), double(text.size()) / 4);
        // Decompression is handed only the packed buffer, so the source's kind and alignment must
        // travel with that buffer to reach the result.
        const double back = Number("buffer_decompress", {packed});
        ASSERT_GE(back, 0) << kind;
        EXPECT_EQ(Contents(back), text) << kind;
        EXPECT_EQ(Number("buffer_get_type", {back}), kind);
        EXPECT_EQ(Number("buffer_get_alignment", {back}), 4);
        // A fast buffer is left positioned at its end after decompression, so it needs a seek
        // before reading; the other kinds are back at 0.
        EXPECT_EQ(Number("buffer_tell", {back}), kind == 3.0 ? double(text.size()) : 0.0);
    }
    // A sub-range.
    const double abc = BufferOf("abcdef");
    const double packed = Number("buffer_compress", {abc, 2.0, 3.0});
    EXPECT_EQ(Contents(Number("buffer_decompress", {packed})), "cde");
}

TEST_F(BufferFixture, BadStreamsGiveMinusOneAndTheInflateLine)
{
    const std::string stream = Deflate(std::string(1000, 'x'));
    // The streams fail at different stages: the first at its header, the second by ending early,
    // and the third only at the checksum, after all the data has been inflated.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"garbage", "this is not a zlib stream"},
        {"truncated", stream.substr(0, stream.size() / 2)},
        {"bad trailer", stream.substr(0, stream.size() - 1) + char(stream.back() ^ 1)},
    };
    for (const Case& c : cases) {
        const double b = BufferOf(c.bytes);
        // Cuts off the padding that growth leaves, so that the buffer holds the bytes of the case
        // and nothing else.
        Call("buffer_resize", {b, double(c.bytes.size())});
        // The inflate line goes to standard output and not to s_errors, hence the capture around
        // the call.
        testing::internal::CaptureStdout();
        EXPECT_EQ(Number("buffer_decompress", {b}), -1) << c.what;
        EXPECT_NE(testing::internal::GetCapturedStdout().find("inflate failed with error:"), std::string::npos)
            << c.what;
    }
    // Trailing bytes after the stream are ignored.
    const double b = BufferOf(stream + "tail");
    EXPECT_EQ(Contents(Number("buffer_decompress", {b})), std::string(1000, 'x'));
    // An empty buffer gives -1.
    EXPECT_EQ(Number("buffer_decompress", {Number("buffer_create", {0.0, 1.0, 1.0})}), -1);
}

TEST_F(BufferFixture, InflatedOutputIsCapped)
{
    const std::string stream = Deflate(std::string(1 << 20, '\0'));
    const double b = BufferOf(stream);
    Call("buffer_resize", {b, double(stream.size())});
    // The limit is shared by the whole process, so it is saved here and put back at the end;
    // otherwise later tests would run with this one's cap.
    const int64_t saved = Buffer_DecompressLimit();
    Buffer_SetDecompressLimit(1 << 19);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Number("buffer_decompress", {b}), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("inflate failed with error:"), std::string::npos);
    // The cap is inclusive: an output of exactly 1048576 bytes passes, while half that limit made
    // the same stream fail.
    Buffer_SetDecompressLimit(1 << 20);
    const double out = Number("buffer_decompress", {b});
    EXPECT_EQ(Number("buffer_get_size", {out}), 1 << 20);
    Buffer_SetDecompressLimit(saved);
}

TEST_F(BufferFixture, AChunkedServerMessageIsRebuilt)
{
    // What the server sends for a long message: flag '1', then Base64 of the
    // zlib stream of the JSON text, split into parts that the game joins.
    std::mt19937 random(7);
    std::string json = "{\"Type\":\"Map\",\"tiles\":[";
    // The generator's fixed seed gives the same text on every run, and the varied numbers keep the
    // compressed stream from shrinking to almost nothing.
    for (int i = 0; i < 2000; ++i) json += std::to_string(random() % 50) + ",";
    json += "0]}";
    const std::string payload = "1" + Base64(Deflate(json));
    std::string joined;
    for (size_t at = 0; at < payload.size(); at += 700) joined += payload.substr(at, 700);

    ASSERT_EQ(joined[0], '1');
    // The flag is not part of the Base64 text and has to be removed before decoding.
    const double decoded = Number("buffer_base64_decode", {joined.substr(1).c_str()});
    ASSERT_GE(decoded, 0);
    const double inflated = Number("buffer_decompress", {decoded});
    ASSERT_GE(inflated, 0);
    // The read starts at 0 and, as the JSON holds no NUL, runs to the end of the inflated buffer.
    EXPECT_EQ(Text("buffer_read", {inflated, 11.0}), json);
    Call("buffer_delete", {decoded});
    Call("buffer_delete", {inflated});
    // With both results deleted nothing is live, so the two builtins left no helper buffer behind
    // in the table.
    EXPECT_EQ(Buffer_CountLive(nullptr, nullptr), 0);
}
