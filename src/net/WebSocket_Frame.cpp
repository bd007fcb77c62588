// The WebSocket frame codec: writing frames and reading them back in either
// role, with the protocol checks of RFC 6455 section 5.
#include "net/WebSocket_Frame.h"

#include <cstring>

// Turns payloads into frames and a stream of bytes back into whole messages. Both writers build
// their header with WriteHeader: one appends to a vector and can mask, the other fills a caller's
// buffer unmasked. For reading, bytes enter `input` through Feed or a Reserve and Commit pair;
// Next parses from `begin`, unmasks in place, joins fragments in `message` and returns one message
// or control frame per call. The returned data points into those buffers, so it has to be used
// before the reader is called on again. After an error or a close `failed` stays set until Init,
// and Next returns nothing more.
size_t WebSocket_FrameHeaderSize(uint64_t length, bool masked)
{
    size_t size = length <= 125 ? 2 : length <= 0xFFFF ? 4 : 10;
    return masked ? size + 4 : size;
}

// Writes the header and returns its size; `out` holds at least 14 bytes.
static size_t WriteHeader(uint8_t* out, uint8_t opcode, bool fin, uint64_t length, const uint8_t* mask)
{
    // The final bit sits above the opcode: a whole text message (opcode 1) starts with 0x81.
    out[0] = uint8_t((fin ? 0x80 : 0) | (opcode & 0x0F));
    uint8_t maskBit = mask ? 0x80 : 0;
    size_t size;
    if (length <= 125) {
        out[1] = uint8_t(maskBit | length);
        size = 2;
    } else if (length <= 0xFFFF) {
        // 126 announces a 16-bit length, high byte first: 300 is written as 126, 01, 2C.
        out[1] = uint8_t(maskBit | 126);
        out[2] = uint8_t(length >> 8);
        out[3] = uint8_t(length);
        size = 4;
    } else {
        out[1] = uint8_t(maskBit | 127);
        // The shift runs from 56 down to 0, so 65536 gives 00 00 00 00 00 01 00 00.
        for (int i = 0; i < 8; ++i) out[2 + i] = uint8_t(length >> (56 - 8 * i));
        size = 10;
    }
    // The mask comes last in the header; 10 + 4 is where the 14 bytes come from.
    if (mask) {
        std::memcpy(out + size, mask, 4);
        size += 4;
    }
    return size;
}

// XOR undoes itself, so the same call masks and unmasks. `phase` is the position in the key that
// the first byte uses.
void WebSocket_Mask(uint8_t* bytes, uint64_t length, const uint8_t* key, size_t phase)
{
    // Word-at-a-time over the bulk: the key repeated to 8 bytes, rotated to
    // the phase the first byte needs.
    uint8_t rotated[8];
    // With phase 1 the order is key[1], key[2], key[3], key[0], then the same again.
    for (size_t i = 0; i < 8; ++i) rotated[i] = key[(phase + i) & 3];
    uint64_t word;
    std::memcpy(&word, rotated, 8);
    uint64_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t chunk;
        // Copying through memcpy needs no alignment, and as key and data are loaded alike, the
        // byte order of the machine does not matter.
        std::memcpy(&chunk, bytes + i, 8);
        chunk ^= word;
        std::memcpy(bytes + i, &chunk, 8);
    }
    // `i` is a multiple of 8 here, so the tail starts at rotated[0]: of 11 bytes, the last three
    // use rotated[0] to rotated[2].
    for (; i < length; ++i) bytes[i] ^= rotated[i & 7];
}

void WebSocket_AppendFrame(std::vector<uint8_t>& out, uint8_t opcode, bool fin, const void* payload,
                           uint64_t length, const uint8_t* mask)
{
    uint8_t header[14];
    size_t headerSize = WriteHeader(header, opcode, fin, length, mask);
    size_t start = out.size();
    // May move the vector's storage, so `payload` must not point into `out`.
    out.resize(start + headerSize + length);
    std::memcpy(out.data() + start, header, headerSize);
    // An empty payload may come with a null pointer, which memcpy must not be given. Masking works
    // on the copy and leaves the caller's bytes as they were.
    if (length > 0) {
        uint8_t* body = out.data() + start + headerSize;
        std::memcpy(body, payload, length);
        if (mask) WebSocket_Mask(body, length, mask, 0);
    }
}

