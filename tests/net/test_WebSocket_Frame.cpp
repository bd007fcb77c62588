// The frame codec: RFC 6455 section 5.7's examples, the protocol checks in
// both roles (after the groups of the Autobahn suite) and the limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/WebSocket_Frame.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Feeds `bytes` in pieces of `step` and collects every read until None.
std::vector<std::pair<WebSocketRead, Bytes>> ReadAll(WebSocketReader& reader, const Bytes& bytes, size_t step)
{
    std::vector<std::pair<WebSocketRead, Bytes>> out;
    // The last piece may be shorter than `step`, which must not be 0 or the loop would never
    // advance. Parsing state lives in the caller's reader, so a header or payload cut between two
    // pieces is completed by a later feed.
    for (size_t at = 0; at < bytes.size(); at += step) {
        WebSocketReader_Feed(&reader, bytes.data() + at, std::min(step, bytes.size() - at));
        for (;;) {
            WebSocketRead r = WebSocketReader_Next(&reader);
            if (r.kind == WebSocketRead_None) break;
            // The read carries a pointer and a length, so its bytes are copied out here and stay
            // comparable whatever later feeds do to the memory they came from.
            out.emplace_back(r, Bytes(r.data, r.data + r.length));
            // Error and Close are terminal: later pieces are not fed. With a large `step`, though,
            // bytes behind the closing frame are already inside the reader, and callers can call
            // WebSocketReader_Next again to see that they are dropped.
            if (r.kind == WebSocketRead_Error || r.kind == WebSocketRead_Close) return out;
        }
    }
    return out;
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(WebSocketFrame, RfcExamplesInEitherRoleAndAnySplit)
{
    // 0x81 is the final bit with opcode 1 (text), and 0x05 is an unmasked length of 5.
    const Bytes unmasked = {0x81, 0x05, 0x48, 0x65, 0x6c, 0x6c, 0x6f};
    // The same message masked: 0x85 is the mask bit plus length 5, then come four key bytes. The
    // first payload byte gives 0x7f ^ 0x37 = 0x48, 'H'.
    const Bytes masked = {0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58};
    // 0x01 opens a text message without the final bit and carries "Hel"; 0x80 is a final
    // continuation carrying "lo".
    const Bytes fragments = {0x01, 0x03, 0x48, 0x65, 0x6c, 0x80, 0x02, 0x6c, 0x6f};
    // Step 1 cuts at each byte, step 3 cuts the masked frame after the first key byte, and step
    // 100 delivers a frame whole.
    for (size_t step : {size_t(1), size_t(3), size_t(100)}) {
        WebSocketReader client;
        WebSocketReader_Init(&client, WebSocketRole_Client, 1 << 20, 1 << 20);
        auto reads = ReadAll(client, unmasked, step);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].first.kind, WebSocketRead_Message);
        EXPECT_TRUE(reads[0].first.text);
        EXPECT_EQ(Text(reads[0].second), "Hello");

        WebSocketReader server;
        WebSocketReader_Init(&server, WebSocketRole_Server, 1 << 20, 1 << 20);
        reads = ReadAll(server, masked, step);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(Text(reads[0].second), "Hello");

        // Init on a used reader starts it afresh, so nothing of the previous message carries over.
        WebSocketReader_Init(&client, WebSocketRole_Client, 1 << 20, 1 << 20);
        reads = ReadAll(client, fragments, step);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(Text(reads[0].second), "Hello");
        EXPECT_TRUE(reads[0].first.text);
    }
    // Unmasked ping and its masked pong from 5.7.
    WebSocketReader client;
    WebSocketReader_Init(&client, WebSocketRole_Client, 1 << 20, 1 << 20);
    auto reads = ReadAll(client, {0x89, 0x05, 'H', 'e', 'l', 'l', 'o'}, 7);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].first.kind, WebSocketRead_Ping);
    EXPECT_EQ(Text(reads[0].second), "Hello");
}

