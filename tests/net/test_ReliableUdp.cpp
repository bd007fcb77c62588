// Reliable UDP between two in-memory ends: resends until acknowledged,
// duplicates dropped, checksums, acknowledgement lists, the caps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/Crc32.h"
#include "net/ReliableUdp.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One datagram as the send hook saw it. The bytes are copied, so a record outlives the buffer it
// was sent from.
struct Sent {
    int socket;
    std::string address;
    int port;
    Bytes bytes;
};

struct Wire {
    std::vector<Sent> sent;
    int result = 0;  // 0: the length; else this value
};

// Stands in for the socket send. It records the datagram before it looks at `result`, so a send
// told to fail still leaves its bytes in `sent`.
int Capture(void* context, int socket, const char* address, int port, const uint8_t* bytes, size_t length)
{
    Wire* wire = static_cast<Wire*>(context);
    wire->sent.push_back({socket, address, port, Bytes(bytes, bytes + length)});
    return wire->result ? wire->result : int(length);
}

// One side of a conversation. `state.context` points at this object's own `wire`, so an End must
// stay where it was built: a copy would go on recording into the original's wire.
struct End {
    Wire wire;
    ReliableUdp state;
    End()
    {
        state.send = Capture;
        state.context = &wire;
    }
    // Hands every captured datagram to `other`; the payloads it lets through.
    std::vector<std::string> DeliverTo(End& other, int64_t now)
    {
        std::vector<std::string> out;
        // The list is taken out first, so each datagram is handed over once and the next call sees
        // only what was sent since.
        std::vector<Sent> sent = std::move(wire.sent);
        wire.sent.clear();
        for (const Sent& s : sent) {
            const uint8_t* payload;
            size_t length;
            if (ReliableUdp_Receive(&other.state, 0, s.bytes.data(), s.bytes.size(), "127.0.0.1", 5000, now, &payload,
                                    &length))
                out.emplace_back(reinterpret_cast<const char*>(payload), length);
        }
        return out;
    }
};

// Times here are in microseconds.
constexpr int64_t kSecond = 1000000;

TEST(ReliableUdp, ResentUntilAcknowledgedAndDeliveredOnce)
{
    End a, b;
    EXPECT_EQ(ReliableUdp_Send(&a.state, 0, "127.0.0.1", 6000, "hello", 5, 0), 5);
    // Copied now because DeliverTo empties `wire.sent`.
    Bytes first = a.wire.sent[0].bytes;
    EXPECT_EQ(a.DeliverTo(b, 0), std::vector<std::string>{"hello"});
    // Not acknowledged within 3 s: sent again; the copy is a duplicate.
    ReliableUdp_Process(&a.state, 3 * kSecond + 1);
    ASSERT_EQ(a.wire.sent.size(), 1u);
    // The resend is byte for byte the first datagram, sequence number included, which lets b tell
    // it is a duplicate.
    EXPECT_EQ(a.wire.sent[0].bytes, first);
    EXPECT_TRUE(a.DeliverTo(b, 3 * kSecond + 1).empty());
    // b acknowledges after a second; once a has that list it stops resending.
    ReliableUdp_Process(&b.state, 4 * kSecond + 2);
    ASSERT_EQ(b.wire.sent.size(), 1u);
    // Empty because an acknowledgement list is consumed inside Receive and yields no payload; its
    // effect shows in a's resend queue.
    EXPECT_TRUE(b.DeliverTo(a, 4 * kSecond + 2).empty());
    EXPECT_EQ(a.state.resends.size(), 0u);
    // More than 3 s after the resend at 3 s + 1, so "hello" would go out again here if it were
    // still queued.
    ReliableUdp_Process(&a.state, 7 * kSecond + 3);
    // All a sends now is its own list acknowledging b's list.
    ASSERT_EQ(a.wire.sent.size(), 1u);
    EXPECT_EQ(a.wire.sent[0].bytes[4], ReliableUdp_Acks);
}

