// The socket table: entries, connects, sends, the engine handshake on the
// client side, and the per-frame pass that reads sockets and posts events.
#include "net/Network.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/Console.h"
#include "host/Thread.h"
#include "host/Timing.h"
#include "net/Network_Event.h"
#include "net/Network_Internal.h"
#include "net/Network_Socket.h"
#include "net/ReliableUdp.h"
#include "net/Socket_Posix.h"
#include "net/WebSocket_Client.h"

namespace {

NetSocket* s_table[Network_MaxSockets];
NetworkEventPoster s_poster = nullptr;

Mutex* SocketMutex()
{
    static Mutex mutex;
    static bool made = Mutex_Create(&mutex, "SocketMutex");
    (void)made;
    return &mutex;
}

int UdpSend(void*, int socket, const char* address, int port, const uint8_t* bytes, size_t length)
{
    NetSocket* s = Network_Get(socket);
    if (!s || s->fd < 0) return -1;
    return int(SocketPosix_SendTo(s->fd, address, port, bytes, length));
}

ReliableUdp& Reliable()
{
    static ReliableUdp state = [] {
        ReliableUdp r;
        r.send = UdpSend;
        return r;
    }();
    return state;
}

void PostData(NetSocket* s, const uint8_t* bytes, size_t size, int messageType)
{
    if (Network_Settings().debug) {
        std::string dump = Network_HexDump(bytes, size);
        DebugConsole.Output("RCV : %s", dump.c_str());
    }
    NetworkEvent e;
    e.type = NetworkEvent_Data;
    e.id = s->index;
    e.socket = s->index;
    e.ip = s->ip.c_str();
    e.port = s->port;
    e.bytes = bytes;
    e.size = size;
    e.messageType = messageType;
    Network_PostEvent(e);
}

void PostConnectResult(NetSocket* s, bool succeeded)
{
    NetworkEvent e;
    e.type = NetworkEvent_ConnectResult;
    e.id = s->index;
    e.socket = s->index;
    e.ip = s->ip.c_str();
    e.port = s->port;
    e.succeeded = succeeded;
    Network_PostEvent(e);
}

void CloseSocket(NetSocket* s)
{
    SocketPosix_Close(s->fd);
    s->fd = -1;
    s->phase = NetSocket_Closed;
}

// Writes what the kernel takes now; false when the connection broke.
bool Flush(NetSocket* s)
{
    return SocketPosix_FlushQueue(s->out, s->outBegin,
                                  [s](const uint8_t* bytes, size_t n) { return SocketPosix_Send(s->fd, bytes, n); });
}

// One stream write: the bytes are queued behind anything waiting, so sends
// keep their order and none is lost when the kernel takes only part.
int Write(NetSocket* s, const void* bytes, size_t size)
{
    if (s->fd < 0 || s->phase == NetSocket_Closed) return -1;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    s->out.insert(s->out.end(), p, p + size);
    if (!Flush(s)) {
        CloseSocket(s);
        return -1;
    }
    return int(size);
}

// 2 with n bytes in `out`, 1 when they are not all there yet, 0 when what
// arrived cannot be the message (another size, or the peer closed).
int ReadHandshakeBytes(NetSocket* s, uint8_t* out, size_t n)
{
    if (NetSocket_IsWebSocket(s->kind)) {
        const uint8_t* bytes;
        size_t length;
        bool text;
        WebSocketClient_BeginPass(s->ws);
        if (!WebSocketClient_Receive(s->ws, &bytes, &length, &text))
            return WebSocketClient_IsClosed(s->ws) ? 0 : 1;
        if (length != n) return 0;
        std::memcpy(out, bytes, n);
        return 2;
    }
    ssize_t waiting = recv(s->fd, out, n, MSG_PEEK | MSG_DONTWAIT);
    if (waiting == 0) return 0;
    if (waiting < 0) return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 1 : 0;
    if (size_t(waiting) < n) {
        // A refusal ("DV:BYE") is shorter than the greeting and is followed
        // by the end of the stream; anything else short waits for the rest.
        pollfd p{s->fd, POLLRDHUP, 0};
        return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) ? 0 : 1;
    }
    return recv(s->fd, out, n, MSG_DONTWAIT) == ssize_t(n) ? 2 : 0;
}

