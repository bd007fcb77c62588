// Server sockets: a listening TCP socket (plain or with the WebSocket
// upgrade) or a UDP endpoint. Each pass accepts clients into free table
// entries up to the server's limit, runs the engine handshake unless the
// server is raw, upgrades WebSocket clients, reads their data and posts
// connects, disconnects and data as events.
//
// An upgrade request may arrive over several reads (up to 8 KiB); a bad
// one is dropped without a reply or an event. WebSocket clients must mask; a frame that breaks the protocol or a
// limit closes the client with 1002 or 1009.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/Console.h"
#include "host/Thread.h"
#include "net/Network_Internal.h"
#include "net/Network_Socket.h"
#include "net/Socket_Posix.h"
#include "net/WebSocket_Frame.h"
#include "net/WebSocket_Handshake.h"

// The server's kind and raw flag are its table entry's.
struct NetServer {
    // Stays the bound port: a UDP endpoint's entry takes each sender's.
    int port = 0;
    // Accept turns a newcomer away once `clients` holds this many. Network_CreateServer replaces
    // the default with the caller's number.
    int limit = 1;
    // Client entries, in the order they were accepted.
    std::vector<int> clients;
    // Per client: the upgrade head while state 4, the frame reader after.
    struct Link {
        // Grows with each read until the request parses as complete. Upgrade then copies out any
        // bytes that followed the head and releases the memory.
        std::string head;
        WebSocketReader reader;
        // Handshake reply bytes while state 1 on TCP.
        std::vector<uint8_t> reply;
        // When the client was accepted (microseconds): an upgrade not done
        // by the deadline frees the slot.
        int64_t acceptedAt = 0;
    };
    // Pairs a client's table index with its Link. This list owns the Links: RemoveLink and
    // NetServer_Destroy delete them. Because it holds pointers, a Link keeps its address while the
    // vector grows or closes a gap, so ProcessClient can use one pointer through its whole read
    // loop.
    std::vector<std::pair<int, Link*>> links;
};

