// The socket table: 1024 entries addressed by the ids scripts and events
// use, each holding one client socket while in use. Everything here runs on
// the main thread under "SocketMutex" (re-entrant: a builtin that sends may
// re-enter through reliable UDP). The builtins (Network_Builtins.cpp) check
// their arguments and call these; the networking pass calls
// Network_ProcessAt once per frame.
//
// Kinds: 0 TCP, 1 UDP, 6 ws, 7 wss; 3 is serviced as a stream, 4 and 5 as
// datagrams (they get UDP sockets). A client socket gets no disconnect
// event: a connection that ends shows as a send that fails.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/Network_Packet.h"

struct WebSocketClient;
struct NetServer;

constexpr int Network_MaxSockets = 1024;

inline bool NetSocket_IsWebSocket(int kind)
{
    return kind == 6 || kind == 7;
}

// The kinds serviced as datagrams.
inline bool NetSocket_IsDatagram(int kind)
{
    return kind == 1 || kind == 4 || kind == 5;
}

enum NetSocketPhase : uint8_t {
    NetSocket_Idle,
    // A TCP connect in progress.
    NetSocket_Connecting,
    // A WebSocket client connecting and upgrading.
    NetSocket_WsConnecting,
    // The engine handshake (greeting, reply, acceptance) in progress.
    NetSocket_Handshake,
    NetSocket_Connected,
    NetSocket_Closed,
};

struct NetSocket {
    int index = -1;
    int kind = 0;
    bool raw = false;
    bool reliable = false;
    int fd = -1;
    // fd is a TCP socket bound to its port and not yet connected
    // (network_create_socket_ext): the next connect uses it.
    bool bound = false;
    // A second UDP socket for broadcasts, made on the first one.
    int broadcastFd = -1;
    // Milliseconds, applied to the system socket when it is made.
    int receiveTimeoutMs = 120;
    int sendTimeoutMs = 120;
    NetSocketPhase phase = NetSocket_Idle;
    // A connect that reports its end as a type 4 event.
    bool async = false;
    // The connect writes the connect wrapper's console lines (all but
    // network_connect_raw's on TCP and UDP).
    bool wrapped = true;
    bool handshake = false;
    // 1 waiting for the greeting, 3 waiting for the acceptance.
    int handshakeStep = 0;
    int64_t stepStart = 0;
    int64_t connectStart = 0;
    // The peer's address and port (for datagrams: the last sender).
    std::string ip;
    int port = 0;
    NetworkUnpacker unpacker;
    WebSocketClient* ws = nullptr;
    std::string wsProtocol;
    // Stream bytes the kernel has not taken yet, [outBegin, end).
    std::vector<uint8_t> out;
    size_t outBegin = 0;
    // This entry is a server (Network_Server.cpp).
    NetServer* server = nullptr;
    // The remote debugger's listening socket and its connections
    // (Network_DebugServer.cpp): never entries of the table.
    bool debugger = false;
    // A client accepted by the server at this index: serviced by it.
    int owner = -1;
    // 1 waiting for the handshake reply, 2 connected, 4 waiting for the
    // WebSocket upgrade request, 3 closed.
    int clientState = 0;
    int otherPort = 0;
};

struct NetworkSettings {
    int connectTimeoutMs = 50000;
    bool nonBlocking = false;
    // Bytes read from one socket per pass.
    size_t readCap = 1u << 20;
    // Datagrams read from one socket per pass.
    int datagramCap = 256;
    // WebSocket messages handed out from one socket per pass (the rest wait
    // in the socket's reader for the next pass): a flood makes a bounded
    // number of events each frame.
    int messageCap = 1000;
    uint64_t maxMessage = 16u << 20;
    uint32_t maxPacket = 16u << 20;
    // A WebSocket server's client that has not completed its upgrade this
    // long after it connected is closed and its slot freed.
    int upgradeDeadlineMs = 10000;
    // A WebSocket client's bytes waiting for the peer: past this the
    // connection fails (a peer that never reads cannot grow it further).
    uint64_t maxQueued = 64u << 20;
    // Received messages and sent packets dumped to the debug console
    // (-networkdebug).
    bool debug = false;
    // wss: a PEM file of certificates trusted beside the system's.
    std::string tlsCaFile;
};

NetworkSettings& Network_Settings();

// The dump of received bytes: lines of "%08x :: " with the offset, up to 16
// bytes as " %02x", a tab, the same bytes as " %c" with anything but a
// letter or digit shown as '.', then a newline.
std::string Network_HexDump(const uint8_t* bytes, size_t size);

// -1 when all entries are in use, else the lowest free index.
int Network_CreateSocket(int kind);
// -1 when the entry is free or the bind fails.
int Network_CreateSocketBound(int kind, int port);
// The socket of an index in range and in use, else null.
NetSocket* Network_Get(int index);
// Starts (or, unless `async` or the non-blocking setting, completes) a
// connect. The result: 0 (connected or started), negative on failure:
// Network_BadWebSocketUrl when a WebSocket kind's URL does not parse.
constexpr int Network_BadWebSocketUrl = -2;
int Network_Connect(int index, const char* url, int port, bool raw, bool handshake, bool async);
// Bytes as they are: a message on WebSocket kinds (options bit 1 text),
// bytes on streams, a datagram to the last peer otherwise. Size or -1.
int Network_SendRaw(int index, const void* bytes, size_t size, int options);
// One engine packet: L + 12 on streams, L on WebSocket; -1 on failure.
int Network_SendPacket(int index, const void* bytes, size_t size);
// One datagram to host:port, framed or not; reliable when the socket is.
int Network_SendUdp(int index, const char* host, int port, const void* bytes, size_t size, bool framed);
// A server of kind 0 (TCP), 1 (UDP) or 6 (WebSocket) on the port, taking
// up to `maxClients`; raw servers skip the engine handshake and framing.
// The index, or -1.
int Network_CreateServer(int kind, int port, int maxClients, bool raw);
// The port a server listens on (for port 0: the one the system chose).
int Network_ServerPort(int index);
int Network_ServerClientCount(int index);
// The id of the server's n-th client (in the order accepted), or -1.
int Network_ServerClient(int index, int n);
void Network_SetReliable(int index, bool on);
// One datagram to every host of the local network on `port`, from the
// socket or the server's listening socket: the size, or the negative code
// of SocketPosix_SendBroadcast.
int Network_SendBroadcast(int index, int port, const void* bytes, size_t size);
// Stores both time-outs and applies them: 0, or -1 when the socket has no
// system socket yet or refuses them.
int Network_SetTimeouts(int index, int receiveMs, int sendMs);
// Linger on with a zero time (closing resets): 0 or -1.
int Network_SetLinger(int index);
// The WebSocket sub-protocol sent when the socket next connects.
void Network_SetProtocol(int index, const char* protocol);
void Network_FreeSocketByIndex(int index);
// Services every server of the table once (a waiting connect calls it so
// that a server of the same program can answer).
void Network_ProcessServers(int64_t now);
// The per-frame pass at `now` (microseconds of Timing_Time).
void Network_ProcessAt(int64_t now);
void Network_Process();
