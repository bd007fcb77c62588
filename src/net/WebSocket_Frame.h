// The WebSocket frame codec (RFC 6455 section 5), one for both ends: the
// client masks what it sends and refuses masked frames; the server sends
// unmasked frames and refuses unmasked ones. The reader takes bytes as they
// arrive in any split and hands out whole messages, control frames and
// protocol errors; it never reads past what it holds and keeps at most one
// frame plus one message in memory, both under the limits it is given.
//
// A text message that is not valid UTF-8 fails the connection with 1007
// (RFC 6455 8.1), checked once the message is whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum WebSocketOpcode : uint8_t {
    WebSocketOpcode_Continuation = 0,
    WebSocketOpcode_Text = 1,
    WebSocketOpcode_Binary = 2,
    WebSocketOpcode_Close = 8,
    WebSocketOpcode_Ping = 9,
    WebSocketOpcode_Pong = 10,
};

// Close codes this codec sends (RFC 6455 section 7.4.1).
enum WebSocketCloseCode : uint16_t {
    WebSocketClose_Normal = 1000,
    WebSocketClose_GoingAway = 1001,
    WebSocketClose_ProtocolError = 1002,
    WebSocketClose_InvalidData = 1007,
    WebSocketClose_TooBig = 1009,
};

enum WebSocketRole : uint8_t {
    // Reads masked client frames, writes unmasked ones.
    WebSocketRole_Server,
    // Reads unmasked server frames, writes masked ones.
    WebSocketRole_Client,
};

// The header size of a frame of `length` payload bytes: 2, 4 or 10, plus 4
// for the masking key.
size_t WebSocket_FrameHeaderSize(uint64_t length, bool masked);

// Appends one frame to `out`. With `mask` (4 bytes) the payload is masked
// with it and the mask bit set; without, the frame goes unmasked.
void WebSocket_AppendFrame(std::vector<uint8_t>& out, uint8_t opcode, bool fin, const void* payload,
                           uint64_t length, const uint8_t* mask);

// One unmasked FIN frame of a text or binary message into a caller's buffer.
// When `*capacity` is too small it receives the size needed and the result
// is false; otherwise it receives the frame's size and the result is true.
// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing past
// U+10FFFF, no sequence cut short.
bool WebSocket_IsValidUtf8(const uint8_t* bytes, size_t length);

bool WebSocket_EncodeFrame(uint8_t* out, size_t* capacity, const void* payload, uint64_t length, bool text);

// XORs `length` bytes with the 4-byte key, starting at key byte `phase`.
void WebSocket_Mask(uint8_t* bytes, uint64_t length, const uint8_t* key, size_t phase);

enum WebSocketReadKind : uint8_t {
    // Nothing complete is held yet: feed more bytes.
    WebSocketRead_None,
    // A whole text or binary message (fragments joined).
    WebSocketRead_Message,
    WebSocketRead_Ping,
    WebSocketRead_Pong,
    // The peer's close; `closeCode` is 0 when its payload had none.
    WebSocketRead_Close,
    // A protocol fault or a limit passed: close with `closeCode` (1002 or
    // 1009) and drop the connection. The reader stays in this state.
    WebSocketRead_Error,
};

struct WebSocketRead {
    WebSocketReadKind kind = WebSocketRead_None;
    bool text = false;
    uint16_t closeCode = 0;
    // The message or control payload, unmasked; valid until the next call
    // of WebSocketReader_Feed or WebSocketReader_Next.
    const uint8_t* data = nullptr;
    size_t length = 0;
    // A short reason for an error, for the console.
    const char* reason = nullptr;
    // An unknown opcode's frame: its first byte and the bytes that were
    // left from it on.
    uint8_t header = 0;
    size_t left = 0;
};

constexpr const char* WebSocket_UnknownOpcodeReason = "unknown opcode";

struct WebSocketReader {
    WebSocketRole role = WebSocketRole_Server;
    // Largest frame payload and largest joined message accepted (1009 past
    // either). Lengths are 64-bit on the wire; anything past these never
    // gets an allocation.
    uint64_t maxFrame = 16u << 20;
    uint64_t maxMessage = 16u << 20;
    // Bytes received and not yet consumed: [begin, input.size()).
    std::vector<uint8_t> input;
    size_t begin = 0;
    // The message being joined from fragments.
    std::vector<uint8_t> message;
    bool inMessage = false;
    bool messageText = false;
    bool failed = false;
};

void WebSocketReader_Init(WebSocketReader* reader, WebSocketRole role, uint64_t maxFrame, uint64_t maxMessage);
// Takes bytes as they came off the connection.
void WebSocketReader_Feed(WebSocketReader* reader, const void* bytes, size_t length);
// The next message, control frame or error; WebSocketRead_None when more
// bytes are needed. Call until it gives None (or Error).
WebSocketRead WebSocketReader_Next(WebSocketReader* reader);
// Room for `length` more bytes at the end of the input, for a read straight
// into it; WebSocketReader_Commit then takes the `used` bytes read there.
uint8_t* WebSocketReader_Reserve(WebSocketReader* reader, size_t length);
void WebSocketReader_Commit(WebSocketReader* reader, size_t reserved, size_t used);
// The bytes held that no frame has consumed yet.
size_t WebSocketReader_Buffered(const WebSocketReader* reader);