// One step of the client handshake: 0 failed, 1 in progress, 2 done.
int ProcessHandshake(NetSocket* s, int64_t now)
{
    bool inTime = now - s->stepStart <= int64_t(Network_Settings().connectTimeoutMs) * 1000;
    if (s->handshakeStep == 0) {
        s->stepStart = now;
        DebugConsole.Output("Starting DVS handshake for socket(%d) at t=%lld\n", s->index, (long long)now);
        s->handshakeStep = 1;
        return 1;
    }
    if (s->handshakeStep == 1) {
        uint8_t greeting[NetworkHandshake_GreetingSize];
        int r = ReadHandshakeBytes(s, greeting, sizeof greeting);
        if (r == 2 && NetworkHandshake_IsGreeting(greeting, sizeof greeting)) {
            uint8_t reply[NetworkHandshake_ReplySize];
            NetworkHandshake_WriteReply(reply);
            bool sent = NetSocket_IsWebSocket(s->kind) ? WebSocketClient_Send(s->ws, reply, sizeof reply, false)
                                                       : Write(s, reply, sizeof reply) == int(sizeof reply);
            if (!sent) return 0;
            DebugConsole.Output("Socket(%d): Handshake step 1 completed.\n", s->index);
            s->stepStart = now;
            s->handshakeStep = 3;
            return 1;
        }
        if (r == 2 || r == 0) {
            DebugConsole.Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", s->index);
            return 0;
        }
        if (inTime) return 1;
        DebugConsole.Output("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n", s->index,
                            (long long)s->stepStart, (long long)now);
        return 0;
    }
    if (s->handshakeStep == 3) {
        uint8_t accept[NetworkHandshake_AcceptSize];
        int r = ReadHandshakeBytes(s, accept, sizeof accept);
        if (r == 2 && NetworkHandshake_IsAccept(accept, sizeof accept)) {
            DebugConsole.Output("ProcessDVSHandshakeData2 returning true %d\n", s->index);
            DebugConsole.Output("Socket(%d): Handshake completed.\n", s->index);
            return 2;
        }
        if (r == 2 || r == 0) {
            if (r == 2) {
                uint32_t words[3];
                std::memcpy(words, accept, sizeof words);
                DebugConsole.Output("ProcessDVSHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n", int(words[0]),
                                    int(words[1]), int(words[2]));
            }
            DebugConsole.Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", s->index);
            return 0;
        }
        if (inTime) return 1;
        DebugConsole.Output("Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n", s->index,
                            (long long)s->stepStart, (long long)now);
        return 0;
    }
    return 1;
}

// Ends a connect: the type 4 event for an asynchronous one.
void FinishConnect(NetSocket* s, bool succeeded)
{
    if (succeeded) {
        s->phase = NetSocket_Connected;
    } else {
        if (s->ws) {
            WebSocketClient_Destroy(s->ws);
            s->ws = nullptr;
        }
        CloseSocket(s);
    }
    if (s->async) PostConnectResult(s, succeeded);
    s->async = false;
}

// Moves a connect on by one step: the connection, then the handshake.
void AdvanceConnect(NetSocket* s, int64_t now)
{
    bool late = now - s->connectStart > int64_t(Network_Settings().connectTimeoutMs) * 1000;
    if (s->phase == NetSocket_Connecting) {
        int done = SocketPosix_ConnectDone(s->fd);
        if (done < 0 || (done == 0 && late)) {
            if (!s->async) {
                DebugConsole.Output(done < 0 ? "Socket error connecting\n" : "Socket timeout connecting\n");
                if (s->wrapped) DebugConsole.Output("Socket ConnectWrap failed error:%d\n", -1);
            } else if (done == 0) {
                DebugConsole.Output("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n", s->index,
                                    (long long)s->connectStart, (long long)now);
            }
            return FinishConnect(s, false);
        }
        if (done == 0) return;
        if (!s->handshake) return FinishConnect(s, true);
        s->phase = NetSocket_Handshake;
        s->handshakeStep = 0;
    }
    if (s->phase == NetSocket_WsConnecting) {
        int done = WebSocketClient_PollConnect(s->ws, now);
        if (done == 2) {
            if (late)
                DebugConsole.Output("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n", s->index,
                                    (long long)s->connectStart, (long long)now);
            return FinishConnect(s, false);
        }
        if (done == 0) return;
        if (!s->handshake) return FinishConnect(s, true);
        s->phase = NetSocket_Handshake;
        s->handshakeStep = 0;
    }
    // One handshake step a pass: the step that starts it runs in the pass
    // the connection completes, the greeting is read from the next one.
    if (s->phase == NetSocket_Handshake) {
        int r = ProcessHandshake(s, now);
        if (r != 1) FinishConnect(s, r == 2);
    }
}