TEST(ReliableUdp, DamagedShortAndUnknownDatagramsAreDropped)
{
    End a, b;
    ReliableUdp_Send(&a.state, 0, "127.0.0.1", 6000, "payload", 7, 0);
    Bytes good = a.wire.sent[0].bytes;
    a.wire.sent.clear();
    const uint8_t* payload;
    size_t length;
    // One bit is flipped in each byte in turn, the checksum's own bytes included.
    for (size_t i = 0; i < good.size(); ++i) {
        Bytes flipped = good;
        flipped[i] ^= 0x20;
        EXPECT_FALSE(ReliableUdp_Receive(&b.state, 0, flipped.data(), flipped.size(), "h", 1, 0, &payload, &length))
            << i;
    }
    EXPECT_FALSE(ReliableUdp_Receive(&b.state, 0, good.data(), 11, "h", 1, 0, &payload, &length));
    // Build gives this a valid checksum, so it is the unknown type 7 that gets it dropped.
    Bytes unknown = ReliableUdp_Build(7, 5, "x", 1);
    EXPECT_FALSE(ReliableUdp_Receive(&b.state, 0, unknown.data(), unknown.size(), "h", 1, 0, &payload, &length));
    // In a plain datagram the sequence field at offset 8 is payload too: 0x64636261 is stored low
    // byte first as "abcd", and "e" follows it.
    Bytes plain = ReliableUdp_Build(ReliableUdp_Plain, 0x64636261, "e", 1);
    ASSERT_TRUE(ReliableUdp_Receive(&b.state, 0, plain.data(), plain.size(), "h", 1, 0, &payload, &length));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(payload), length), "abcde");
    // A plain datagram shorter than a data header: its payload from offset 8.
    for (const std::string body : {"", "ab", "abc"}) {
        // The vector starts zeroed, so the type at offset 4 is 0, which Receive takes as plain.
        Bytes shortPlain(8 + body.size());
        std::memcpy(shortPlain.data() + 8, body.data(), body.size());
        // The checksum covers everything after its own four bytes: for "ab" that is 6 of the 10
        // bytes.
        const uint32_t crc = Crc32_Buffer(shortPlain.data() + 4, int32_t(shortPlain.size() - 4));
        std::memcpy(shortPlain.data(), &crc, 4);
        ASSERT_TRUE(ReliableUdp_Receive(&b.state, 0, shortPlain.data(), shortPlain.size(), "h", 1, 0, &payload,
                                        &length))
            << body;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(payload), length), body);
        // A data datagram that short has no sequence number: dropped.
        shortPlain[4] = ReliableUdp_Data;
        // The type byte is under the checksum, so it is computed again; otherwise the drop would
        // only prove a bad checksum.
        const uint32_t dataCrc = Crc32_Buffer(shortPlain.data() + 4, int32_t(shortPlain.size() - 4));
        std::memcpy(shortPlain.data(), &dataCrc, 4);
        EXPECT_FALSE(ReliableUdp_Receive(&b.state, 0, shortPlain.data(), shortPlain.size(), "h", 1, 0, &payload,
                                         &length))
            << body;
    }
    // Neither dropped nor plain datagrams create a peer entry.
    EXPECT_TRUE(b.state.peers.empty());
}

TEST(ReliableUdp, SendResultsAndFailedResends)
{
    End a;
    a.wire.result = -2;
    EXPECT_EQ(ReliableUdp_Send(&a.state, 0, "h", 1, "x", 1, 0), -2);
    // The datagram is 13 bytes, a 12-byte header and "x", so 12 is a short send and gives -4,
    // while a negative result is passed on as it is.
    a.wire.result = 12;
    EXPECT_EQ(ReliableUdp_Send(&a.state, 0, "h", 1, "x", 1, 0), -4);
    // A first send that failed is still queued; a resend that fails is not.
    EXPECT_EQ(a.state.resends.size(), 2u);
    a.wire.result = -1;
    ReliableUdp_Process(&a.state, 4 * kSecond);
    EXPECT_TRUE(a.state.resends.empty());
    // An entry has to leave the queue and the sequence index together.
    EXPECT_TRUE(a.state.bySequence.empty());
}

TEST(ReliableUdp, FullRingIsAcknowledgedAtOnce)
{
    End a, b;
    // With a ring of 255 this sends 265 messages, all at time 0, so b's list can only come from
    // the full ring and not from its timer.
    for (int i = 0; i < ReliableUdp_RingSize + 10; ++i) {
        std::string text = std::to_string(i);
        ReliableUdp_Send(&a.state, 0, "h", 1, text.data(), text.size(), 0);
    }
    EXPECT_EQ(a.DeliverTo(b, 0).size(), size_t(ReliableUdp_RingSize + 10));
    // One list went out when the ring filled; it acknowledges all 255.
    ASSERT_EQ(b.wire.sent.size(), 1u);
    // Each acknowledged sequence number takes four bytes, 1020 for the full ring.
    EXPECT_EQ(b.wire.sent[0].bytes.size(), ReliableUdp_HeaderSize + 4 * ReliableUdp_RingSize);
    b.DeliverTo(a, 0);
    // 265 sent less 255 acknowledged; the last ten wait in b's ring for the next list.
    EXPECT_EQ(a.state.resends.size(), 10u);
}

TEST(ReliableUdp, PeerCapAndForgottenSockets)
{
    End a, b;
    b.state.maxPeers = 2;
    const uint8_t* payload;
    size_t length;
    // The address is the same each time, so the port alone makes a new peer, and the third exceeds
    // the cap of 2.
    for (int port = 1; port <= 3; ++port) {
        Bytes d = ReliableUdp_Build(ReliableUdp_Data, port, "x", 1);
        EXPECT_EQ(ReliableUdp_Receive(&b.state, 0, d.data(), d.size(), "h", port, 0, &payload, &length), port <= 2);
    }
    ReliableUdp_Send(&a.state, 3, "h", 1, "x", 1, 0);
    ReliableUdp_Send(&a.state, 4, "h", 1, "y", 1, 0);
    // The two messages differ in socket but not in destination, so entries are dropped by socket.
    ReliableUdp_ForgetSocket(&a.state, 3);
    ASSERT_EQ(a.state.resends.size(), 1u);
    EXPECT_EQ(a.state.resends.front().socket, 4);
    // Forgetting a socket also drops the peers heard on it, here ports 1 and 2 on socket 0.
    ReliableUdp_ForgetSocket(&b.state, 0);
    EXPECT_TRUE(b.state.peers.empty());
}

}  // namespace
