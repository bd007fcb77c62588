// The WebSocket client over a non-blocking TCP connection.
#include "net/WebSocket_Client.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

#include "host/Base64.h"
#include "host/Console.h"
#include "net/Socket_Posix.h"
#include "net/Socket_Resolve.h"
#include "net/Tls_Client.h"
#include "net/WebSocket_Handshake.h"

// Drives one client connection as a state machine: PollConnect moves it from resolving through
// connecting, securing (wss) and upgrading to open, and messages flow only while it is open.
// Outgoing bytes gather in `out` and leave through Flush, which the upgrade request, Send and
// Receive share. Incoming bytes go into the frame reader, and Receive takes messages from it,
// answering pings and closes on the way. Fail, FailQuietly and Closed set a final state and
// release the connection through Disconnect. BeginPass has to come before the Receive calls of a
// pass, because `passLeft` starts at 0 and the socket is not read without it.
bool WebSocket_ParseURL(const char* text, bool defaultSecure, WebSocketUrl* out)
{
    *out = WebSocketUrl{};
    std::string url = text ? text : "";
    size_t n = url.size();
    bool secure = defaultSecure;
    size_t at = 0;
    if (n >= 3) {
        // The separator is the first "://" that ends before the last two
        // characters.
        size_t sep = url.find("://");
        if (sep != std::string::npos && sep < n - 2) {
            std::string scheme = url.substr(0, sep);
            if (scheme == "ws") secure = false;
            else if (scheme == "wss") secure = true;
            else return false;
            at = sep + 1;
            while (at < n && url[at] == '/') ++at;
        }
    }
    size_t hostEnd = url.find_first_of(":/", at);
    if (hostEnd == std::string::npos) hostEnd = n;
    if (hostEnd == at) return false;
    // A failure further down leaves the host filled in, so `out` means something only when the
    // result is true.
    out->host = url.substr(at, hostEnd - at);
    at = hostEnd;
    int port = secure ? 443 : 80;
    if (at < n && url[at] == ':') {
        ++at;
        size_t digits = at;
        long value = 0;
        while (at < n && url[at] >= '0' && url[at] <= '9') {
            value = value * 10 + (url[at] - '0');
            // Checked at each digit, so `value` never passes 655359 however long the number is.
            // For ":65536" the fifth digit gives 6553 * 10 + 6 = 65536 and the URL is refused.
            if (value > 65535) return false;
            ++at;
        }
        if (at == digits) return false;
        port = int(value);
    }
    // After the port only the end or a '/' may follow: "host:80" gets the path "/", "host:80/a?b"
    // gets "/a?b" and "host:80x" is refused.
    if (at == n) out->path = "/";
    else if (url[at] == '/') out->path = url.substr(at);
    else return false;
    out->secure = secure;
    out->port = port;
    return true;
}

