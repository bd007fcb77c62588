// The remote debugger's stream server: one listening socket on 127.0.0.1
// only, carrying the debugger flag. Its connections take no entry of the
// socket table; each gets a 131072-byte grow reply buffer, the engine's
// greeting and handshake, and after that its bytes are cut into debugger
// packets, each handed whole to the packet hook. A packet that is not a
// debugger packet (another magic or marker, a total below 16 or above the
// packet cap) closes the connection. Runs on the thread that serves the
// link, under "SocketMutex".
//
// The debugger link (src/debug) sits above this layer and registers the
// hooks.
#pragma once
#include <cstddef>
#include <cstdint>

class IBuffer;
struct NetSocket;
struct NetDebugServer;

struct NetDebugHooks {
    // A whole packet of a connection past the handshake; `reply` is the
    // connection's reply buffer.
    void (*packet)(NetSocket* connection, IBuffer* reply, const uint8_t* bytes, size_t size) = nullptr;
    // A connection's handshake reply was accepted.
    void (*connected)() = nullptr;
    // A connection that had completed the handshake closed.
    void (*closed)() = nullptr;
};

// The largest reply sent: a larger one closes the connection instead.
constexpr size_t NetDebugServer_MaxReply = size_t(64) << 20;
constexpr int32_t NetDebugServer_ReplyBufferSize = 131072;

void NetDebugServer_SetHooks(const NetDebugHooks& hooks);
// Listens on 127.0.0.1:port (0: a port the system picks); null on failure.
NetDebugServer* NetDebugServer_Create(int port);
int NetDebugServer_Port(const NetDebugServer* server);
// Accepts connections, runs their handshakes and reads their packets.
void NetDebugServer_Process(NetDebugServer* server);
// Waits up to `milliseconds` for the listening socket or a connection to
// have bytes to read (or to close); returns at once when one has.
void NetDebugServer_Wait(NetDebugServer* server, int milliseconds);
// Closes every connection (no hooks) and the listening socket.
void NetDebugServer_Destroy(NetDebugServer* server);
// Queues the bytes on the connection: the size, or -1 when the connection
// is closed or the reply is over NetDebugServer_MaxReply (which closes it).
int NetDebugServer_Send(NetSocket* connection, const void* bytes, size_t size);