// Posts every payload in the bytes; the number posted.
int Deliver(NetSocket* s, const uint8_t* bytes, size_t size, NetworkUnpackMode mode, int messageType)
{
    int posted = 0;
    const uint8_t* begin = bytes;
    const uint8_t* end = bytes + size;
    for (;;) {
        const uint8_t* payload;
        size_t length;
        NetworkUnpackResult r = NetworkPacket_Unpack(&s->unpacker, mode, &begin, end, &payload, &length);
        if (r == NetworkUnpack_Malformed)
            DebugConsole.Output(
                "WARNING: Discarding malformed data on socket %d - are you mixing raw/non-raw network APIs?\n",
                s->index);
        if (r != NetworkUnpack_Payload) break;
        PostData(s, payload, length, messageType);
        ++posted;
    }
    return posted;
}

// A WebSocket client whose outgoing queue passed its cap has failed: the
// game hears of it through a disconnect event on the socket.
void ReportOverflow(NetSocket* s)
{
    if (!s->ws || !WebSocketClient_TakeOverflow(s->ws)) return;
    s->phase = NetSocket_Closed;
    Network_PostConnectEvent(s->index, s->index, 0, 0, "", false);
}

void ReceiveStream(NetSocket* s)
{
    if (s->ws) {
        const uint8_t* bytes;
        size_t length;
        bool text;
        // One pass reads at most the read cap and hands out at most the
        // message cap; what is left waits for the next pass.
        WebSocketClient_BeginPass(s->ws);
        for (int n = 0; n < Network_Settings().messageCap && WebSocketClient_Receive(s->ws, &bytes, &length, &text); ++n)
            if (Deliver(s, bytes, length, s->raw ? NetworkUnpack_Raw : NetworkUnpack_Stream, text ? 2 : 1) == 0)
                DebugConsole.Output("Got a WebSocket message, but UnpackDVS() didn't like it, dropping!\n");
        ReportOverflow(s);
        if (WebSocketClient_IsClosed(s->ws)) s->phase = NetSocket_Closed;
        return;
    }
    if (!Flush(s)) return CloseSocket(s);
    // Everything waiting (up to the read cap) is read before any of it is
    // unpacked, so a raw socket hands out what arrived as one message. The
    // store is reused and only grows.
    static std::vector<uint8_t> received;
    const size_t budget = Network_Settings().readCap;
    size_t total = 0;
    bool ended = false;
    while (total < budget) {
        const size_t room = std::min<size_t>(budget - total, 65536);
        if (received.size() < total + room) received.resize(total + room);
        long got = SocketPosix_Recv(s->fd, received.data() + total, room);
        if (got == 0) break;
        if (got < 0) {
            // End of stream or a reset: the next send fails.
            ended = true;
            break;
        }
        total += size_t(got);
    }
    if (total > 0) Deliver(s, received.data(), total, s->raw ? NetworkUnpack_Raw : NetworkUnpack_Stream, 0);
    if (ended) CloseSocket(s);
}

