// Reliable UDP: datagrams with a checksum and a sequence number, kept and
// resent every 3 s until the peer acknowledges them; received ones checked,
// freed of duplicates and acknowledged about once a second (or as soon as a
// peer's ring of 255 numbers fills). Both ends must use it.
//
// Datagram (little-endian): CRC-32 of bytes 4.. (no final inversion), type
// word (0 plain, 1 data, 2 acknowledgement list), sequence number, then the
// payload (type 1) or the acknowledged numbers (type 2). A type 0 datagram's
// payload starts at offset 8 (it may be empty); any other datagram under 12
// bytes is dropped.
//
// The state is one object owned by the socket table; it sends through a
// function it is given so that the table's own send path (and a test's
// capture) decides where bytes go. Times are microseconds of Timing_Time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

constexpr size_t ReliableUdp_HeaderSize = 12;
constexpr size_t ReliableUdp_PlainHeaderSize = 8;
constexpr int ReliableUdp_RingSize = 255;

enum ReliableUdpType : uint32_t {
    ReliableUdp_Plain = 0,
    ReliableUdp_Data = 1,
    ReliableUdp_Acks = 2,
};

// Sends one datagram from socket `socket` to address:port; the bytes sent,
// or a negative error.
using ReliableUdpSendFn = int (*)(void* context, int socket, const char* address, int port, const uint8_t* bytes,
                                  size_t length);

struct ReliableUdpPeer {
    std::string address;
    int port = 0;
    int socket = 0;
    int32_t ring[ReliableUdp_RingSize] = {};
    // Numbers in [acked, next) (modulo the ring) are received and not yet
    // acknowledged.
    int acked = 0;
    int next = 0;
    int count = 0;
    int64_t lastAcks = 0;
};

struct ReliableUdpResend {
    int32_t sequence = 0;
    std::vector<uint8_t> datagram;
    std::string address;
    int port = 0;
    int socket = 0;
    int64_t lastSent = 0;
};

struct ReliableUdp {
    ReliableUdpSendFn send = nullptr;
    void* context = nullptr;
    int32_t sequence = 1;
    // Peers past this many are not taken: their datagrams are dropped, so a
    // flood of spoofed senders cannot grow the list without end.
    size_t maxPeers = 4096;
    std::vector<ReliableUdpPeer> peers;
    // In order of last send; `bySequence` finds an entry for an
    // acknowledgement in constant time.
    std::list<ReliableUdpResend> resends;
    std::unordered_map<int32_t, std::list<ReliableUdpResend>::iterator> bySequence;
};

// Builds a datagram of `type` with `sequence` around `length` bytes.
std::vector<uint8_t> ReliableUdp_Build(uint32_t type, int32_t sequence, const void* payload, size_t length);

// Sends `length` bytes reliably; the builtin's result: the payload bytes
// sent, the negative send error, or -4 when the header did not go out.
int ReliableUdp_Send(ReliableUdp* state, int socket, const char* address, int port, const void* payload,
                     size_t length, int64_t now);

// Takes one received datagram: true with the payload for game code; false
// for a dropped datagram (bad checksum, short, unknown type, duplicate,
// acknowledgement list).
bool ReliableUdp_Receive(ReliableUdp* state, int socket, const uint8_t* datagram, size_t length,
                         const char* address, int port, int64_t now, const uint8_t** payload, size_t* payloadLength);

// The per-frame service: acknowledgement lists older than 1 s, resends due
// after 3 s.
void ReliableUdp_Process(ReliableUdp* state, int64_t now);

// A destroyed socket's peers and resend entries go with it, so that a new
// socket taking its index inherits neither.
void ReliableUdp_ForgetSocket(ReliableUdp* state, int socket);
