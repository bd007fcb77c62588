// The remote debugger's server: loopback listening socket, connections kept
// outside the socket table, handshake, packet cutting.
#include "net/Network_DebugServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "host/Console.h"
#include "host/Thread.h"
#include "net/Network_Internal.h"
#include "net/Network_Socket.h"
#include "net/Socket_Posix.h"
#include "script/IBuffer.h"

namespace {

// One debugger link. The vector holds these by pointer, so the socket and reply addresses given to
// the packet hook stay the same when other connections are added or erased.
struct Connection {
    std::unique_ptr<NetSocket> socket;
    std::unique_ptr<IBuffer> reply;
    // The handshake reply as it arrives; the connection counts as a
    // debugger's once it is accepted.
    std::vector<uint8_t> handshake;
    bool connected = false;
};

// One set for the process, shared by all servers. Each hook may be null and is tested before its
// call.
NetDebugHooks s_hooks;

// Assembles the value byte by byte, so neither the alignment of `p` nor the machine's byte order
// matters: 10 00 00 00 in hex reads as 16.
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace

struct NetDebugServer {
    NetSocket listener;
    int port = 0;
    std::vector<std::unique_ptr<Connection>> connections;
};

namespace {

void Close(Connection* c)
{
    // Flushing comes first to give queued bytes a last chance to leave; the outcome is ignored, as
    // the socket closes either way.
    Network_Flush(c->socket.get());
    Network_CloseSocket(c->socket.get());
}

void Accept(NetDebugServer* server)
{
    for (;;) {
        // Takes all waiting connections in one pass. The non-blocking listener ends the loop with
        // EAGAIN once none is left, which is no error; anything else is reported and also ends the
        // pass.
        int fd = accept4(server->listener.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK) SocketPosix_ReportError(errno);
            return;
        }
        int one = 1;
        // Without this, Nagle's algorithm could hold back small packets until earlier ones are
        // acknowledged.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Connection>();
        c->socket = std::make_unique<NetSocket>();
        c->socket->fd = fd;
        // NetDebugServer_Send refuses any socket that lacks this flag.
        c->socket->debugger = true;
        c->socket->phase = NetSocket_Connected;
        c->socket->ip = "127.0.0.1";
        c->socket->port = server->port;
        // 1 while the handshake reply is awaited; Feed sets 2 once it is accepted.
        c->socket->clientState = 1;
        c->socket->unpacker.maxPacket = Network_Settings().maxPacket;
        c->reply = std::make_unique<IBuffer>(NetDebugServer_ReplyBufferSize, BUFFER_GROW, 1);
        Network_Write(c->socket.get(), NetworkHandshake_Greeting, NetworkHandshake_GreetingSize);
        server->connections.push_back(std::move(c));
    }
}

// The connection's new bytes: the rest of the handshake reply, then
// packets. False when the connection is to close.
bool Feed(Connection* c, const uint8_t* bytes, size_t size)
{
    NetSocket* s = c->socket.get();
    if (!c->connected) {
        // The reply may come in pieces or with packets right behind it. With 10 of 16 bytes
        // stored, a read of 20 gives 6 to the handshake and leaves 14 for the packet loop below.
        size_t take = std::min(size, NetworkHandshake_ReplySize - c->handshake.size());
        c->handshake.insert(c->handshake.end(), bytes, bytes + take);
        bytes += take;
        size -= take;
        if (c->handshake.size() < NetworkHandshake_ReplySize) return true;
        if (!NetworkHandshake_IsReply(c->handshake.data(), c->handshake.size())) {
            DebugConsole.Output("ERROR: login failed\n");
            return false;
        }
        uint8_t accept[NetworkHandshake_AcceptSize];
        NetworkHandshake_WriteAccept(accept);
        // Queued before the connected hook runs, so whatever the hook sends follows the accept
        // message.
        Network_Write(s, accept, sizeof accept);
        c->connected = true;
        s->clientState = 2;
        if (s_hooks.connected) s_hooks.connected();
    }
    const uint8_t* begin = bytes;
    const uint8_t* end = bytes + size;
    for (;;) {
        const uint8_t* packet = nullptr;
        size_t length = 0;
        // Moves `begin` past what it used and keeps an unfinished packet in the unpacker, so
        // nothing of `bytes` is needed after the return.
        NetworkUnpackResult r = NetworkPacket_Unpack(&s->unpacker, NetworkUnpack_Stream, &begin, end, &packet, &length);
        if (r == NetworkUnpack_None) return true;
        // Engine packets are no debugger's: only whole debugger packets pass.
        if (r == NetworkUnpack_Malformed || length < NetworkPacket_DebugMinSize ||
            ReadU32(packet) != NetworkPacket_DebugMagic || ReadU32(packet + 4) != NetworkPacket_DebugMarker ||
            ReadU32(packet + 8) != length)
            return false;
        // The buffer serves every packet of this connection; going back to the start keeps a new
        // reply from being written behind the last one.
        c->reply->Seek(0, 0);
        if (s_hooks.packet) s_hooks.packet(s, c->reply.get(), packet, length);
        // The hook can close the connection, for instance through NetDebugServer_Send with an
        // oversized reply, and packets still waiting must then not be handled.
        if (s->phase == NetSocket_Closed) return false;
    }
}

// False when the connection closed.
bool Serve(Connection* c)
{
    NetSocket* s = c->socket.get();
    if (s->phase == NetSocket_Closed || !Network_Flush(s)) return false;
    // Shared by all connections, which works because they are served one after another under the
    // mutex and Feed keeps no pointer into it.
    static uint8_t chunk[65536];
    // Caps what one connection may read per pass, so a busy one cannot hold up the rest. A cap of
    // 100000 allows a read of up to 65536 bytes and then one of up to 34464.
    size_t budget = Network_Settings().readCap;
    while (budget > 0) {
        long got = SocketPosix_Recv(s->fd, chunk, std::min(budget, sizeof chunk));
        // Here 0 means nothing is waiting and a negative value that the link is gone, unlike plain
        // recv, where 0 is the end of the stream.
        if (got == 0) return true;
        if (got < 0) return false;
        budget -= size_t(got);
        if (!Feed(c, chunk, size_t(got))) return false;
    }
    return true;
}

}  // namespace