void ReceiveDatagrams(NetSocket* s, int64_t now)
{
    std::vector<uint8_t> datagram;
    for (int n = 0; n < Network_Settings().datagramCap; ++n) {
        long size = SocketPosix_NextDatagramSize(s->fd);
        if (size < 0) return;
        datagram.resize(size_t(size) + 1);
        char address[64];
        int port;
        long got = SocketPosix_RecvFrom(s->fd, datagram.data(), datagram.size(), address, &port);
        if (got < 0) return;
        s->ip = address;
        s->port = port;
        size_t length = size_t(got) < datagram.size() ? size_t(got) : datagram.size();
        if (s->reliable) {
            const uint8_t* payload;
            size_t payloadLength;
            if (ReliableUdp_Receive(&Reliable(), s->index, datagram.data(), length, address, port, now, &payload,
                                    &payloadLength))
                Deliver(s, payload, payloadLength, NetworkUnpack_Datagram, 0);
            continue;
        }
        // Raw or not, a datagram carrying a valid packet header arrives
        // without it; any other arrives as it came.
        Deliver(s, datagram.data(), length, NetworkUnpack_Datagram, 0);
    }
}

}  // namespace

Mutex* Network_SocketMutex() { return SocketMutex(); }
int Network_Write(NetSocket* s, const void* bytes, size_t size) { return Write(s, bytes, size); }
bool Network_Flush(NetSocket* s) { return Flush(s); }
void Network_CloseSocket(NetSocket* s) { CloseSocket(s); }
void Network_Deliver(NetSocket* s, const uint8_t* bytes, size_t size, NetworkUnpackMode mode, int messageType)
{
    (void)Deliver(s, bytes, size, mode, messageType);
}
void Network_ReceiveDatagrams(NetSocket* s, int64_t now) { ReceiveDatagrams(s, now); }

int Network_AllocEntry(NetSocket* s)
{
    for (int i = 0; i < Network_MaxSockets; ++i)
        if (!s_table[i]) {
            s_table[i] = s;
            s->index = i;
            return i;
        }
    return -1;
}

void Network_ReleaseEntry(int index)
{
    if (index >= 0 && index < Network_MaxSockets) s_table[index] = nullptr;
}

void Network_PostConnectEvent(int server, int client, int port, int otherPort, const char* ip, bool connected)
{
    NetworkEvent e;
    e.type = connected ? NetworkEvent_Connect : NetworkEvent_Disconnect;
    e.id = server;
    e.socket = client;
    e.port = port;
    e.otherPort = otherPort;
    e.ip = ip;
    Network_PostEvent(e);
}

void Network_SetEventPoster(NetworkEventPoster poster)
{
    s_poster = poster;
}

void Network_PostEvent(const NetworkEvent& event)
{
    if (s_poster) s_poster(event);
}

NetworkSettings& Network_Settings()
{
    static NetworkSettings settings;
    return settings;
}

void Network_SetDebug(bool on)
{
    Network_Settings().debug = on;
}

std::string Network_HexDump(const uint8_t* bytes, size_t size)
{
    std::string out;
    char piece[16];
    for (size_t line = 0; line < size; line += 16) {
        size_t end = line + 16 < size ? line + 16 : size;
        std::snprintf(piece, sizeof piece, "%08x :: ", unsigned(line));
        out += piece;
        for (size_t i = line; i < end; ++i) {
            std::snprintf(piece, sizeof piece, " %02x", bytes[i]);
            out += piece;
        }
        out += '\t';
        for (size_t i = line; i < end; ++i) {
            out += ' ';
            out += std::isalnum(bytes[i]) ? char(bytes[i]) : '.';
        }
        out += '\n';
    }
    return out;
}

NetSocket* Network_Get(int index)
{
    if (index < 0 || index >= Network_MaxSockets) return nullptr;
    return s_table[index];
}

namespace {

// A new entry of `kind`; datagram kinds get their UDP socket, bound to
// `udpPort` unless it is negative.
int CreateEntry(int kind, int udpPort)
{
    NetSocket* s = new NetSocket;
    s->kind = kind;
    if (NetSocket_IsDatagram(kind)) {
        s->fd = SocketPosix_OpenUdp(udpPort);
        if (s->fd < 0) {
            delete s;
            return -1;
        }
        // Datagram sockets take datagrams from the start.
        s->phase = NetSocket_Connected;
    } else if (udpPort >= 0 && kind != 3) {
        // Made at once and bound to the port; the first connect uses it.
        s->fd = SocketPosix_OpenTcpBound(udpPort);
        if (s->fd < 0) {
            delete s;
            return -1;
        }
        s->bound = true;
    }
    int index = Network_AllocEntry(s);
    if (index < 0) {
        SocketPosix_Close(s->fd);
        delete s;
    }
    return index;
}

}  // namespace