bool WebSocket_IsValidUtf8(const uint8_t* bytes, size_t length)
{
    size_t i = 0;
    while (i < length) {
        const uint8_t c = bytes[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        // The narrowed ranges refuse overlong forms (after E0 and F0), surrogates (after ED) and
        // values above U+10FFFF (after F4). Lead bytes C0, C1, F5 and up, and a stray continuation
        // byte, match no case and fail.
        uint8_t low = 0x80, high = 0xBF;  // the second byte's range
        if (c >= 0xC2 && c <= 0xDF) extra = 1;
        else if (c == 0xE0) extra = 2, low = 0xA0;
        else if (c == 0xED) extra = 2, high = 0x9F;
        else if (c >= 0xE1 && c <= 0xEF) extra = 2;
        else if (c == 0xF0) extra = 3, low = 0x90;
        else if (c == 0xF4) extra = 3, high = 0x8F;
        else if (c >= 0xF1 && c <= 0xF3) extra = 3;
        else return false;
        // The character needs `extra` + 1 bytes. E2 82 at the end leaves 2 with `extra` 2, so a
        // cut-off character is invalid.
        if (length - i <= extra) return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
        for (size_t k = 2; k <= extra; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

bool WebSocket_EncodeFrame(uint8_t* out, size_t* capacity, const void* payload, uint64_t length, bool text)
{
    // A payload of 200 bytes needs 4 + 200 = 204. With too little room nothing is written and
    // `capacity` carries that number back, so the caller can retry; on success it holds the size
    // written.
    size_t needed = WebSocket_FrameHeaderSize(length, false) + length;
    if (*capacity < needed) {
        *capacity = needed;
        return false;
    }
    size_t headerSize = WriteHeader(out, text ? WebSocketOpcode_Text : WebSocketOpcode_Binary, true, length, nullptr);
    if (length > 0) std::memcpy(out + headerSize, payload, length);
    *capacity = needed;
    return true;
}

void WebSocketReader_Init(WebSocketReader* reader, WebSocketRole role, uint64_t maxFrame, uint64_t maxMessage)
{
    *reader = WebSocketReader{};
    // Set after the reset above, which also clears `failed`, any half-read message and the
    // buffers.
    reader->role = role;
    reader->maxFrame = maxFrame;
    reader->maxMessage = maxMessage;
}

void WebSocketReader_Feed(WebSocketReader* reader, const void* bytes, size_t length)
{
    if (reader->failed || length == 0) return;
    // Consumed bytes go before new ones come in; pointers handed out so far
    // are void from here on.
    if (reader->begin > 0) {
        reader->input.erase(reader->input.begin(), reader->input.begin() + ptrdiff_t(reader->begin));
        reader->begin = 0;
    }
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    reader->input.insert(reader->input.end(), in, in + length);
}

// The new room counts as input at once, so Commit has to run before Next or Buffered. The pointer
// holds only until `input` changes again.
uint8_t* WebSocketReader_Reserve(WebSocketReader* reader, size_t length)
{
    if (reader->begin > 0) {
        reader->input.erase(reader->input.begin(), reader->input.begin() + ptrdiff_t(reader->begin));
        reader->begin = 0;
    }
    size_t used = reader->input.size();
    reader->input.resize(used + length);
    return reader->input.data() + used;
}

void WebSocketReader_Commit(WebSocketReader* reader, size_t reserved, size_t used)
{
    // With 40 bytes unread, 100 reserved and 30 used, 140 - 100 + 30 leaves 70.
    reader->input.resize(reader->input.size() - reserved + used);
    if (reader->failed) reader->input.clear();
}

size_t WebSocketReader_Buffered(const WebSocketReader* reader)
{
    // Counts an incomplete frame too, but not the fragments already moved to `message`.
    return reader->input.size() - reader->begin;
}

static WebSocketRead Fail(WebSocketReader* reader, uint16_t code, const char* reason)
{
    // Ends the stream for good: both buffers are emptied, Feed ignores new bytes, Commit discards
    // them, and Next skips its loop.
    reader->failed = true;
    reader->input.clear();
    reader->begin = 0;
    reader->message.clear();
    WebSocketRead read;
    read.kind = WebSocketRead_Error;
    read.closeCode = code;
    read.reason = reason;
    return read;
}

// Close codes a peer may send (RFC 6455 section 7.4).
static bool CloseCodeValid(uint16_t code)
{
    if (code >= 3000 && code <= 4999) return true;
    // Leaves out 1004 to 1006 and 1015, which are reserved and must not appear in a close frame.
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014);
}

WebSocketRead WebSocketReader_Next(WebSocketReader* reader)
{
    // Returned untouched when more bytes are needed. `begin` has not moved in that case, so the
    // next call parses the same header again.
    WebSocketRead read;
    while (!reader->failed) {
        const uint8_t* p = reader->input.data() + reader->begin;
        size_t avail = reader->input.size() - reader->begin;
        if (avail < 2) return read;
        uint8_t b0 = p[0], b1 = p[1];
        bool fin = (b0 & 0x80) != 0;
        uint8_t opcode = b0 & 0x0F;
        bool masked = (b1 & 0x80) != 0;
        // Checks that need only the first two bytes come first, so that a
        // bad frame is refused before its length is waited for.
        if (b0 & 0x70) return Fail(reader, WebSocketClose_ProtocolError, "reserved bits set");
        // Opcodes from 8 up are control frames, which may arrive between the fragments of a
        // message.
        bool control = (opcode & 0x08) != 0;
        if (opcode > WebSocketOpcode_Binary && opcode != WebSocketOpcode_Close && opcode != WebSocketOpcode_Ping &&
            opcode != WebSocketOpcode_Pong) {
            WebSocketRead failed = Fail(reader, WebSocketClose_ProtocolError, WebSocket_UnknownOpcodeReason);
            failed.header = b0;
            // Filled from the copies taken earlier, because Fail has already emptied the input.
            failed.left = avail;
            return failed;
        }
        // A server's reader accepts only masked frames and a client's only unmasked ones.
        if (masked != (reader->role == WebSocketRole_Server))
            return Fail(reader, WebSocketClose_ProtocolError,
                        masked ? "masked frame from a server" : "unmasked frame from a client");
        if (control && (!fin || (b1 & 0x7F) > 125))
            return Fail(reader, WebSocketClose_ProtocolError, "fragmented or long control frame");
        size_t headerSize = 2;
        uint64_t length = b1 & 0x7F;
        if (length == 126) {
            if (avail < 4) return read;
            // The bytes 01 2C give 1 * 256 + 44 = 300.
            length = (uint64_t(p[2]) << 8) | p[3];
            headerSize = 4;
        } else if (length == 127) {
            if (avail < 10) return read;
            length = 0;
            for (int i = 0; i < 8; ++i) length = (length << 8) | p[2 + i];
            if (length >> 63) return Fail(reader, WebSocketClose_ProtocolError, "length with its top bit set");
            headerSize = 10;
        }
        // Tested before waiting for the body, so a frame over the limit is refused from its header
        // and never buffered whole.
        if (length > reader->maxFrame) return Fail(reader, WebSocketClose_TooBig, "frame too long");
        if (!control) {
            if (opcode == WebSocketOpcode_Continuation && !reader->inMessage)
                return Fail(reader, WebSocketClose_ProtocolError, "continuation without a message");
            if (opcode != WebSocketOpcode_Continuation && reader->inMessage)
                return Fail(reader, WebSocketClose_ProtocolError, "new message inside a fragmented one");
            // Counts the fragments so far: with a limit of 1000, 900 bytes joined and a new frame
            // of 200 fail here.
            uint64_t joined = reader->inMessage ? reader->message.size() + length : length;
            if (joined > reader->maxMessage) return Fail(reader, WebSocketClose_TooBig, "message too long");
        }
        const uint8_t* key = nullptr;
        if (masked) {
            if (avail < headerSize + 4) return read;
            key = p + headerSize;
            headerSize += 4;
        }
        // The header is known to be complete, so the subtraction cannot wrap, while `headerSize` +
        // `length` could. Unmasking waits for the whole frame, since a second parse of a partly
        // unmasked one would scramble it.
        if (avail - headerSize < length) return read;
        uint8_t* body = reader->input.data() + reader->begin + headerSize;
        if (key) WebSocket_Mask(body, length, key, 0);
        // Only marks the frame as consumed. The bytes stay in place until Feed or Reserve, which
        // keeps `body` valid for the caller.
        reader->begin += headerSize + size_t(length);

        if (control) {
            read.data = body;
            read.length = size_t(length);
            if (opcode == WebSocketOpcode_Ping) {
                read.kind = WebSocketRead_Ping;
            } else if (opcode == WebSocketOpcode_Pong) {
                read.kind = WebSocketRead_Pong;
            } else {
                // A close code takes two bytes: an empty payload is allowed, a single byte is not.
                // 03 E8 reads as 1000.
                if (length == 1) return Fail(reader, WebSocketClose_ProtocolError, "close payload of one byte");
                if (length >= 2) {
                    uint16_t code = uint16_t((body[0] << 8) | body[1]);
                    if (!CloseCodeValid(code)) return Fail(reader, WebSocketClose_ProtocolError, "invalid close code");
                    read.closeCode = code;
                }
                read.kind = WebSocketRead_Close;
                // Nothing after a close is read.
                reader->failed = true;
            }
            return read;
        }
        // Continuation frames carry no type of their own, so the first frame's choice holds for
        // the whole message.
        if (opcode != WebSocketOpcode_Continuation) reader->messageText = opcode == WebSocketOpcode_Text;
        // A message in a single frame is returned straight from `input`, without a copy.
        if (fin && !reader->inMessage) {
            if (reader->messageText && !WebSocket_IsValidUtf8(body, size_t(length)))
                return Fail(reader, WebSocketClose_InvalidData, "invalid UTF-8 in a text message");
            read.kind = WebSocketRead_Message;
            read.text = reader->messageText;
            read.data = body;
            read.length = size_t(length);
            return read;
        }
        if (!reader->inMessage) {
            // Cleared when the next fragmented message begins, not when the last one ends, because
            // the caller may still be reading that one.
            reader->message.clear();
            reader->inMessage = true;
        }
        reader->message.insert(reader->message.end(), body, body + length);
        if (fin) {
            reader->inMessage = false;
            // Checked on the joined bytes, since a character may be split between fragments, as E2
            // in one and 82 AC in the next.
            if (reader->messageText && !WebSocket_IsValidUtf8(reader->message.data(), reader->message.size()))
                return Fail(reader, WebSocketClose_InvalidData, "invalid UTF-8 in a text message");
            read.kind = WebSocketRead_Message;
            read.text = reader->messageText;
            read.data = reader->message.data();
            read.length = reader->message.size();
            return read;
        }
    }
    // Reached only when `failed` is set, so a finished reader looks like one with nothing to give.
    return read;
}