namespace {

NetServer::Link* LinkOf(NetServer* server, int client)
{
    for (auto& [index, link] : server->links)
        if (index == client) return link;
    return nullptr;
}

// Deletes the Link together with the frame reader inside it, so a pointer obtained from LinkOf
// earlier must not be used afterwards. An index without a link changes nothing.
void RemoveLink(NetServer* server, int client)
{
    for (size_t i = 0; i < server->links.size(); ++i)
        if (server->links[i].first == client) {
            delete server->links[i].second;
            server->links.erase(server->links.begin() + ptrdiff_t(i));
            return;
        }
}

// Takes the client out of the server and the table; posts the disconnect
// when the client had come past the handshake or was waiting to upgrade.
void DropClient(NetSocket* entry, NetSocket* client, bool withEvent)
{
    NetServer* server = entry->server;
    auto it = std::find(server->clients.begin(), server->clients.end(), client->index);
    if (it != server->clients.end()) server->clients.erase(it);
    RemoveLink(server, client->index);
    if (withEvent) DebugConsole.Output("Client(%d) Disconnected: %s\n", client->index, client->ip.c_str());
    bool post = withEvent && client->clientState > 1;
    // These copies outlive the client: it is deleted below, before the event that needs them is
    // posted.
    int index = client->index;
    std::string ip = client->ip;
    int otherPort = client->otherPort;
    // The last chance for queued bytes, such as a close frame, to leave before the socket closes.
    // The result is ignored because the client goes either way.
    Network_Flush(client);
    Network_CloseSocket(client);
    Network_ReleaseEntry(index);
    delete client;
    if (post) Network_PostConnectEvent(entry->index, index, server->port, otherPort, ip.c_str(), false);
}

// The one step into state 2. From here Dispatch hands data on, and a drop with `withEvent` set
// posts the matching disconnect. Raw clients get here without a handshake, the others once their
// reply has been checked and the acceptance sent.
void Connected(NetSocket* entry, NetSocket* client)
{
    client->clientState = 2;
    Network_PostConnectEvent(entry->index, client->index, entry->server->port, client->otherPort,
                             client->ip.c_str(), true);
}

void SendFrame(NetSocket* client, uint8_t opcode, const void* payload, size_t length)
{
    std::vector<uint8_t> frame;
    // One final frame holding the whole payload, without a mask key: in the WebSocket protocol
    // only the client's side masks.
    WebSocket_AppendFrame(frame, opcode, true, payload, length, nullptr);
    Network_Write(client, frame.data(), frame.size());
}

// False when the write failed.
bool SendGreeting(NetSocket* client, bool webSocket)
{
    // After the upgrade the peer expects frames, so the greeting travels as one binary message. On
    // plain TCP the same 18 bytes, NUL included, go out bare.
    if (webSocket) {
        SendFrame(client, WebSocketOpcode_Binary, NetworkHandshake_Greeting, NetworkHandshake_GreetingSize);
        return true;
    }
    return Network_Write(client, NetworkHandshake_Greeting, NetworkHandshake_GreetingSize) >= 0;
}

void SendAccept(NetSocket* client, bool webSocket)
{
    uint8_t accept[NetworkHandshake_AcceptSize];
    NetworkHandshake_WriteAccept(accept);
    if (webSocket) SendFrame(client, WebSocketOpcode_Binary, accept, sizeof accept);
    else Network_Write(client, accept, sizeof accept);
}

// A message (WebSocket) or stream bytes (TCP) from a client past the
// upgrade. False when the client was dropped.
bool Dispatch(NetSocket* entry, NetSocket* client, const uint8_t* bytes, size_t size, int messageType)
{
    NetServer* server = entry->server;
    bool webSocket = entry->kind == 6;
    // The handshake step. A WebSocket message has clear bounds, so one message must be the whole
    // reply, while TCP bytes are collected in the link until 16 are there.
    if (client->clientState == 1) {
        const uint8_t* reply = bytes;
        size_t used = size;
        NetServer::Link* link = LinkOf(server, client->index);
        if (!webSocket) {
            // The reply may come in pieces; bytes after it are data.
            size_t take = std::min(size, NetworkHandshake_ReplySize - link->reply.size());
            // Two reads of 10 bytes show the split: the first stores 10 and returns, the second
            // takes only the 6 still needed. The 4 left over stay in `bytes` and `size` and are
            // delivered as data below.
            link->reply.insert(link->reply.end(), bytes, bytes + take);
            if (link->reply.size() < NetworkHandshake_ReplySize) return true;
            reply = link->reply.data();
            used = NetworkHandshake_ReplySize;
            bytes += take;
            size -= take;
        }
        if (!NetworkHandshake_IsReply(reply, used)) {
            DebugConsole.Output("ERROR: login failed\n");
            // No connect event has been posted in state 1, so the client leaves without a
            // disconnect event too. It is deleted here, and the false result tells the callers to
            // stop using it.
            DropClient(entry, client, false);
            return false;
        }
        SendAccept(client, webSocket);
        Connected(entry, client);
        // A WebSocket reply used up its whole message, and on TCP nothing may be left after the 16
        // bytes. Otherwise the rest falls through to delivery, now in state 2.
        if (webSocket || size == 0) return true;
    }
    if (client->clientState != 2) return true;
    // A raw server passes on the bytes of each call as one payload. Otherwise they go through the
    // packet unpacker, which keeps an incomplete packet in the client until later bytes finish it.
    NetworkUnpackMode mode = entry->raw ? NetworkUnpack_Raw : NetworkUnpack_Stream;
    Network_Deliver(client, bytes, size, mode, messageType);
    return true;
}

// The upgrade request, perhaps in pieces. False when the client was dropped.
bool Upgrade(NetSocket* entry, NetSocket* client, NetServer::Link* link, const uint8_t* bytes, size_t size)
{
    // Each read is appended and the whole head parsed again from its start, so a request cut at
    // any byte gives the same result as one that came in a single read.
    link->head.append(reinterpret_cast<const char*>(bytes), size);
    WebSocketUpgradeRequest request;
    WebSocketHeadResult r = WebSocket_ParseUpgradeRequest(link->head.data(), link->head.size(), &request);
    if (r == WebSocketHead_Incomplete) return true;
    if (r == WebSocketHead_Failed) {
        DebugConsole.Output("Socket(%d): WS handshake failed (%s).\n", client->index, request.reason);
        if (std::strcmp(request.reason, WebSocket_NotHttpReason) == 0) {
            std::string dump = "Request data:";
            char piece[8];
            // The unsigned type matters: a byte from 128 up would be negative as a signed char and
            // take the hex branch. As written, 'G' gives " G" and a carriage return gives " 0d".
            for (unsigned char c : link->head) {
                if (c > 31) std::snprintf(piece, sizeof piece, " %c", c);
                else std::snprintf(piece, sizeof piece, " %02x", c);
                dump += piece;
            }
            DebugConsole.Output("%s\n", dump.c_str());
        }
        DropClient(entry, client, false);
        return false;
    }
    std::string reply = WebSocket_UpgradeReply(request.key);
    // The HTTP reply must be written before the greeting below, since the client reads frames only
    // after it has seen the upgrade accepted.
    Network_Write(client, reply.data(), reply.size());
    DebugConsole.Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", client->index);
    const NetworkSettings& settings = Network_Settings();
    WebSocketReader_Init(&link->reader, WebSocketRole_Server, settings.maxMessage, settings.maxMessage);
    // A client may send its first frames right behind the request, in the same read. They are
    // copied out before the head is cleared and fed to the new reader at the end, and
    // ProcessClient reads them at once because the state is no longer 4.
    std::string rest = link->head.substr(request.headLength);
    link->head.clear();
    link->head.shrink_to_fit();
    if (entry->raw) {
        Connected(entry, client);
    } else {
        client->clientState = 1;
        SendGreeting(client, true);
    }
    WebSocketReader_Feed(&link->reader, rest.data(), rest.size());
    return true;
}

// Frames from a WebSocket client. False when the client was dropped.
bool ReadFrames(NetSocket* entry, NetSocket* client, NetServer::Link* link)
{
    for (;;) {
        WebSocketRead r = WebSocketReader_Next(&link->reader);
        switch (r.kind) {
        case WebSocketRead_None: return true;
        case WebSocketRead_Message:
            // The last argument is the message type passed on with the data: 2 for text, 1 for
            // binary. Plain TCP passes 0.
            if (!Dispatch(entry, client, r.data, r.length, r.text ? 2 : 1)) return false;
            continue;
        case WebSocketRead_Ping: SendFrame(client, WebSocketOpcode_Pong, r.data, r.length); continue;
        case WebSocketRead_Pong: continue;
        case WebSocketRead_Close: {
            if (r.closeCode) DebugConsole.Output("Socket(%d): Connection closed, error code %d.\n", client->index, r.closeCode);
            else DebugConsole.Output("Socket(%d): Connection closed, no error.\n", client->index);
            // A close code travels as two bytes, high byte first. A close frame without a code is
            // answered with 1000, the bytes 03 E8.
            uint8_t body[2] = {uint8_t((r.closeCode ? r.closeCode : 1000) >> 8),
                               uint8_t(r.closeCode ? r.closeCode : 1000)};
            SendFrame(client, WebSocketOpcode_Close, body, 2);
            DropClient(entry, client, true);
            return false;
        }
        case WebSocketRead_Error: {
            // The low four bits of a frame's first byte are its opcode: a header of 0x83 is
            // reported as opcode 3.
            if (std::strcmp(r.reason, WebSocket_UnknownOpcodeReason) == 0)
                DebugConsole.Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n",
                                    client->index, r.header & 0x0F, unsigned(r.header), int(r.left));
            DebugConsole.Output("Socket(%d): %s, closing with %d\n", client->index, r.reason, r.closeCode);
            uint8_t body[2] = {uint8_t(r.closeCode >> 8), uint8_t(r.closeCode)};
            // The close frame is written first, and DropClient then flushes it before closing, so
            // the peer can learn the reason.
            SendFrame(client, WebSocketOpcode_Close, body, 2);
            DropClient(entry, client, true);
            return false;
        }
        }
    }
}