int Network_CreateSocket(int kind)
{
    MutexLock lock(SocketMutex());
    return CreateEntry(kind, -1);
}

int Network_CreateSocketBound(int kind, int port)
{
    MutexLock lock(SocketMutex());
    return CreateEntry(kind, port);
}

int Network_Connect(int index, const char* url, int port, bool raw, bool handshake, bool async)
{
    MutexLock lock(SocketMutex());
    NetSocket* s = Network_Get(index);
    if (!s) return -1;
    const NetworkSettings& settings = Network_Settings();
    bool wait = !async && !settings.nonBlocking;
    int64_t now = Timing_Time();
    if (s->ws) {
        WebSocketClient_Destroy(s->ws);
        s->ws = nullptr;
    }
    const bool keepBound = s->bound && s->kind == 0;
    if (s->fd >= 0 && !NetSocket_IsDatagram(s->kind) && !keepBound) {
        SocketPosix_Close(s->fd);
        s->fd = -1;
        s->bound = false;
    }
    s->raw = raw;
    // A raw connect that is not asynchronous connects a TCP or UDP socket
    // directly; every other one goes through the wrapper that writes its
    // progress to the console.
    s->wrapped = !(raw && !async && !NetSocket_IsWebSocket(s->kind));
    s->handshake = handshake && !raw;
    s->async = !wait;
    s->connectStart = now;
    s->unpacker = NetworkUnpacker{};
    s->unpacker.maxPacket = settings.maxPacket;
    s->out.clear();
    s->outBegin = 0;
    if (NetSocket_IsWebSocket(s->kind)) {
        WebSocketUrl parsed;
        if (!WebSocket_ParseURL(url, s->kind == 7, &parsed)) return Network_BadWebSocketUrl;
        if (s->kind == 7 && !parsed.secure) {
            DebugConsole.Output("Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n",
                                url);
            parsed.secure = true;
            if (parsed.port == 80) parsed.port = 443;
        }
        if (port != 0) parsed.port = port;
        WebSocketClientLimits limits;
        limits.maxMessage = settings.maxMessage;
        limits.maxFrame = settings.maxMessage;
        limits.readCap = settings.readCap;
        limits.maxQueued = settings.maxQueued;
        limits.connectTimeoutMs = settings.connectTimeoutMs;
        limits.caFile = settings.tlsCaFile;
        // Said before the client starts: a refusal can come back at once.
        if (wait)
            DebugConsole.Output("Socket(%d): Waiting for synchronous connection to %s to complete...\n", index,
                                parsed.host.c_str());
        s->ws = WebSocketClient_Create(index, parsed, s->wsProtocol, limits, now);
        // WebSocket sockets report the empty address and port 0.
        s->ip.clear();
        s->port = 0;
        s->phase = NetSocket_WsConnecting;
    } else if (NetSocket_IsDatagram(s->kind)) {
        // A datagram socket connects like a stream one: to its peer, whose
        // datagrams alone then reach it, and, unless raw, through the
        // engine handshake, which a peer that does not answer it fails.
        char dotted[16];
        if (!SocketPosix_ResolveText(url, dotted)) {
            if (s->wrapped) DebugConsole.Output("Socket ConnectWrap failed error:%d\n", -1);
            s->async = false;
            return -1;
        }
        s->ip = dotted;
        s->port = port;
        if (!SocketPosix_ConnectUdp(s->fd, dotted, port)) {
            if (s->wrapped) DebugConsole.Output("Socket ConnectWrap failed error:%d\n", -1);
            CloseSocket(s);
            s->async = false;
            return -1;
        }
        s->phase = NetSocket_Connecting;
    } else {
        // The record keeps the peer's dotted address. The name is resolved
        // here, whether the connect waits or not: one that does not resolve
        // fails the call itself.
        s->ip.clear();
        s->port = port;
        char dotted[16];
        const bool resolved = SocketPosix_ResolveText(url, dotted);
        if (resolved) {
            s->ip = dotted;
            s->fd = SocketPosix_ConnectTcp(dotted, port, s->bound ? s->fd : -1);
            s->bound = false;
        }
        if (!resolved || s->fd < 0) {
            // Refused at once, or the name does not resolve.
            if (s->wrapped) DebugConsole.Output("Socket ConnectWrap failed error:%d\n", -1);
            s->phase = NetSocket_Closed;
            s->async = false;
            return -1;
        }
        SocketPosix_SetTimeouts(s->fd, s->receiveTimeoutMs, s->sendTimeoutMs);
        s->phase = NetSocket_Connecting;
    }
    if (!wait) {
        if (s->wrapped)
            DebugConsole.Output("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n",
                                int(s->handshake), index);
        return 0;
    }
    // A blocking connect: poll until connected, failed or past the time-out
    // (the connect's own checks end it then).
    while (s->phase == NetSocket_Connecting || s->phase == NetSocket_WsConnecting || s->phase == NetSocket_Handshake) {
        if (s->phase == NetSocket_Connecting) {
            // Only waits: reading the connect's error here would clear it
            // before AdvanceConnect looks, and a refusal would pass.
            pollfd p{s->fd, POLLOUT, 0};
            poll(&p, 1, 10);
        } else {
            Timing_Sleep(1000, false);
            // A server of this program answers the handshake or upgrade
            // while the connect waits for it.
            Network_ProcessServers(Timing_Time());
        }
        AdvanceConnect(s, Timing_Time());
    }
    if (s->phase != NetSocket_Connected) return -1;
    if (s->wrapped) DebugConsole.Output("Socket(%d): Synchronous connection completed\n", index);
    return 0;
}

