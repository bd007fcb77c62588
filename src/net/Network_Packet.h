// The engine's packet framing and connection handshake messages. Every
// framed message is one packet: a 12-byte little-endian header {magic
// 0xDEADC0DE, header size 12, payload length L} and L bytes. The remote
// debugger's packets (magic 0xBE11C0DE, the marker 44, total length at
// offset 8, command at 12, body from 16) share the unpacker and are
// delivered whole; a total below 16 cannot hold the command and is malformed.
//
// The unpacker keeps the bytes of one incomplete packet between reads of a
// stream; its store is bounded by the packet cap, so a peer announcing a
// huge L is refused instead of waited for.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t NetworkPacket_Magic = 0xDEADC0DEu;
constexpr uint32_t NetworkPacket_DebugMagic = 0xBE11C0DEu;
constexpr uint32_t NetworkPacket_HeaderSize = 12;
// The second word of every debugger packet: a marker, not a size.
constexpr uint32_t NetworkPacket_DebugMarker = 44;
// The smallest debugger packet: magic, marker, total length, command.
constexpr uint32_t NetworkPacket_DebugMinSize = 16;

// The handshake: the server's greeting (18 bytes with its NUL), the client's
// reply {word 1, word 2, 16, unused}, the server's acceptance {word 1, word
// 2, 12} and its refusal "DV:BYE" (6 bytes, no NUL). The four words are this
// engine's own constants; both ends use these.
constexpr char NetworkHandshake_Greeting[] = "DV:Roradi-Connect";
constexpr size_t NetworkHandshake_GreetingSize = sizeof NetworkHandshake_Greeting;
constexpr uint32_t NetworkHandshake_Reply1 = 0x5AC0FFEEu;
constexpr uint32_t NetworkHandshake_Reply2 = 0x0D15EA5Eu;
constexpr uint32_t NetworkHandshake_Accept1 = 0xACCE5501u;
constexpr uint32_t NetworkHandshake_Accept2 = 0x600DF00Du;
constexpr size_t NetworkHandshake_ReplySize = 16;
constexpr size_t NetworkHandshake_AcceptSize = 12;
constexpr char NetworkHandshake_Refusal[] = "DV:BYE";
constexpr size_t NetworkHandshake_RefusalSize = 6;

void NetworkHandshake_WriteReply(uint8_t out[16]);
void NetworkHandshake_WriteAccept(uint8_t out[12]);
bool NetworkHandshake_IsReply(const uint8_t* bytes, size_t length);
bool NetworkHandshake_IsAccept(const uint8_t* bytes, size_t length);
bool NetworkHandshake_IsGreeting(const uint8_t* bytes, size_t length);

// Writes the header of an L-byte payload.
void NetworkPacket_WriteHeader(uint8_t out[12], uint32_t length);
// Appends header and payload.
void NetworkPacket_Append(std::vector<uint8_t>& out, const void* payload, uint32_t length);

enum NetworkUnpackMode : uint8_t {
    // A framed stream: packets may span reads; bad data is dropped.
    NetworkUnpack_Stream,
    // A datagram: a valid packet gives its payload, anything else is
    // delivered as it came.
    NetworkUnpack_Datagram,
    // Raw: all the bytes are one payload.
    NetworkUnpack_Raw,
};

struct NetworkUnpacker {
    // Bytes of an incomplete packet from earlier reads, [storeBegin, end).
    std::vector<uint8_t> store;
    size_t storeBegin = 0;
    // The largest payload (or debugger packet) accepted; a larger announced
    // length is malformed.
    uint32_t maxPacket = 16u << 20;
};

enum NetworkUnpackResult : uint8_t {
    // Nothing complete: the bytes are kept (or there were none).
    NetworkUnpack_None,
    NetworkUnpack_Payload,
    // Stream data that is no packet: every byte held was dropped; the
    // connection stays and the next bytes are read from scratch.
    NetworkUnpack_Malformed,
};

// One payload out of [*begin, end), moving *begin past what it consumed.
// Bytes held from earlier reads come first: the new bytes join them and the
// caller's range counts as consumed. `*payload` stays valid until the next
// call. Call until the result is not Payload.
NetworkUnpackResult NetworkPacket_Unpack(NetworkUnpacker* unpacker, NetworkUnpackMode mode, const uint8_t** begin,
                                         const uint8_t* end, const uint8_t** payload, size_t* length);
