// The thin POSIX layer under the sockets: non-blocking descriptors, poll()
// (never fd_set, which breaks on descriptors of 1024 and above) and sends
// that never raise SIGPIPE.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Once per process: SIGPIPE ignored, the descriptor limit raised to its
// hard limit.
void SocketPosix_Init();
// Starts a non-blocking TCP connect to host:port; the descriptor, or -1 when
// the name does not resolve or the connect is refused at once. With a bound
// socket (SocketPosix_OpenTcpBound) that socket connects, to an IPv4 address,
// and is closed when it cannot.
int SocketPosix_ConnectTcp(const char* host, int port, int bound = -1);
// The same to addresses already resolved (Socket_Resolve.h): the first that
// does not refuse at once.
int SocketPosix_ConnectResolved(const struct addrinfo* addresses, int bound = -1);
// 1 connected, 0 pending, -1 failed (errno set).
int SocketPosix_ConnectDone(int fd);
// Bytes written (0 when the socket takes none now), or -1 on an error.
long SocketPosix_Send(int fd, const void* bytes, size_t length);
// Bytes read; 0 when nothing waits; -1 on end of stream or an error.
long SocketPosix_Recv(int fd, void* bytes, size_t length);
void SocketPosix_Close(int fd);
// Writes what `send` (answering as SocketPosix_Send) takes now of the bytes
// queued in [begin, end); the queue empties once all of them went. False
// when the connection broke.
template <class Send>
bool SocketPosix_FlushQueue(std::vector<uint8_t>& out, size_t& begin, Send send)
{
    while (begin < out.size()) {
        long sent = send(out.data() + begin, out.size() - begin);
        if (sent < 0) return false;
        if (sent == 0) break;
        begin += size_t(sent);
    }
    if (begin == out.size()) {
        out.clear();
        begin = 0;
    }
    return true;
}

// A non-blocking UDP socket, bound to `port` on all local addresses (0:
// one the system chooses) unless port is negative; -1 on failure.
int SocketPosix_OpenUdp(int port);
// A non-blocking IPv4 TCP socket bound to `port` on all local addresses
// (SocketPosix_BindAny), not yet connected; -1 on failure.
int SocketPosix_OpenTcpBound(int port);
// Binds to `port` on all local addresses; when that fails, says so, turns
// address reuse on and tries once more (a port left in TIME_WAIT by an
// earlier run then binds). 0, or -1 after the second failure's note.
int SocketPosix_BindAny(int fd, int port);
// One datagram to host:port: its length when every byte went, -3 when fewer
// went, -2 when the send failed, -1 when the name does not resolve.
long SocketPosix_SendTo(int fd, const char* host, int port, const void* bytes, size_t length);
// One datagram into `bytes` (cut to `length`); its full size, 0 when none
// waits, -1 on an error. The sender's dotted address and port are filled.
long SocketPosix_RecvFrom(int fd, void* bytes, size_t length, char address[64], int* port);
// Connects a UDP socket to a dotted IPv4 address: its sends go there and
// only that peer's datagrams reach it. False (the error reported) when the
// connect fails.
bool SocketPosix_ConnectUdp(int fd, const char* dotted, int port);
// The size of the next waiting datagram (-1 when none waits).
long SocketPosix_NextDatagramSize(int fd);
// Waits up to `millis` for the descriptor to be writable (a connect that
// completes): 1 connected, 0 still pending, -1 failed.
int SocketPosix_WaitConnect(int fd, int millis);

// The dotted IPv4 text of a host: "localhost" is 127.0.0.1, a dotted
// address stays as it is, anything else is the first IPv4 address the
// resolver gives. False (and `out` empty) when it does not resolve.
bool SocketPosix_ResolveText(const char* host, char out[16]);
// One datagram to 255.255.255.255:port from `*broadcastFd`, a UDP socket
// with broadcasting on, made on first use: 0 when every byte went, -3 when
// fewer went, -2 when the send failed, -1 when the socket cannot be made.
int SocketPosix_SendBroadcast(int* broadcastFd, int port, const void* bytes, size_t length);
// Receive and send time-outs in milliseconds: 0, or -1 when the socket
// refuses either.
int SocketPosix_SetTimeouts(int fd, int receiveMs, int sendMs);
// Closing resets the connection instead of lingering: 0, or -1 after the
// console note.
int SocketPosix_SetLinger(int fd);
// The console text of a socket error number (nothing for numbers without
// one).
void SocketPosix_ReportError(int error);
// The text itself, or null.
const char* SocketPosix_ErrorText(int error);