namespace {

constexpr size_t kReadChunk = 65536;

// Masks come from the system's generator in blocks, four bytes per frame.
struct MaskSource {
    uint8_t bytes[256];
    // Starts as fully used, so the first NextMask on a thread fills the block before taking from
    // it.
    size_t used = sizeof bytes;
};

void NextMask(uint8_t mask[4])
{
    // One block per thread, so `used` needs no lock.
    static thread_local MaskSource source;
    // A block of 256 bytes serves 64 masks; the 65th frame finds 256 + 4 > 256 and refills.
    if (source.used + 4 > sizeof source.bytes) {
        if (RAND_bytes(source.bytes, sizeof source.bytes) != 1) {
            // Without the generator, still a different mask per frame.
            static uint32_t fallback = 0x9E3779B9u;
            for (uint8_t& b : source.bytes) b = uint8_t((fallback = fallback * 1664525u + 1013904223u) >> 24);
        }
        source.used = 0;
    }
    std::memcpy(mask, source.bytes + source.used, 4);
    source.used += 4;
}

// The connection's bytes, through TLS on wss.
long Send(WebSocketClient* c, const void* bytes, size_t length)
{
    return c->tls ? TlsClient_Send(c->tls, bytes, length) : SocketPosix_Send(c->fd, bytes, length);
}

long Recv(WebSocketClient* c, void* bytes, size_t length)
{
    return c->tls ? TlsClient_Recv(c->tls, bytes, length) : SocketPosix_Recv(c->fd, bytes, length);
}

// The session goes before the descriptor, because TlsClient_Destroy may still send its closing
// alert over it. The fields are reset because Disconnect runs again from WebSocketClient_Destroy
// after a failure or a close, and must not release the same handles twice.
void Disconnect(WebSocketClient* c)
{
    SocketResolve_Release(c->resolve);
    c->resolve = nullptr;
    TlsClient_Destroy(c->tls);
    c->tls = nullptr;
    SocketPosix_Close(c->fd);
    c->fd = -1;
}

// The connection could not be made (no host, refused, broken, TLS): the
// detail, when there is one, on its own line before the failure's.
void Fail(WebSocketClient* c, const char* detail = nullptr)
{
    // Keeps the failure to one report, and the first detail is the one that is printed.
    if (c->state == WebSocketClient_Failed) return;
    if (detail) DebugConsole.Output("Socket(%d): %s\n", c->index, detail);
    DebugConsole.Output("Socket(%d): WebSocket connection failed\n", c->index);
    c->state = WebSocketClient_Failed;
    Disconnect(c);
}

// Failed without a line of its own: the caller has said why.
void FailQuietly(WebSocketClient* c)
{
    c->state = WebSocketClient_Failed;
    Disconnect(c);
}

// Most of a refusal's body that is kept for the console.
constexpr size_t kMaxRefusalBody = 65536;

bool RefusalBodyRead(const WebSocketClient* c)
{
    size_t body = c->head.size() - c->refusalBodyAt;
    if (body >= kMaxRefusalBody) return true;
    // Without a Content-Length the length is -1, and only the cap or the end of the stream
    // finishes the body. With a length of 0 it is complete at once.
    return c->refusalBodyLength >= 0 && body >= uint64_t(c->refusalBodyLength);
}

// A refused upgrade ends once its body is read: the body goes to the
// console line by line (split at '\n').
void EndRefusal(WebSocketClient* c)
{
    // The last read can carry `head` past the cap or past the Content-Length, so the body is cut
    // to both before printing.
    std::string body = c->head.substr(c->refusalBodyAt, kMaxRefusalBody);
    if (c->refusalBodyLength >= 0 && body.size() > uint64_t(c->refusalBodyLength))
        body.resize(size_t(c->refusalBodyLength));
    size_t start = 0;
    while (start < body.size()) {
        size_t nl = body.find('\n', start);
        if (nl == std::string::npos) nl = body.size();
        DebugConsole.Output("Socket(%d): %s\n", c->index, body.substr(start, nl - start).c_str());
        // Steps over the newline. "a\nb\n" prints two lines and no empty third, since `start` then
        // equals the size; a last line without a newline puts `start` one past the size, which
        // also ends the loop.
        start = nl + 1;
    }
    FailQuietly(c);
}

void Closed(WebSocketClient* c)
{
    // Only an open connection counts as lost. The state is tested here before it is overwritten
    // below.
    if (c->state == WebSocketClient_Open)
        DebugConsole.Output("Socket(%d) - Lost connection to %s\n", c->index, c->url.host.c_str());
    c->state = WebSocketClient_Closed;
    Disconnect(c);
}

void QueueFrame(WebSocketClient* c, uint8_t opcode, const void* payload, size_t length);

bool FlushQueue(WebSocketClient* c)
{
    // New frames are only appended behind the waiting bytes, so after TLS has reported 0 the next
    // try can offer the same bytes again, as TlsClient_Send requires.
    return SocketPosix_FlushQueue(c->out, c->outBegin,
                                  [c](const uint8_t* bytes, size_t n) { return Send(c, bytes, n); });
}

// Writes what the socket takes now, the pending pong once everything
// before it is gone; false when the connection broke.
bool Flush(WebSocketClient* c)
{
    if (!FlushQueue(c)) return false;
    // The pong stays out of `out` until the queue is empty, so at most one waits however many
    // pings arrive. The flag is cleared first because the pong then belongs to the queue like any
    // other frame.
    if (c->pongPending && c->outBegin >= c->out.size()) {
        c->pongPending = false;
        QueueFrame(c, WebSocketOpcode_Pong, c->pendingPong.data(), c->pendingPong.size());
        return FlushQueue(c);
    }
    return true;
}

// The min keeps the difference from wrapping should `outBegin` lie past the end.
size_t Queued(const WebSocketClient* c) { return c->out.size() - std::min(c->outBegin, c->out.size()); }

// Every frame from a client gets its own mask (RFC 6455 5.3).
void QueueFrame(WebSocketClient* c, uint8_t opcode, const void* payload, size_t length)
{
    uint8_t mask[4];
    NextMask(mask);
    // The final bit is set on each frame, so a message goes out as a single frame whatever its
    // size.
    WebSocket_AppendFrame(c->out, opcode, true, payload, length, mask);
}

void QueueClose(WebSocketClient* c, uint16_t code)
{
    // One close frame per connection; `closeSent` also makes WebSocketClient_Send refuse further
    // messages.
    if (c->closeSent) return;
    // High byte first: 1000 is 0x03E8 and goes out as 03 E8.
    uint8_t body[2] = {uint8_t(code >> 8), uint8_t(code)};
    QueueFrame(c, WebSocketOpcode_Close, body, 2);
    c->closeSent = true;
}

void StartUpgrade(WebSocketClient* c)
{
    uint8_t nonce[16];
    if (RAND_bytes(nonce, 16) != 1) {
        Fail(c, "no random bytes for the key");
        return;
    }
    char key[32];
    // 16 bytes become 24 Base64 characters, which fit `key` with their terminator. The text is
    // kept in the client because ReadUpgrade checks the server's answer against it.
    Base64_Encode(nonce, 16, key, sizeof key);
    c->key = key;
    std::string request = WebSocket_UpgradeRequest(c->url.host, c->url.port, c->url.secure, c->url.path, c->key,
                                                   c->protocol);
    // The request uses the same queue as the frames, so a partial write is carried on by the Flush
    // in PollConnect while the state is Upgrading.
    c->out.insert(c->out.end(), request.begin(), request.end());
    c->state = WebSocketClient_Upgrading;
    if (!Flush(c)) Fail(c);
}

// Reads the response head. A refusal (a status other than 101) is said at
// once; its body is read to its end (its Content-Length, or the end of the
// stream) before the connection counts as failed.
void ReadUpgrade(WebSocketClient* c)
{
    char chunk[4096];
    for (;;) {
        long got = Recv(c, chunk, sizeof chunk);
        // Nothing more waits: the state and `head` stay as they are, and the next poll goes on
        // from there.
        if (got == 0) return;
        if (got > 0) c->head.append(chunk, size_t(got));
        // Once a refusal is known, the head is not parsed again and new bytes only extend the
        // body.
        if (c->refusalStatus != 0) {
            if (got < 0 || RefusalBodyRead(c)) return EndRefusal(c);
            continue;
        }
        if (got < 0 && c->head.empty()) return Fail(c);
        WebSocketUpgradeResponse response;
        // Parses from the start of `head` each time, so a response that arrives in pieces needs no
        // parser state between reads.
        WebSocketHeadResult r = WebSocket_ParseUpgradeResponse(c->head.data(), c->head.size(), c->key, c->protocol,
                                                               &response);
        if (r == WebSocketHead_Incomplete) {
            if (got >= 0) continue;
            return Fail(c);
        }
        if (r == WebSocketHead_Failed) {
            if (response.status != 0 && response.status != 101) {
                DebugConsole.Output("Socket(%d): Bad HTTP response code from server (%u)\n", c->index,
                                    unsigned(response.status));
                // A status other than 0 here switches the loop to collecting the body. A 404 with
                // a Content-Length of 20 ends when 20 bytes lie behind `refusalBodyAt`, perhaps
                // already in this read.
                c->refusalStatus = response.status;
                c->refusalBodyAt = response.headLength;
                c->refusalBodyLength = response.contentLength;
                if (got < 0 || RefusalBodyRead(c)) return EndRefusal(c);
                continue;
            }
            // The server agreed to switch but another check of its answer failed. The line printed
            // here is the whole report, hence the quiet failure.
            if (response.status == 101) {
                DebugConsole.Output("Socket(%d): WebSocket upgrade failed (%s)\n", c->index,
                                    response.reason ? response.reason : "bad response");
                return FailQuietly(c);
            }
            return Fail(c, response.reason);
        }
        // Frames the server sent right behind its head.
        WebSocketReader_Init(&c->reader, WebSocketRole_Client, c->limits.maxFrame, c->limits.maxMessage);
        // With 180 bytes read and a head of 150, the last 30 go to the reader. They must be fed
        // before `head` is cleared, and they do not count against `passLeft`.
        WebSocketReader_Feed(&c->reader, c->head.data() + response.headLength, c->head.size() - response.headLength);
        c->bytesRead += c->head.size() - response.headLength;
        c->head.clear();
        c->head.shrink_to_fit();
        c->state = WebSocketClient_Open;
        DebugConsole.Output("Socket(%d): WebSocket connection established\n", c->index);
        return;
    }
}

}  // namespace