namespace {

// Bytes as they are to the socket's peer (Network_SendRaw's result).
int Send(NetSocket* s, const void* bytes, size_t size, bool text)
{
    if (s->owner >= 0) return NetServer_SendToClient(s, bytes, size, text);
    if (NetSocket_IsWebSocket(s->kind)) {
        if (!s->ws) return -1;
        if (WebSocketClient_Send(s->ws, bytes, size, text)) return int(size);
        ReportOverflow(s);
        return -1;
    }
    if (NetSocket_IsDatagram(s->kind)) {
        if (s->fd < 0 || s->ip.empty()) return -1;
        return int(SocketPosix_SendTo(s->fd, s->ip.c_str(), s->port, bytes, size));
    }
    return Write(s, bytes, size);
}

}  // namespace

int Network_SendRaw(int index, const void* bytes, size_t size, int options)
{
    MutexLock lock(SocketMutex());
    NetSocket* s = Network_Get(index);
    if (!s || s->server) return -1;
    return Send(s, bytes, size, (options & 2) != 0);
}

int Network_SendPacket(int index, const void* bytes, size_t size)
{
    MutexLock lock(SocketMutex());
    NetSocket* s = Network_Get(index);
    if (!s || size > Network_Settings().maxPacket) return -1;
    if (s->server) return -1;
    if (Network_Settings().debug && !NetSocket_IsWebSocket(s->kind)) {
        std::string dump = Network_HexDump(static_cast<const uint8_t*>(bytes), size);
        DebugConsole.Output("WRI : %s", dump.c_str());
    }
    std::vector<uint8_t> packet;
    NetworkPacket_Append(packet, bytes, uint32_t(size));
    int sent = Send(s, packet.data(), packet.size(), false);
    // WebSocket kinds answer with the payload's size.
    return sent < 0 ? -1 : NetSocket_IsWebSocket(s->kind) ? int(size) : sent;
}