void NetDebugServer_SetHooks(const NetDebugHooks& hooks) { s_hooks = hooks; }

NetDebugServer* NetDebugServer_Create(int port)
{
    MutexLock lock(Network_SocketMutex());
    if (port < 0 || port > 65535) return nullptr;
    SocketPosix_Init();
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    int one = 1;
    // Lets a restarted runner bind the port while old connections on it are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    socklen_t size = sizeof a;
    // getsockname writes the real port back into `a`, which is how a request for port 0 learns
    // what the system picked.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, SOMAXCONN) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        DebugConsole.Output("cannot bind port %d\n", port);
        close(fd);
        return nullptr;
    }
    // The caller owns this and releases it with NetDebugServer_Destroy.
    auto* server = new NetDebugServer;
    server->listener.fd = fd;
    server->listener.debugger = true;
    server->listener.phase = NetSocket_Connected;
    server->port = ntohs(a.sin_port);
    server->listener.port = server->port;
    return server;
}

int NetDebugServer_Port(const NetDebugServer* server) { return server ? server->port : -1; }

void NetDebugServer_Process(NetDebugServer* server)
{
    if (!server) return;
    // With nobody connected, one poll of the listening socket (a syscall
    // fewer than a refused accept each frame).
    if (server->connections.empty()) {
        pollfd listener{server->listener.fd, POLLIN, 0};
        // A timeout of 0 makes this a pure check, and returning here also avoids taking the mutex
        // in idle frames.
        if (poll(&listener, 1, 0) <= 0) return;
    }
    MutexLock lock(Network_SocketMutex());
    Accept(server);
    // `i` moves on only when the connection stays; after an erase the next one has slid into the
    // same slot.
    for (size_t i = 0; i < server->connections.size();) {
        Connection* c = server->connections[i].get();
        if (Serve(c)) {
            ++i;
            continue;
        }
        // Must be read before the erase, which frees `c`. The closed hook then runs with the
        // connection already off the list.
        bool wasConnected = c->connected;
        Close(c);
        server->connections.erase(server->connections.begin() + ptrdiff_t(i));
        if (wasConnected && s_hooks.closed) s_hooks.closed();
    }
}

void NetDebugServer_Destroy(NetDebugServer* server)
{
    if (!server) return;
    MutexLock lock(Network_SocketMutex());
    for (auto& c : server->connections) Close(c.get());
    Network_CloseSocket(&server->listener);
    delete server;
}

int NetDebugServer_Send(NetSocket* connection, const void* bytes, size_t size)
{
    if (!connection || !connection->debugger) return -1;
    if (size > NetDebugServer_MaxReply) {
        DebugConsole.Output("debugger reply of %zu bytes refused, closing the connection\n", size);
        // Only closes: the record stays in the list, so the caller's pointer remains valid until
        // NetDebugServer_Process erases it.
        Network_CloseSocket(connection);
        return -1;
    }
    return Network_Write(connection, bytes, size);
}

void NetDebugServer_Wait(NetDebugServer* server, int milliseconds)
{
    if (!server) return;
    // Takes no mutex and reads nothing; what woke it is left for NetDebugServer_Process to find. A
    // negative timeout makes poll wait without limit.
    std::vector<pollfd> fds;
    fds.push_back({server->listener.fd, POLLIN, 0});
    for (const auto& c : server->connections)
        if (c->socket && c->socket->fd >= 0) fds.push_back({c->socket->fd, POLLIN, 0});
    poll(fds.data(), nfds_t(fds.size()), milliseconds);
}