WebSocketClient* WebSocketClient_Create(int index, const WebSocketUrl& url, const std::string& protocol,
                                        const WebSocketClientLimits& limits, int64_t now)
{
    WebSocketClient* c = new WebSocketClient;
    c->index = index;
    c->url = url;
    // As the request asks for it: the server's answer is checked against it.
    c->protocol = WebSocket_RequestProtocol(protocol);
    c->limits = limits;
    c->started = now;
    c->resolve = SocketResolve_Start(url.host.c_str(), url.port);
    c->state = WebSocketClient_Resolving;
    // Resolved in place (no job workers): connect at once, as before.
    if (SocketResolve_Done(c->resolve)) WebSocketClient_PollConnect(c, now);
    return c;
}

// The states are tested one after another rather than in a switch, so a single call can pass
// through several of them when nothing has to wait.
int WebSocketClient_PollConnect(WebSocketClient* c, int64_t now)
{
    if (c->state == WebSocketClient_Resolving && SocketResolve_Done(c->resolve)) {
        c->fd = SocketPosix_ConnectResolved(SocketResolve_Result(c->resolve));
        // Read before the release, since the result comes from `resolve`. It tells a name that did
        // not resolve from an address that could not be connected to, which gets no detail.
        bool resolved = SocketResolve_Result(c->resolve) != nullptr;
        SocketResolve_Release(c->resolve);
        c->resolve = nullptr;
        if (c->fd < 0) Fail(c, resolved ? nullptr : "the host name did not resolve");
        else c->state = WebSocketClient_Connecting;
    }
    if (c->state == WebSocketClient_Connecting) {
        int done = SocketPosix_ConnectDone(c->fd);
        if (done < 0) {
            Fail(c);
        } else if (done > 0 && c->url.secure) {
            std::string error;
            c->tls = TlsClient_Create(c->fd, c->url.host, c->limits.caFile, &error);
            if (!c->tls) Fail(c, ("TLS: " + error).c_str());
            else c->state = WebSocketClient_Securing;
        } else if (done > 0) {
            // Sets Upgrading (or Failed), so the block below already looks for an answer in the
            // same call.
            StartUpgrade(c);
        }
    }
    if (c->state == WebSocketClient_Securing) {
        std::string error;
        int r = TlsClient_Handshake(c->tls, &error);
        if (r < 0) Fail(c, ("TLS: " + error).c_str());
        else if (r > 0) StartUpgrade(c);
    }
    if (c->state == WebSocketClient_Upgrading) {
        // The rest of the request goes out before the answer is read.
        if (!Flush(c)) Fail(c);
        else ReadUpgrade(c);
    }
    if (c->state == WebSocketClient_Open) return 1;
    if (c->state == WebSocketClient_Failed || c->state == WebSocketClient_Closed) return 2;
    // `now` and `started` are in microseconds, so the default of 4000 ms becomes 4,000,000. The
    // test follows the steps above, so a connection that opens in this very call still counts,
    // even if late.
    if (now - c->started > c->limits.connectTimeoutMs * 1000) {
        // The socket layer says it timed out.
        FailQuietly(c);
        return 2;
    }
    return 0;
}

