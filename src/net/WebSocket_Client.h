// The WebSocket client (ws, and wss over Tls_Client): a non-blocking TCP
// connection driven from the
// networking pass on the main thread, with the opening handshake and the
// frame codec of this folder. Nothing here blocks: connecting, the upgrade,
// sends that the kernel does not take at once and the closing handshake all
// progress on later calls.
//
// A peer that closes, resets or breaks the protocol leaves the client
// closed at once (there is no disconnect event for client sockets): the game
// notices through its next send failing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/WebSocket_Frame.h"

struct WebSocketUrl {
    bool secure = false;
    std::string host;
    int port = 0;
    // Begins with '/', holds any query.
    std::string path;
};

// Parses "ws://host[:port][/path]", "wss://..." or a URL without scheme
// (secure as `defaultSecure` says). False for another scheme, an empty
// host, a ':' without digits, a port above 65535 or anything but '/' after
// the port.
bool WebSocket_ParseURL(const char* text, bool defaultSecure, WebSocketUrl* out);

struct TlsClient;
struct SocketResolve;

enum WebSocketClientState : uint8_t {
    // The host name on a job worker.
    WebSocketClient_Resolving,
    WebSocketClient_Connecting,
    // wss: the TLS handshake.
    WebSocketClient_Securing,
    WebSocketClient_Upgrading,
    WebSocketClient_Open,
    WebSocketClient_Failed,
    WebSocketClient_Closed,
};

struct WebSocketClientLimits {
    uint64_t maxFrame = 16u << 20;
    uint64_t maxMessage = 16u << 20;
    // Bytes read from the socket in one receive pass (from BeginPass to the
    // next), so one busy connection cannot hold the frame.
    size_t readCap = 1u << 20;
    // Bytes waiting for the socket: a send past this fails the connection.
    uint64_t maxQueued = 64u << 20;
    // The connection, TLS and upgrade together (milliseconds).
    int64_t connectTimeoutMs = 4000;
    // wss: a PEM file of certificates trusted beside the system's (empty
    // for the system's only).
    std::string caFile;
};

struct WebSocketClient {
    int index = -1;
    WebSocketUrl url;
    std::string protocol;
    WebSocketClientLimits limits;
    WebSocketClientState state = WebSocketClient_Failed;
    int fd = -1;
    // wss: the session over `fd`; every byte goes through it.
    TlsClient* tls = nullptr;
    SocketResolve* resolve = nullptr;
    int64_t started = 0;
    std::string key;
    // Response head bytes while upgrading; the body of a refusal.
    std::string head;
    // A refused upgrade: its status (0 until one came), where its body
    // starts in `head` and its Content-Length (-1 when none was given).
    int refusalStatus = 0;
    size_t refusalBodyAt = 0;
    int64_t refusalBodyLength = -1;
    // Bytes waiting for the socket to take them, [outBegin, end).
    std::vector<uint8_t> out;
    size_t outBegin = 0;
    WebSocketReader reader;
    bool closeSent = false;
    // The answer to the latest ping while the socket has not taken what
    // was queued before it: a newer ping replaces it (RFC 6455 5.5.3), so
    // a peer that floods pings and never reads grows nothing.
    std::vector<uint8_t> pendingPong;
    bool pongPending = false;
    // Bytes the socket may still give in this receive pass.
    size_t passLeft = 0;
    // Bytes of frames read from the socket since the connection opened,
    // those that arrived behind the handshake's response included.
    uint64_t bytesRead = 0;
    // The outgoing queue passed its cap (once; the socket layer reports it).
    bool overflowed = false;
};

// Starts connecting at `now` (microseconds); a client that could not start
// is returned in the failed state (never null).
WebSocketClient* WebSocketClient_Create(int index, const WebSocketUrl& url, const std::string& protocol,
                                        const WebSocketClientLimits& limits, int64_t now);
// 1 connected, 2 failed (the console has the reason), 0 pending.
int WebSocketClient_PollConnect(WebSocketClient* client, int64_t now);
// Queues one message and writes what the socket takes; false when the
// client is not open (closed by the peer included).
bool WebSocketClient_Send(WebSocketClient* client, const void* bytes, size_t length, bool text);
// The next whole message, reading what is ready within the pass; pings
// are answered and a close is returned on the way. The bytes stay valid
// until the next call.
bool WebSocketClient_Receive(WebSocketClient* client, const uint8_t** bytes, size_t* length, bool* text);
// Starts a receive pass: the Receive calls up to the next pass read at most
// the read cap between them.
void WebSocketClient_BeginPass(WebSocketClient* client);
// True once, after the outgoing queue passed its cap and the connection
// failed.
bool WebSocketClient_TakeOverflow(WebSocketClient* client);
bool WebSocketClient_IsClosed(const WebSocketClient* client);
// Ends the connection (no close frame is sent) and frees the client.
void WebSocketClient_Destroy(WebSocketClient* client);