void Accept(NetSocket* entry, int64_t now)
{
    NetServer* server = entry->server;
    // Takes every waiting connection in one pass. The listening socket is non-blocking, so an
    // empty queue ends the loop with EAGAIN, which is not reported; other errors are reported and
    // end it as well.
    for (;;) {
        sockaddr_storage from{};
        socklen_t size = sizeof from;
        int fd = accept4(entry->fd, reinterpret_cast<sockaddr*>(&from), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK) SocketPosix_ReportError(errno);
            return;
        }
        int one = 1;
        // Turns off the delay that TCP puts on small writes, which would hold back short packets
        // and handshake messages.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char address[64] = "";
        int port = 0;
        if (from.ss_family == AF_INET) {
            auto* a = reinterpret_cast<sockaddr_in*>(&from);
            inet_ntop(AF_INET, &a->sin_addr, address, sizeof address);
            port = ntohs(a->sin_port);
        }
        NetSocket* client = new NetSocket;
        client->fd = fd;
        client->kind = entry->kind;
        client->raw = entry->raw;
        client->owner = entry->index;
        client->ip = address;
        client->port = server->port;
        client->otherPort = port;
        client->phase = NetSocket_Connected;
        client->unpacker.maxPacket = Network_Settings().maxPacket;
        // The limit is tested first, so a full server takes no table entry. A client refused on
        // either ground was never added to the server, so it is closed and deleted directly here
        // instead of through DropClient.
        if (int(server->clients.size()) >= server->limit || Network_AllocEntry(client) < 0) {
            DebugConsole.Output("Client Refused: %s\n", address);
            // Sent straight to the descriptor, unframed even on a WebSocket server, as no upgrade
            // has happened yet. MSG_NOSIGNAL turns a peer that has already gone into an error
            // result instead of a SIGPIPE that could end the process.
            if (send(fd, NetworkHandshake_Refusal, NetworkHandshake_RefusalSize, MSG_NOSIGNAL) !=
                ssize_t(NetworkHandshake_RefusalSize))
                DebugConsole.Output("send error");
            close(fd);
            delete client;
            continue;
        }
        server->clients.push_back(client->index);
        // The link must exist before the kinds part ways below: Dispatch collects the TCP reply in
        // it, and Upgrade the request head.
        server->links.emplace_back(client->index, new NetServer::Link);
        server->links.back().second->acceptedAt = now;
        DebugConsole.Output("Client(%d) Connected: %s\n", client->index, address);
        if (entry->kind == 6) {
            client->clientState = 4;
        } else if (entry->raw) {
            Connected(entry, client);
        } else {
            client->clientState = 1;
            // A client the greeting cannot reach leaves without an event.
            if (!SendGreeting(client, false)) {
                DebugConsole.Output("send error");
                DropClient(entry, client, false);
            }
        }
    }
}

