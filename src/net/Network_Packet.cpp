// Engine packets: header writing, the unpacker and the handshake messages.
#include "net/Network_Packet.h"

#include <cstring>

namespace {

// Needs four readable bytes; callers check the length first.
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Lowest byte first on any machine: 0x0102 is stored as 02 01 00 00.
void WriteU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

}  // namespace

void NetworkHandshake_WriteReply(uint8_t out[16])
{
    WriteU32(out, NetworkHandshake_Reply1);
    WriteU32(out + 4, NetworkHandshake_Reply2);
    // The third word is the message's own size in bytes, which the matching Is function checks.
    WriteU32(out + 8, 16);
    // Sent as zero, but NetworkHandshake_IsReply does not look at it.
    WriteU32(out + 12, 0);
}

void NetworkHandshake_WriteAccept(uint8_t out[12])
{
    WriteU32(out, NetworkHandshake_Accept1);
    WriteU32(out + 4, NetworkHandshake_Accept2);
    WriteU32(out + 8, 12);
}

bool NetworkHandshake_IsReply(const uint8_t* bytes, size_t length)
{
    // The length test has to stay first: && stops there, so a short message is never read past its
    // end.
    return length == NetworkHandshake_ReplySize && ReadU32(bytes) == NetworkHandshake_Reply1 &&
           ReadU32(bytes + 4) == NetworkHandshake_Reply2 && ReadU32(bytes + 8) == 16;
}

bool NetworkHandshake_IsAccept(const uint8_t* bytes, size_t length)
{
    return length == NetworkHandshake_AcceptSize && ReadU32(bytes) == NetworkHandshake_Accept1 &&
           ReadU32(bytes + 4) == NetworkHandshake_Accept2 && ReadU32(bytes + 8) == 12;
}

bool NetworkHandshake_IsGreeting(const uint8_t* bytes, size_t length)
{
    return length == NetworkHandshake_GreetingSize &&
           std::memcmp(bytes, NetworkHandshake_Greeting, NetworkHandshake_GreetingSize) == 0;
}

// `length` counts the payload alone, without these 12 bytes; debugger packets differ, their size
// field covers the whole packet.
void NetworkPacket_WriteHeader(uint8_t out[12], uint32_t length)
{
    WriteU32(out, NetworkPacket_Magic);
    WriteU32(out + 4, NetworkPacket_HeaderSize);
    WriteU32(out + 8, length);
}

void NetworkPacket_Append(std::vector<uint8_t>& out, const void* payload, uint32_t length)
{
    // Kept as an offset, because the resize may move the storage and leave a pointer dangling.
    size_t start = out.size();
    out.resize(start + NetworkPacket_HeaderSize + length);
    NetworkPacket_WriteHeader(out.data() + start, length);
    // An empty payload may come with a null pointer, which memcpy must not be given.
    if (length > 0) std::memcpy(out.data() + start + NetworkPacket_HeaderSize, payload, length);
}

// What a packet at the front of `n` bytes is: its payload offset and size
// and the bytes it takes, or incomplete, or malformed.
enum class Frame { Complete, Incomplete, Malformed };

static Frame ParsePacket(const uint8_t* p, size_t n, uint32_t maxPacket, size_t* offset, size_t* size, size_t* total)
{
    // Until a full header is there nothing is judged, so even wrong first bytes count as
    // incomplete.
    if (n < NetworkPacket_HeaderSize) return Frame::Incomplete;
    uint32_t magic = ReadU32(p), header = ReadU32(p + 4), field = ReadU32(p + 8);
    if (magic == NetworkPacket_Magic) {
        // The cap is applied as soon as the header is readable, so an oversized packet is refused
        // before its body is collected.
        if (header != NetworkPacket_HeaderSize || field > maxPacket) return Frame::Malformed;
        *offset = NetworkPacket_HeaderSize;
        *size = field;
        *total = size_t(NetworkPacket_HeaderSize) + field;
    } else if (magic == NetworkPacket_DebugMagic) {
        // A debugger packet is handed on with its header, hence offset 0 and a total equal to the
        // field.
        if (header != NetworkPacket_DebugMarker || field < NetworkPacket_DebugMinSize || field > maxPacket)
            return Frame::Malformed;
        *offset = 0;
        *size = field;
        *total = field;
    } else {
        return Frame::Malformed;
    }
    // An engine packet with a field of 100 takes 112 bytes, so 60 bytes at hand are incomplete and
    // 150 hold it with 38 to spare.
    return n < *total ? Frame::Incomplete : Frame::Complete;
}

// Gives one payload per call; callers repeat until None or Malformed. The payload points into the
// store or the caller's bytes, so it must be used before the next call.
NetworkUnpackResult NetworkPacket_Unpack(NetworkUnpacker* u, NetworkUnpackMode mode, const uint8_t** begin,
                                         const uint8_t* end, const uint8_t** payload, size_t* length)
{
    const uint8_t* p;
    size_t n;
    // Stored bytes are older than the new ones and must be parsed first to keep the stream in
    // order.
    bool fromStore = u->storeBegin < u->store.size();
    if (fromStore) {
        if (*begin < end) {
            // Drops the part already handed out before appending. With 50 bytes stored, 30 of them
            // used, and 10 new ones, 30 remain to parse.
            u->store.erase(u->store.begin(), u->store.begin() + ptrdiff_t(u->storeBegin));
            u->storeBegin = 0;
            u->store.insert(u->store.end(), *begin, end);
            *begin = end;
        }
        p = u->store.data() + u->storeBegin;
        n = u->store.size() - u->storeBegin;
    } else {
        // A used-up store is emptied only now, not when its last payload was given out, since that
        // payload still pointed into it.
        u->store.clear();
        u->storeBegin = 0;
        p = *begin;
        n = size_t(end - *begin);
    }
    if (n == 0) return NetworkUnpack_None;
    auto consume = [&](size_t k) {
        // Moves whichever source is being parsed; the store's bytes stay in place, so the payload
        // just returned remains readable.
        if (fromStore) u->storeBegin += k;
        else *begin += k;
    };

    if (mode == NetworkUnpack_Raw) {
        *payload = p;
        *length = n;
        consume(n);
        return NetworkUnpack_Payload;
    }
    size_t offset = 0, size = 0, total = 0;
    Frame frame = ParsePacket(p, n, u->maxPacket, &offset, &size, &total);
    if (mode == NetworkUnpack_Datagram) {
        // A datagram is delivered whole when it carries no valid packet.
        if (frame == Frame::Complete) {
            *payload = p + offset;
            *length = size;
        } else {
            *payload = p;
            *length = n;
        }
        consume(n);
        return NetworkUnpack_Payload;
    }
    if (frame == Frame::Malformed) {
        // With a bad header the next packet's start cannot be found, so everything held and
        // everything new is thrown away.
        u->store.clear();
        u->storeBegin = 0;
        *begin = end;
        return NetworkUnpack_Malformed;
    }
    if (frame == Frame::Incomplete) {
        // A tail in the caller's memory is copied, as that memory may be reused; a tail already in
        // the store simply waits there for more bytes.
        if (!fromStore) {
            u->store.assign(p, p + n);
            u->storeBegin = 0;
            *begin = end;
        }
        return NetworkUnpack_None;
    }
    *payload = p + offset;
    *length = size;
    consume(total);
    return NetworkUnpack_Payload;
}