TEST(WebSocketFrame, ExtendedLengthsMatchTheRfcHeaders)
{
    Bytes payload256(256, 0xAB), payload64k(65536, 0xCD);
    Bytes frame;
    WebSocket_AppendFrame(frame, WebSocketOpcode_Binary, true, payload256.data(), payload256.size(), nullptr);
    // 256 does not fit the 7-bit length, so the second byte is 126 (0x7E) and a big-endian 16-bit
    // length follows: 0x0100.
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), (Bytes{0x82, 0x7E, 0x01, 0x00}));
    // WebSocket_AppendFrame adds to the end, so without the clear the next check would see the old
    // header.
    frame.clear();
    WebSocket_AppendFrame(frame, WebSocketOpcode_Binary, true, payload64k.data(), payload64k.size(), nullptr);
    // 65536 is one more than 16 bits hold, so the marker becomes 127 (0x7F) with eight length
    // bytes, making a header of 10.
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 10), (Bytes{0x82, 0x7F, 0, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(frame.size(), 10u + 65536u);

    WebSocketReader client;
    WebSocketReader_Init(&client, WebSocketRole_Client, 1 << 20, 1 << 20);
    auto reads = ReadAll(client, frame, 1000);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].second, payload64k);
    EXPECT_FALSE(reads[0].first.text);

    // The caller's buffer form asks for room and then writes the same bytes.
    size_t capacity = 10;
    std::vector<uint8_t> out(capacity);
    // The needed size is 2 + 2 + 256 = 260. With room for 10 the call fails and stores 260 in
    // `capacity`, which the resize then uses.
    EXPECT_FALSE(WebSocket_EncodeFrame(out.data(), &capacity, payload256.data(), 256, false));
    EXPECT_EQ(capacity, 260u);
    out.resize(capacity);
    ASSERT_TRUE(WebSocket_EncodeFrame(out.data(), &capacity, payload256.data(), 256, false));
    Bytes expect;
    WebSocket_AppendFrame(expect, WebSocketOpcode_Binary, true, payload256.data(), 256, nullptr);
    EXPECT_EQ(out, expect);
}

TEST(WebSocketFrame, MaskedRoundTripAtEveryLengthClass)
{
    const uint8_t key[4] = {0x01, 0x80, 0xFE, 0x37};
    // The lengths sit on both sides of each change of header form: 125 is the last 7-bit length,
    // 126 to 65535 use 16 bits, and 65536 upwards uses 64.
    for (size_t n : {0, 1, 7, 125, 126, 127, 65535, 65536, 70001}) {
        Bytes payload(n);
        // The pattern repeats only after 256 bytes, so a lost or shifted byte shows in the
        // comparison.
        for (size_t i = 0; i < n; ++i) payload[i] = uint8_t(i * 31 + 7);
        Bytes frame;
        WebSocket_AppendFrame(frame, WebSocketOpcode_Binary, true, payload.data(), n, key);
        EXPECT_EQ(frame.size(), WebSocket_FrameHeaderSize(n, true) + n);
        WebSocketReader server;
        WebSocketReader_Init(&server, WebSocketRole_Server, 1 << 20, 1 << 20);
        // 4093 is 4 * 1023 + 1, so successive cuts in a long payload fall at different places in
        // the four-byte key and the reader has to carry the mask phase across feeds.
        auto reads = ReadAll(server, frame, 4093);
        ASSERT_EQ(reads.size(), 1u) << n;
        EXPECT_EQ(reads[0].second, payload) << n;
    }
}

// Frames that end the connection, with the close code the reader asks for.
// An unknown opcode's fault names the frame's first byte and the bytes left
// from it on, for the server's console line.
TEST(WebSocketFrame, AnUnknownOpcodeKeepsItsHeader)
{
    WebSocketReader reader;
    WebSocketReader_Init(&reader, WebSocketRole_Client, 4096, 5000);
    const Bytes bytes = {0x81, 0x01, 'a', 0x83, 0x01, 'z', 'q'};
    WebSocketReader_Feed(&reader, bytes.data(), bytes.size());
    EXPECT_EQ(WebSocketReader_Next(&reader).kind, WebSocketRead_Message);
    const WebSocketRead fault = WebSocketReader_Next(&reader);
    EXPECT_EQ(fault.kind, WebSocketRead_Error);
    EXPECT_STREQ(fault.reason, WebSocket_UnknownOpcodeReason);
    EXPECT_EQ(fault.header, 0x83);
    // Counted from the faulty header: 0x83, 0x01, 'z' and 'q'. The 'q' lies beyond the frame's
    // one-byte payload but still counts; the message already read does not.
    EXPECT_EQ(fault.left, 4u);
}

