// Engine packets out of received bytes: split reads, the carry-over store,
// bad magic, raw and datagram delivery, the length cap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/Network_Packet.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Packet(const std::string& text)
{
    Bytes b;
    NetworkPacket_Append(b, text.data(), uint32_t(text.size()));
    return b;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Feeds the reads in turn and collects payloads; "!" marks a malformed drop.
std::vector<std::string> Unpack(NetworkUnpacker& u, NetworkUnpackMode mode, const std::vector<Bytes>& reads)
{
    std::vector<std::string> out;
    for (const Bytes& read : reads) {
        const uint8_t* begin = read.data();
        const uint8_t* end = read.data() + read.size();
        for (;;) {
            const uint8_t* payload;
            size_t length;
            NetworkUnpackResult r = NetworkPacket_Unpack(&u, mode, &begin, end, &payload, &length);
            if (r == NetworkUnpack_Malformed) out.push_back("!");
            if (r != NetworkUnpack_Payload) break;
            out.emplace_back(reinterpret_cast<const char*>(payload), length);
        }
    }
    return out;
}

TEST(NetworkPacket, StreamReassembly)
{
    using V = std::vector<std::string>;
    Bytes a = Packet("first"), b = Packet("second"), empty = Packet("");
    Bytes both = Join({a, b});
    size_t half = a.size() + b.size() / 2;
    NetworkUnpacker u;
    // One and a half packets, then the rest.
    EXPECT_EQ(Unpack(u, NetworkUnpack_Stream, {Bytes(both.begin(), both.begin() + half),
                                               Bytes(both.begin() + half, both.end())}),
              (V{"first", "second"}));
    // A header split inside its length field, and L = 0.
    EXPECT_EQ(Unpack(u, NetworkUnpack_Stream, {Bytes(a.begin(), a.begin() + 9), Bytes(a.begin() + 9, a.end()), empty}),
              (V{"first", ""}));
    // One byte at a time.
    std::vector<Bytes> bytes;
    for (uint8_t c : Join({a, empty, b})) bytes.push_back({c});
    EXPECT_EQ(Unpack(u, NetworkUnpack_Stream, bytes), (V{"first", "", "second"}));
    EXPECT_TRUE(u.store.empty() || u.storeBegin == u.store.size());
}

TEST(NetworkPacket, MalformedStreamDataIsDroppedAndTheNextReadStartsAfresh)
{
    using V = std::vector<std::string>;
    Bytes badMagic = Packet("x");
    badMagic[0] ^= 1;
    Bytes badHeader = Packet("x");
    badHeader[4] = 13;
    Bytes tooLong = Packet("");
    tooLong[8] = 0x01, tooLong[9] = 0x00, tooLong[10] = 0x01;  // 65537 bytes announced
    for (const Bytes& bad : {badMagic, badHeader, tooLong}) {
        NetworkUnpacker u;
        u.maxPacket = 65536;
        EXPECT_EQ(Unpack(u, NetworkUnpack_Stream, {Join({bad, Packet("lost")}), Packet("kept")}), (V{"!", "kept"}));
    }
    // A debugger packet is handed out whole, header included.
    Bytes debug(50, 0);
    debug[0] = 0xDE, debug[1] = 0xC0, debug[2] = 0x11, debug[3] = 0xBE, debug[4] = 44, debug[8] = 50;
    NetworkUnpacker u;
    auto out = Unpack(u, NetworkUnpack_Stream, {Bytes(debug.begin(), debug.begin() + 20), Bytes(debug.begin() + 20, debug.end())});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), 50u);
}

// The second word of a debugger packet is a marker: any total that holds
// the command (16 and up) is a packet; a smaller one or another marker is
// malformed.
TEST(NetworkPacket, DebuggerPacketTotals)
{
    struct Case {
        uint8_t marker, total;
        const char* expect;
    } cases[] = {{44, 16, "16"}, {44, 20, "20"}, {44, 15, "!"}, {44, 0, "!"}, {16, 16, "!"}};
    for (const Case& c : cases) {
        Bytes debug(c.total < 16 ? 16 : c.total, 0);
        debug[0] = 0xDE, debug[1] = 0xC0, debug[2] = 0x11, debug[3] = 0xBE, debug[4] = c.marker, debug[8] = c.total;
        NetworkUnpacker u;
        auto out = Unpack(u, NetworkUnpack_Stream, {debug});
        ASSERT_FALSE(out.empty()) << int(c.total);
        EXPECT_EQ(out[0] == "!" ? std::string("!") : std::to_string(out[0].size()), c.expect) << int(c.total);
    }
}

TEST(NetworkPacket, RawAndDatagramDelivery)
{
    using V = std::vector<std::string>;
    Bytes a = Packet("hello");
    NetworkUnpacker u;
    // Raw: the header is part of the data.
    auto raw = Unpack(u, NetworkUnpack_Raw, {a});
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0].size(), a.size());
    // Datagrams: a valid packet loses its header; anything else comes whole.
    Bytes truncated(a.begin(), a.end() - 1);
    EXPECT_EQ(Unpack(u, NetworkUnpack_Datagram, {a, {'h', 'i'}, Bytes{'n', 'o', 'h', 'e', 'a', 'd', 'e', 'r', 'a', 't', 'a', 'l', 'l'}}),
              (V{"hello", "hi", "noheaderatall"}));
    auto whole = Unpack(u, NetworkUnpack_Datagram, {truncated});
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].size(), truncated.size());
}

TEST(NetworkPacket, HandshakeMessages)
{
    uint8_t reply[16], accept[12];
    NetworkHandshake_WriteReply(reply);
    NetworkHandshake_WriteAccept(accept);
    EXPECT_TRUE(NetworkHandshake_IsReply(reply, 16));
    EXPECT_FALSE(NetworkHandshake_IsReply(reply, 15));
    EXPECT_TRUE(NetworkHandshake_IsAccept(accept, 12));
    EXPECT_FALSE(NetworkHandshake_IsAccept(reply, 12));
    reply[8] = 17;
    EXPECT_FALSE(NetworkHandshake_IsReply(reply, 16));
    EXPECT_TRUE(NetworkHandshake_IsGreeting(reinterpret_cast<const uint8_t*>("DV:Roradi-Connect"), 18));
    EXPECT_FALSE(NetworkHandshake_IsGreeting(reinterpret_cast<const uint8_t*>("DV:Roradi-Connecx"), 18));
    EXPECT_EQ(NetworkHandshake_GreetingSize, 18u);
    // The four words differ from each other and from the magics.
    const uint32_t words[] = {NetworkHandshake_Reply1, NetworkHandshake_Reply2, NetworkHandshake_Accept1,
                              NetworkHandshake_Accept2, NetworkPacket_Magic, NetworkPacket_DebugMagic};
    for (size_t i = 0; i < 6; ++i)
        for (size_t j = i + 1; j < 6; ++j) EXPECT_NE(words[i], words[j]);
}

}  // namespace