bool WebSocketClient_Send(WebSocketClient* c, const void* bytes, size_t length, bool text)
{
    if (c->state == WebSocketClient_Closed) {
        DebugConsole.Output("Attempted to send packet on closed WebSocket\n");
        return false;
    }
    if (c->state != WebSocketClient_Open || c->closeSent) return false;
    // 14 is the largest header: 2 bytes, 8 of extended length and 4 of mask. Short messages need
    // less, so the test errs on the side of refusing.
    if (Queued(c) + length + 14 > c->limits.maxQueued) {
        DebugConsole.Output("Socket(%d): WebSocket send queue over %llu bytes, the peer is not reading\n", c->index,
                            static_cast<unsigned long long>(c->limits.maxQueued));
        c->overflowed = true;
        Closed(c);
        return false;
    }
    QueueFrame(c, text ? WebSocketOpcode_Text : WebSocketOpcode_Binary, bytes, length);
    // True means the message was queued, not that the socket took all of it; the rest leaves with
    // later Send or Receive calls.
    if (!Flush(c)) {
        Closed(c);
        return false;
    }
    return true;
}

bool WebSocketClient_Receive(WebSocketClient* c, const uint8_t** bytes, size_t* length, bool* text)
{
    if (c->state != WebSocketClient_Open) return false;
    // Lets queued bytes go out on each receive even when the game sends nothing new.
    if (!Flush(c)) {
        Closed(c);
        return false;
    }
    for (;;) {
        // Frames already buffered come first; the socket is read only when the reader has no
        // complete one.
        WebSocketRead r = WebSocketReader_Next(&c->reader);
        switch (r.kind) {
        case WebSocketRead_Message:
            // Points into the reader: nothing moves until the next call.
            *bytes = r.data;
            *length = r.length;
            *text = r.text;
            return true;
        case WebSocketRead_Ping:
            // Copied, because `r.data` points into the reader's buffer, which the next read from
            // the socket moves.
            c->pendingPong.assign(r.data, r.data + r.length);
            c->pongPending = true;
            if (!Flush(c)) {
                Closed(c);
                return false;
            }
            continue;
        case WebSocketRead_Pong:
            continue;
        case WebSocketRead_Close:
            // Said as a lost connection (Closed); the close is answered.
            QueueClose(c, r.closeCode ? r.closeCode : uint16_t(WebSocketClose_Normal));
            Flush(c);
            Closed(c);
            return false;
        case WebSocketRead_Error:
            DebugConsole.Output("Socket(%d): %s, closing with %d\n", c->index, r.reason, r.closeCode);
            QueueClose(c, r.closeCode);
            Flush(c);
            Closed(c);
            return false;
        case WebSocketRead_None:
            break;
        }
        // The pass has used its share. Messages already buffered were still returned above, and
        // the default cap of 1 MiB allows 16 full reads of 64 KiB.
        if (c->passLeft == 0) return false;
        // Straight into the reader's input: no copy between.
        size_t want = c->passLeft < kReadChunk ? c->passLeft : kReadChunk;
        uint8_t* into = WebSocketReader_Reserve(&c->reader, want);
        long got = Recv(c, into, want);
        // Has to follow each Reserve, also when nothing was read, or the unused room would be
        // parsed as frames. With 65536 reserved and 100 read, the other 65436 bytes are cut off
        // again.
        WebSocketReader_Commit(&c->reader, want, got > 0 ? size_t(got) : 0);
        if (got == 0) return false;
        if (got < 0) {
            // End of stream or a reset without a close frame.
            Closed(c);
            return false;
        }
        // Cannot wrap: `want` was at most `passLeft`, and a read gives no more than `want`.
        c->passLeft -= size_t(got);
        c->bytesRead += uint64_t(got);
    }
}

// Sets the allowance rather than adding to it, so what one pass leaves unused is not carried over.
void WebSocketClient_BeginPass(WebSocketClient* c) { c->passLeft = c->limits.readCap; }

bool WebSocketClient_TakeOverflow(WebSocketClient* c)
{
    const bool overflowed = c->overflowed;
    c->overflowed = false;
    return overflowed;
}

bool WebSocketClient_IsClosed(const WebSocketClient* c)
{
    // A connection that never opened ends as Failed and is not reported here; PollConnect returns
    // 2 for both.
    return c->state == WebSocketClient_Closed;
}

void WebSocketClient_Destroy(WebSocketClient* c)
{
    if (!c) return;
    // No close frame: the connection just ends.
    Disconnect(c);
    delete c;
}