TEST(WebSocketFrame, ProtocolFaultsCloseWithTheirCode)
{
    struct Case {
        const char* name;
        WebSocketRole role;
        Bytes bytes;
        uint16_t code;
    };
    // Several cases stop at the header, so the fault must be raised without waiting for a payload.
    // The 64-bit case over the cap declares 2^32 bytes, whose low 32 bits are zero and would pass
    // if the length were truncated; the 16-bit one declares 0x1001 = 4097, one over the frame cap.
    const Case cases[] = {
        {"unmasked frame to a server", WebSocketRole_Server, {0x81, 0x01, 'a'}, 1002},
        {"masked frame to a client", WebSocketRole_Client, {0x81, 0x81, 1, 2, 3, 4, 'a'}, 1002},
        {"reserved bit 1", WebSocketRole_Client, {0xC1, 0x01, 'a'}, 1002},
        {"reserved bit 3", WebSocketRole_Client, {0x91, 0x01, 'a'}, 1002},
        {"opcode 3", WebSocketRole_Client, {0x83, 0x00}, 1002},
        {"opcode 11", WebSocketRole_Client, {0x8B, 0x00}, 1002},
        {"fragmented ping", WebSocketRole_Client, {0x09, 0x00}, 1002},
        {"126-byte ping", WebSocketRole_Client, {0x89, 0x7E, 0x00, 0x7E}, 1002},
        {"continuation first", WebSocketRole_Client, {0x80, 0x01, 'a'}, 1002},
        {"text inside a fragmented message", WebSocketRole_Client, {0x01, 0x01, 'a', 0x81, 0x01, 'b'}, 1002},
        {"close of one byte", WebSocketRole_Client, {0x88, 0x01, 0x03}, 1002},
        {"close code 1005", WebSocketRole_Client, {0x88, 0x02, 0x03, 0xED}, 1002},
        {"close code 999", WebSocketRole_Client, {0x88, 0x02, 0x03, 0xE7}, 1002},
        {"64-bit length with the top bit", WebSocketRole_Client, {0x82, 0x7F, 0x80, 0, 0, 0, 0, 0, 0, 0}, 1002},
        {"frame over the cap", WebSocketRole_Client, {0x82, 0x7F, 0, 0, 0, 1, 0, 0, 0, 0}, 1009},
        {"frame over the cap, 16-bit", WebSocketRole_Client, {0x82, 0x7E, 0x10, 0x01}, 1009},
        {"message over the cap", WebSocketRole_Client,
         [] {
             // Each 3000-byte piece is under the frame cap of 4096, but together they make 6000,
             // over the message cap of 5000.
             Bytes b;
             Bytes piece(3000, 'x');
             for (int i = 0; i < 2; ++i)
                 WebSocket_AppendFrame(b, i ? WebSocketOpcode_Continuation : WebSocketOpcode_Text, i == 1,
                                       piece.data(), piece.size(), nullptr);
             return b;
         }(),
         1009},
    };
    for (const Case& c : cases) {
        for (size_t step : {size_t(1), size_t(64)}) {
            WebSocketReader reader;
            // The frame cap comes first, then the message cap.
            WebSocketReader_Init(&reader, c.role, 4096, 5000);
            auto reads = ReadAll(reader, c.bytes, step);
            ASSERT_FALSE(reads.empty()) << c.name;
            EXPECT_EQ(reads.back().first.kind, WebSocketRead_Error) << c.name;
            EXPECT_EQ(reads.back().first.closeCode, c.code) << c.name;
            // Nothing is taken after the fault.
            WebSocketReader_Feed(&reader, "\x81\x00", 2);
            // The two bytes fed are a complete empty text frame, which a client reader still
            // running would return as a message.
            EXPECT_EQ(WebSocketReader_Next(&reader).kind, WebSocketRead_None) << c.name;
        }
    }
}