void ProcessClient(NetSocket* entry, NetSocket* client, int64_t now)
{
    NetServer::Link* link = LinkOf(entry->server, client->index);
    // Bytes left from earlier writes go first. A failure here means the connection is lost, so the
    // client is dropped before anything is read from it.
    if (!Network_Flush(client)) return DropClient(entry, client, true);
    // A client that connects and never completes its upgrade would hold its
    // slot for ever: past the deadline it is closed.
    const int64_t deadline = int64_t(Network_Settings().upgradeDeadlineMs) * 1000;
    // `now` is in microseconds, so a setting of 10000 ms becomes 10,000,000. Only state 4 is
    // tested: a finished upgrade ends the deadline, while sending pieces of a request does not
    // extend it.
    if (entry->kind == 6 && client->clientState == 4 && link && now - link->acceptedAt > deadline) {
        DebugConsole.Output("Socket(%d): WebSocket upgrade not completed within %d ms, closing.\n", client->index,
                            Network_Settings().upgradeDeadlineMs);
        return DropClient(entry, client, false);
    }
    // One static buffer for all clients keeps 64 KiB off the stack. Its content lasts only until
    // the next read.
    static uint8_t chunk[65536];
    size_t budget = Network_Settings().readCap;
    // The budget bounds what one client can take from a pass, so a fast sender cannot keep the
    // others waiting. With a cap of 1 MiB that is at least 16 full reads; what remains waits in
    // the kernel.
    while (budget > 0) {
        long got = SocketPosix_Recv(client->fd, chunk, std::min(budget, sizeof chunk));
        // Zero means there is nothing to read for now, and the client stays. A negative result
        // ends the connection.
        if (got == 0) return;
        if (got < 0) return DropClient(entry, client, true);
        budget -= size_t(got);
        if (entry->kind == 6) {
            if (client->clientState == 4) {
                if (!Upgrade(entry, client, link, chunk, size_t(got))) return;
            } else {
                WebSocketReader_Feed(&link->reader, chunk, size_t(got));
            }
            // Reached after a finished upgrade as well as after a feed, since Upgrade may have put
            // frames into the reader. While the request is still incomplete there are no frames to
            // look for.
            if (client->clientState != 4 && !ReadFrames(entry, client, link)) return;
        } else if (!Dispatch(entry, client, chunk, size_t(got), 0)) {
            return;
        }
    }
}

}  // namespace

