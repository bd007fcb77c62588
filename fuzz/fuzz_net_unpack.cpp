// libFuzzer target: any bytes as engine packets on a stream (split where
// the first byte says), as a datagram and raw, and as reliable-UDP
// datagrams into one state that also sends and resends. Every payload
// handed out lies inside the bytes held, the carry-over store stays under
// the packet cap, and the peer list under its cap.
#include <cstdint>
#include <cstring>

#include "net/Network_Packet.h"
#include "net/ReliableUdp.h"

namespace {

constexpr uint32_t kMaxPacket = 1 << 16;

void Touch(const uint8_t* p, size_t n)
{
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum = uint8_t(sum + p[i]);
}

void Unpack(const uint8_t* data, size_t size, NetworkUnpackMode mode, size_t step)
{
    NetworkUnpacker u;
    u.maxPacket = kMaxPacket;
    for (size_t at = 0; at < size; at += step) {
        const uint8_t* begin = data + at;
        const uint8_t* end = begin + (step < size - at ? step : size - at);
        for (;;) {
            const uint8_t* payload;
            size_t length;
            NetworkUnpackResult r = NetworkPacket_Unpack(&u, mode, &begin, end, &payload, &length);
            if (r != NetworkUnpack_Payload) break;
            Touch(payload, length);
        }
        if (begin != end) __builtin_trap();
        if (u.store.size() > kMaxPacket + 44 + step) __builtin_trap();
    }
}

int Discard(void*, int, const char*, int, const uint8_t*, size_t length)
{
    return int(length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    size_t step = size_t(data[0] % 29) + 1;
    Unpack(data + 1, size - 1, NetworkUnpack_Stream, step);
    Unpack(data + 1, size - 1, NetworkUnpack_Datagram, size);
    Unpack(data + 1, size - 1, NetworkUnpack_Raw, step);

    // Reliable UDP: the input cut into datagrams at each 0xFF byte, from
    // senders picked by the byte before the cut, with time moving on.
    ReliableUdp state;
    state.send = Discard;
    state.maxPeers = 8;
    int64_t now = 0;
    size_t start = 1;
    for (size_t i = 1; i <= size; ++i) {
        if (i < size && data[i] != 0xFF) continue;
        const uint8_t* payload;
        size_t length;
        int port = i > 1 ? data[i - 1] & 15 : 0;
        if (ReliableUdp_Receive(&state, port & 1, data + start, i - start, "10.0.0.1", port, now, &payload,
                                &length)) {
            Touch(payload, length);
            ReliableUdp_Send(&state, port & 1, "10.0.0.1", port, payload, length, now);
        }
        now += 700000;
        ReliableUdp_Process(&state, now);
        start = i + 1;
    }
    if (state.peers.size() > state.maxPeers) __builtin_trap();
    return 0;
}