TEST(WebSocketFrame, ControlFramesBetweenFragmentsAndCloseCodes)
{
    Bytes b;
    WebSocket_AppendFrame(b, WebSocketOpcode_Binary, false, "ab", 2, nullptr);
    WebSocket_AppendFrame(b, WebSocketOpcode_Ping, true, "p", 1, nullptr);
    WebSocket_AppendFrame(b, WebSocketOpcode_Continuation, false, "", 0, nullptr);
    WebSocket_AppendFrame(b, WebSocketOpcode_Pong, true, "", 0, nullptr);
    WebSocket_AppendFrame(b, WebSocketOpcode_Continuation, true, "cd", 2, nullptr);
    WebSocket_AppendFrame(b, WebSocketOpcode_Text, true, "", 0, nullptr);
    const uint8_t close[] = {0x0F, 0xA0, 'b', 'y', 'e'};  // 4000
    WebSocket_AppendFrame(b, WebSocketOpcode_Close, true, close, 5, nullptr);
    WebSocket_AppendFrame(b, WebSocketOpcode_Text, true, "late", 4, nullptr);
    // One byte at a time, ReadAll stops before "late" is fed. In one piece, "late" is already in
    // the reader when the close is read, so the final None shows that it is discarded.
    for (size_t step : {size_t(1), b.size()}) {
        WebSocketReader reader;
        WebSocketReader_Init(&reader, WebSocketRole_Client, 4096, 4096);
        auto reads = ReadAll(reader, b, step);
        // Seven frames up to the close give five reads: the ping and pong come out at once, ahead
        // of the message they interrupt, and its three fragments, one of them empty, give a single
        // read.
        ASSERT_EQ(reads.size(), 5u);
        EXPECT_EQ(reads[0].first.kind, WebSocketRead_Ping);
        EXPECT_EQ(Text(reads[0].second), "p");
        EXPECT_EQ(reads[1].first.kind, WebSocketRead_Pong);
        EXPECT_EQ(reads[2].first.kind, WebSocketRead_Message);
        // The kind comes from the first fragment's opcode, as continuations carry none of their
        // own.
        EXPECT_FALSE(reads[2].first.text);
        EXPECT_EQ(Text(reads[2].second), "abcd");
        EXPECT_EQ(reads[3].first.kind, WebSocketRead_Message);
        EXPECT_TRUE(reads[3].first.text);
        EXPECT_EQ(reads[3].second.size(), 0u);
        EXPECT_EQ(reads[4].first.kind, WebSocketRead_Close);
        EXPECT_EQ(reads[4].first.closeCode, 4000);
        EXPECT_EQ(WebSocketReader_Next(&reader).kind, WebSocketRead_None);
    }
    // A close without a code is a clean close with code 0.
    WebSocketReader reader;
    WebSocketReader_Init(&reader, WebSocketRole_Client, 4096, 4096);
    auto reads = ReadAll(reader, {0x88, 0x00}, 2);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].first.kind, WebSocketRead_Close);
    EXPECT_EQ(reads[0].first.closeCode, 0);
}

TEST(WebSocketFrame, MaskPhaseMatchesBytewiseMasking)
{
    const uint8_t key[4] = {0x12, 0x34, 0x56, 0x78};
    for (size_t phase = 0; phase < 4; ++phase) {
        // 37 is not a multiple of 4 or 8, so a masking loop that works in words also has a tail to
        // handle.
        Bytes bytes(37), expect(37);
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = uint8_t(i);
            // `phase` is the key index for the first byte: at phase 3, byte 0 uses key[3] and byte
            // 1 wraps to key[0], giving 0x01 ^ 0x12 = 0x13.
            expect[i] = uint8_t(i) ^ key[(i + phase) & 3];
        }
        WebSocket_Mask(bytes.data(), bytes.size(), key, phase);
        EXPECT_EQ(bytes, expect) << phase;
    }
}

}  // namespace