int Network_CreateServer(int kind, int port, int maxClients, bool raw)
{
    MutexLock lock(Network_SocketMutex());
    if (kind != 0 && kind != 1 && kind != 6) return -1;
    SocketPosix_Init();
    NetSocket* entry = new NetSocket;
    entry->kind = kind;
    entry->raw = raw;
    entry->server = new NetServer;
    entry->server->limit = maxClients;
    bool datagram = kind == 1;
    entry->fd = datagram ? SocketPosix_OpenUdp(port) : -1;
    if (datagram && entry->fd < 0) DebugConsole.Output("cannot bind port ");
    if (!datagram) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            DebugConsole.Output("Error: Can't open main server socket\n");
        } else if (SocketPosix_BindAny(fd, port) != 0) {
            DebugConsole.Output("cannot bind port ");
            close(fd);
            // Marks the closed descriptor as failed, so that the shared check below frees the
            // server and the entry for every way of failing.
            fd = -1;
        } else if (listen(fd, SOMAXCONN) != 0) {
            DebugConsole.Output("cannot listen on selected port");
            close(fd);
            fd = -1;
        }
        entry->fd = fd;
    }
    if (entry->fd < 0) {
        delete entry->server;
        delete entry;
        return -1;
    }
    // Asks the system for the port really bound: with port 0 it chooses one, and this is where the
    // server learns it.
    sockaddr_in a{};
    socklen_t size = sizeof a;
    getsockname(entry->fd, reinterpret_cast<sockaddr*>(&a), &size);
    entry->server->port = ntohs(a.sin_port);
    entry->port = entry->server->port;
    entry->phase = NetSocket_Connected;
    if (Network_AllocEntry(entry) < 0) {
        close(entry->fd);
        delete entry->server;
        delete entry;
        return -1;
    }
    return entry->index;
}

int Network_ServerPort(int index)
{
    NetSocket* s = Network_Get(index);
    return s && s->server ? s->server->port : -1;
}

// `n` is a position, not an id, and positions shift when a client leaves: with clients {5, 7, 9},
// position 0 gives 5, and after 5 has gone it gives 7.
int Network_ServerClient(int index, int n)
{
    MutexLock lock(Network_SocketMutex());
    NetSocket* s = Network_Get(index);
    if (!s || !s->server || n < 0 || n >= int(s->server->clients.size())) return -1;
    return s->server->clients[size_t(n)];
}

int Network_ServerClientCount(int index)
{
    MutexLock lock(Network_SocketMutex());
    NetSocket* s = Network_Get(index);
    return s && s->server ? int(s->server->clients.size()) : -1;
}

void NetServer_Process(NetSocket* entry, int64_t now)
{
    NetServer* server = entry->server;
    if (entry->kind == 1) return Network_ReceiveDatagrams(entry, now);
    // Accepting comes before the walk, so a client that has just arrived is already read from in
    // this pass.
    Accept(entry, now);
    // A copy: clients leave the list while it is walked.
    std::vector<int> clients = server->clients;
    // The index is looked up afresh each time, because handling one client may free another. The
    // owner test rejects an entry that has since been given to a different socket.
    for (int index : clients)
        if (NetSocket* client = Network_Get(index); client && client->owner == entry->index)
            ProcessClient(entry, client, now);
}

// Drops the clients without events, then frees links whose client was no longer found in the
// table. The entry itself is neither deleted nor released here; with `server` null, the functions
// above treat it as no server.
void NetServer_Destroy(NetSocket* entry)
{
    NetServer* server = entry->server;
    for (int index : std::vector<int>(server->clients))
        if (NetSocket* client = Network_Get(index); client && client->owner == entry->index)
            DropClient(entry, client, false);
    for (auto& link : server->links) delete link.second;
    Network_CloseSocket(entry);
    delete server;
    entry->server = nullptr;
}

// Removes the client from its server's lists only: it closes nothing, posts nothing and leaves the
// client object alone. Does nothing when the owner is gone or is no longer a server.
void NetServer_Forget(NetSocket* client)
{
    NetSocket* entry = Network_Get(client->owner);
    if (!entry || !entry->server) return;
    NetServer* server = entry->server;
    auto it = std::find(server->clients.begin(), server->clients.end(), client->index);
    if (it != server->clients.end()) server->clients.erase(it);
    RemoveLink(server, client->index);
}

int NetServer_SendToClient(NetSocket* client, const void* bytes, size_t size, bool text)
{
    NetSocket* entry = Network_Get(client->owner);
    if (!entry || !entry->server || client->clientState == 3) return -1;
    if (entry->kind != 6) return Network_Write(client, bytes, size);
    // Before the upgrade is done the peer still expects an HTTP reply, so a frame sent now would
    // break it.
    if (client->clientState == 4) return -1;
    std::vector<uint8_t> frame;
    WebSocket_AppendFrame(frame, text ? WebSocketOpcode_Text : WebSocketOpcode_Binary, true, bytes, size, nullptr);
    // Reports the payload's size, not the longer frame's, so the caller can compare the result
    // with what it passed in.
    return Network_Write(client, frame.data(), frame.size()) < 0 ? -1 : int(size);
}