int Network_SendUdp(int index, const char* host, int port, const void* bytes, size_t size, bool framed)
{
    MutexLock lock(SocketMutex());
    NetSocket* s = Network_Get(index);
    if (!s || s->fd < 0 || !NetSocket_IsDatagram(s->kind)) return -1;
    if (framed && s->reliable) return ReliableUdp_Send(&Reliable(), index, host, port, bytes, size, Timing_Time());
    if (!framed) return int(SocketPosix_SendTo(s->fd, host, port, bytes, size));
    if (size > Network_Settings().maxPacket) return -1;
    std::vector<uint8_t> packet;
    NetworkPacket_Append(packet, bytes, uint32_t(size));
    return int(SocketPosix_SendTo(s->fd, host, port, packet.data(), packet.size()));
}

void Network_SetReliable(int index, bool on)
{
    MutexLock lock(SocketMutex());
    if (NetSocket* s = Network_Get(index)) s->reliable = on;
}

int Network_SendBroadcast(int index, int port, const void* bytes, size_t size)
{
    MutexLock lock(SocketMutex());
    NetSocket* s = Network_Get(index);
    if (!s) return -1;
    int r = SocketPosix_SendBroadcast(&s->broadcastFd, port, bytes, size);
    return r < 0 ? r : int(size);
}

int Network_SetTimeouts(int index, int receiveMs, int sendMs)
{
    MutexLock lock(SocketMutex());
    NetSocket* s = Network_Get(index);
    if (!s) return -1;
    s->receiveTimeoutMs = receiveMs;
    s->sendTimeoutMs = sendMs;
    return s->fd < 0 ? -1 : SocketPosix_SetTimeouts(s->fd, receiveMs, sendMs);
}

int Network_SetLinger(int index)
{
    MutexLock lock(SocketMutex());
    NetSocket* s = Network_Get(index);
    // A socket with no system socket yet is refused by the system, with
    // the same note as any other refusal.
    return s ? SocketPosix_SetLinger(s->fd) : -1;
}

void Network_SetProtocol(int index, const char* protocol)
{
    MutexLock lock(SocketMutex());
    if (NetSocket* s = Network_Get(index)) s->wsProtocol = protocol ? protocol : "";
}

void Network_FreeSocketByIndex(int index)
{
    if (index < 0 || index >= Network_MaxSockets) {
        DebugConsole.Output("FreeSocket: Specified socket %d invalid\n", index);
        return;
    }
    MutexLock lock(SocketMutex());
    NetSocket* s = s_table[index];
    if (!s) return;
    SocketPosix_Close(s->broadcastFd);
    ReliableUdp_ForgetSocket(&Reliable(), index);
    if (s->server) {
        NetServer_Destroy(s);
        s_table[index] = nullptr;
        delete s;
        return;
    }
    s_table[index] = nullptr;
    if (s->owner >= 0) NetServer_Forget(s);
    if (s->ws) WebSocketClient_Destroy(s->ws);
    SocketPosix_Close(s->fd);
    delete s;
}

void Network_ProcessServers(int64_t now)
{
    MutexLock lock(SocketMutex());
    for (int i = 0; i < Network_MaxSockets; ++i)
        if (NetSocket* s = s_table[i]; s && s->server) NetServer_Process(s, now);
}

void Network_ProcessAt(int64_t now)
{
    MutexLock lock(SocketMutex());
    for (int i = 0; i < Network_MaxSockets; ++i) {
        NetSocket* s = s_table[i];
        if (!s || s->owner >= 0) continue;
        if (s->server) {
            NetServer_Process(s, now);
            continue;
        }
        if (s->phase == NetSocket_Connecting || s->phase == NetSocket_WsConnecting || s->phase == NetSocket_Handshake)
            AdvanceConnect(s, now);
        // An event handler cannot run here, but a poster may free sockets.
        s = s_table[i];
        if (!s || s->phase != NetSocket_Connected) continue;
        if (NetSocket_IsDatagram(s->kind)) ReceiveDatagrams(s, now);
        else ReceiveStream(s);
    }
    ReliableUdp_Process(&Reliable(), now);
}

void Network_Process()
{
    Network_ProcessAt(Timing_Time());
}

void Network_Shutdown()
{
    for (int i = 0; i < Network_MaxSockets; ++i) Network_FreeSocketByIndex(i);
}
