// Reliable UDP: sending with resends, receiving with checks, duplicates and
// acknowledgement lists.
#include "net/ReliableUdp.h"

#include <cstring>

#include "host/Console.h"
#include "host/Crc32.h"

namespace {

// Both are in the unit of the `now` values passed in: for microseconds, one second and three.
// Acknowledgements wait less than resends, so on a working link they normally arrive before the
// sender repeats itself.
constexpr int64_t kAckInterval = 1000000;
constexpr int64_t kResendInterval = 3000000;

// Little-endian, put together byte by byte, so it works at any alignment and on any host: 78 56 34
// 12 reads as 0x12345678.
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void WriteU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

int32_t NextSequence(ReliableUdp* state)
{
    int32_t s = state->sequence;
    // Wraps past the largest number without signed overflow.
    state->sequence = s == INT32_MAX ? 1 : s + 1;
    return s;
}

// Appending with `now` keeps `resends` ordered by last send, oldest first, which
// ReliableUdp_Process relies on. List iterators stay valid while other entries come and go, so
// `bySequence` can store them.
void Queue(ReliableUdp* state, int socket, const char* address, int port, int32_t sequence,
           std::vector<uint8_t> datagram, int64_t now)
{
    ReliableUdpResend entry;
    entry.sequence = sequence;
    entry.datagram = std::move(datagram);
    entry.address = address;
    entry.port = port;
    entry.socket = socket;
    entry.lastSent = now;
    state->resends.push_back(std::move(entry));
    state->bySequence[sequence] = std::prev(state->resends.end());
}

// The iterator is taken by value on purpose: a caller passes the one stored in `bySequence`, and
// the first line destroys that map entry.
void Drop(ReliableUdp* state, std::list<ReliableUdpResend>::iterator it)
{
    state->bySequence.erase(it->sequence);
    state->resends.erase(it);
}

// A peer is the address, port and local socket together, so one remote end reached through two
// sockets has two separate rings.
ReliableUdpPeer* FindPeer(ReliableUdp* state, int socket, const char* address, int port)
{
    for (ReliableUdpPeer& peer : state->peers)
        if (peer.port == port && peer.socket == socket && peer.address == address) return &peer;
    return nullptr;
}

void SendAcks(ReliableUdp* state, ReliableUdpPeer& peer, int64_t now)
{
    // The pending numbers run from `acked` up to `next`, round the end of the ring. With 255
    // slots, `acked` 250 and `next` 3 this gives (3 - 250 + 255) % 255 = 8: slots 250 to 254, then
    // 0 to 2.
    int n = (peer.next - peer.acked + ReliableUdp_RingSize) % ReliableUdp_RingSize;
    // An empty ring and a full one both have `next` equal to `acked`, and only the count tells
    // them apart.
    if (peer.count == 0) return;
    // A full ring has next == acked: all 255 numbers are pending.
    if (n == 0) n = ReliableUdp_RingSize;
    std::vector<uint8_t> numbers(size_t(n) * 4);
    for (int i = 0; i < n; ++i)
        WriteU32(numbers.data() + 4 * i, uint32_t(peer.ring[(peer.acked + i) % ReliableUdp_RingSize]));
    // The list takes a number from the same counter as data and is queued like data, so it is
    // resent until the peer acknowledges it in turn.
    int32_t sequence = NextSequence(state);
    std::vector<uint8_t> datagram = ReliableUdp_Build(ReliableUdp_Acks, sequence, numbers.data(), numbers.size());
    state->send(state->context, peer.socket, peer.address.c_str(), peer.port, datagram.data(), datagram.size());
    Queue(state, peer.socket, peer.address.c_str(), peer.port, sequence, std::move(datagram), now);
    // Only the pending range is emptied. The numbers stay in the ring, where RecordSequence still
    // needs them to recognise duplicates.
    peer.acked = peer.next;
    peer.count = 0;
    peer.lastAcks = now;
}

// False for a number already seen from the peer (or a peer that cannot be
// taken); else records it.
bool RecordSequence(ReliableUdp* state, int socket, const char* address, int port, int32_t sequence, int64_t now)
{
    ReliableUdpPeer* peer = FindPeer(state, socket, address, port);
    if (!peer) {
        if (state->peers.size() >= state->maxPeers) {
            DebugConsole.Output("RELY: too many peers, discarding packet from %s:%d\n", address, port);
            return false;
        }
        state->peers.emplace_back();
        peer = &state->peers.back();
        peer->address = address;
        peer->port = port;
        peer->socket = socket;
        peer->lastAcks = now;
        // Zero is never a sequence number, so the empty ring holds none.
    } else {
        // Searches the whole ring, including numbers already acknowledged, because a resend may
        // cross its acknowledgement on the way.
        for (int32_t seen : peer->ring)
            if (seen == sequence) {
                DebugConsole.Output("Already received packet %d from %s:%d\n", sequence, address, port);
                return false;
            }
    }
    peer->ring[peer->next] = sequence;
    peer->next = (peer->next + 1) % ReliableUdp_RingSize;
    ++peer->count;
    // A full ring is acknowledged at once rather than overwritten before the
    // timer would have sent it.
    if (peer->count >= ReliableUdp_RingSize) SendAcks(state, *peer, now);
    return true;
}

}  // namespace

std::vector<uint8_t> ReliableUdp_Build(uint32_t type, int32_t sequence, const void* payload, size_t length)
{
    std::vector<uint8_t> datagram(ReliableUdp_HeaderSize + length);
    WriteU32(datagram.data() + 4, type);
    WriteU32(datagram.data() + 8, uint32_t(sequence));
    if (length > 0) std::memcpy(datagram.data() + ReliableUdp_HeaderSize, payload, length);
    // Written last, because the checksum covers everything after its own four bytes: type,
    // sequence and payload.
    WriteU32(datagram.data(), Crc32_Buffer(datagram.data() + 4, int32_t(datagram.size() - 4)));
    return datagram;
}

int ReliableUdp_Send(ReliableUdp* state, int socket, const char* address, int port, const void* payload,
                     size_t length, int64_t now)
{
    int32_t sequence = NextSequence(state);
    std::vector<uint8_t> datagram = ReliableUdp_Build(ReliableUdp_Data, sequence, payload, length);
    int sent = state->send(state->context, socket, address, port, datagram.data(), datagram.size());
    // Queued whatever the send gave: a first send that failed is retried.
    Queue(state, socket, address, port, sequence, std::move(datagram), now);
    // A negative send result is passed on, and one with no payload byte beyond the header gives
    // -4. The datagram is queued in both cases, so an error here does not mean it will never
    // arrive.
    if (sent < 0) return sent;
    if (sent <= int(ReliableUdp_HeaderSize)) return -4;
    return sent - int(ReliableUdp_HeaderSize);
}

bool ReliableUdp_Receive(ReliableUdp* state, int socket, const uint8_t* datagram, size_t length,
                         const char* address, int port, int64_t now, const uint8_t** payload, size_t* payloadLength)
{
    // A plain datagram needs its checksum and type word only; the others
    // their sequence number too.
    if (length < ReliableUdp_PlainHeaderSize || length > size_t(INT32_MAX)) return false;
    // The length was limited to INT32_MAX above, so the cast cannot turn negative. Nothing else in
    // the datagram is used until the checksum matches.
    if (Crc32_Buffer(datagram + 4, int32_t(length - 4)) != ReadU32(datagram)) {
        DebugConsole.Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", address, port);
        return false;
    }
    uint32_t type = ReadU32(datagram + 4);
    if (type != ReliableUdp_Plain && length < ReliableUdp_HeaderSize) return false;
    int32_t sequence = type == ReliableUdp_Plain ? 0 : int32_t(ReadU32(datagram + 8));
    switch (type) {
    case ReliableUdp_Plain:
        *payload = datagram + ReliableUdp_PlainHeaderSize;
        *payloadLength = length - ReliableUdp_PlainHeaderSize;
        return true;
    case ReliableUdp_Data:
        if (!RecordSequence(state, socket, address, port, sequence, now)) return false;
        *payload = datagram + ReliableUdp_HeaderSize;
        *payloadLength = length - ReliableUdp_HeaderSize;
        return true;
    case ReliableUdp_Acks:
        // A list that was seen before is skipped whole. Numbers without a queued datagram are
        // ignored, and so are one to three stray bytes at the end.
        if (RecordSequence(state, socket, address, port, sequence, now)) {
            for (size_t at = ReliableUdp_HeaderSize; at + 4 <= length; at += 4) {
                auto found = state->bySequence.find(int32_t(ReadU32(datagram + at)));
                if (found != state->bySequence.end()) Drop(state, found->second);
            }
        }
        // Here false means there is nothing for the caller to deliver, not that the datagram was
        // bad.
        return false;
    default:
        DebugConsole.Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
        return false;
    }
}

void ReliableUdp_Process(ReliableUdp* state, int64_t now)
{
    for (ReliableUdpPeer& peer : state->peers)
        if (now - peer.lastAcks > kAckInterval) SendAcks(state, peer, now);
    // The front entry is the one sent longest ago, so the loop can stop at the first that is not
    // due. A resent entry gets `now` and moves to the back, which keeps the order and ends the
    // loop; a failed resend gives the datagram up.
    while (!state->resends.empty() && now - state->resends.front().lastSent > kResendInterval) {
        auto it = state->resends.begin();
        int sent = state->send(state->context, it->socket, it->address.c_str(), it->port, it->datagram.data(),
                               it->datagram.size());
        if (sent < 0) {
            Drop(state, it);
            continue;
        }
        it->lastSent = now;
        state->resends.splice(state->resends.end(), state->resends, it);
    }
}

// Drops everything still queued for the socket and its peers' rings, so a later socket with the
// same index starts without old duplicates or resends. The next iterator is taken first because
// Drop erases the current one.
void ReliableUdp_ForgetSocket(ReliableUdp* state, int socket)
{
    for (auto it = state->resends.begin(); it != state->resends.end();) {
        auto next = std::next(it);
        if (it->socket == socket) Drop(state, it);
        it = next;
    }
    std::erase_if(state->peers, [socket](const ReliableUdpPeer& peer) { return peer.socket == socket; });
}
