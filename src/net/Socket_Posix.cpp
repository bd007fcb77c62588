// POSIX sockets, non-blocking throughout.
#include "net/Socket_Posix.h"

#include <fcntl.h>
#include <netdb.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "host/Console.h"

// Wraps the POSIX socket calls in functions that answer with a descriptor, a byte count or a small
// status number. A TCP connection is started by SocketPosix_ConnectTcp or
// SocketPosix_ConnectResolved, polled with SocketPosix_ConnectDone or SocketPosix_WaitConnect
// until it gives 1 or -1, then used through send and receive. Each path that makes a descriptor
// runs SocketPosix_Init first. The caller owns a returned descriptor, while a bound one handed to
// a connect is closed here if that connect fails.
void SocketPosix_Init()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // By default SIGPIPE ends the process. Ignoring it makes a write to a closed connection
        // fail with EPIPE, also for writes made without MSG_NOSIGNAL, such as those of OpenSSL's
        // socket BIO.
        signal(SIGPIPE, SIG_IGN);
        rlimit limit;
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &limit);
        }
    });
}

int SocketPosix_ConnectTcp(const char* host, int port, int bound)
{
    addrinfo hints{};
    hints.ai_family = bound >= 0 ? AF_INET : AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    char service[16];
    std::snprintf(service, sizeof service, "%d", port);
    if (getaddrinfo(host, service, &hints, &found) != 0 || !found) {
        // The call took over `bound`, so this path must close it too; the default -1 passes
        // through harmlessly.
        SocketPosix_Close(bound);
        return -1;
    }
    int fd = SocketPosix_ConnectResolved(found, bound);
    // The kernel has its own copy of the address, so the list can go while the connect is still
    // pending.
    freeaddrinfo(found);
    return fd;
}

// Returns at the first address that connects or answers EINPROGRESS, so a failure that shows up
// later does not move on to the next address. With A refused at once and B in progress, A's
// descriptor is closed and B's is returned.
int SocketPosix_ConnectResolved(const addrinfo* addresses, int bound)
{
    SocketPosix_Init();
    if (bound >= 0) {
        // A socket bound to its port connects from it: the first IPv4
        // address only, as its address family is fixed.
        for (const addrinfo* a = addresses; a; a = a->ai_next) {
            if (a->ai_family != AF_INET || a->ai_socktype != SOCK_STREAM) continue;
            int one = 1;
            // Turns Nagle's algorithm off, so small writes do not wait for earlier data to be
            // acknowledged.
            setsockopt(bound, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            if (connect(bound, a->ai_addr, a->ai_addrlen) == 0 || errno == EINPROGRESS) return bound;
            SocketPosix_ReportError(errno);
            break;
        }
        close(bound);
        return -1;
    }
    int fd = -1;
    for (const addrinfo* a = addresses; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        // An address family the system lacks fails here, and a later address may still work.
        if (fd < 0) continue;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Linux may refuse a loopback connect at once: that is the -1 path.
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0 || errno == EINPROGRESS) break;
        SocketPosix_ReportError(errno);
        close(fd);
        // Without this reset, a list whose last address is refused would return the number of a
        // closed descriptor.
        fd = -1;
    }
    return fd;
}

// A connect that ends makes the socket writable whether it succeeded or failed, so poll only tells
// that it is over and SO_ERROR tells how.
int SocketPosix_ConnectDone(int fd)
{
    pollfd p{fd, POLLOUT, 0};
    int ready = poll(&p, 1, 0);
    if (ready < 0) return -1;
    if (ready == 0) return 0;
    int error = 0;
    socklen_t size = sizeof error;
    // Reading SO_ERROR also clears it, so the caller must take the first -1 as final.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        errno = error;
        return -1;
    }
    return 1;
}

// A short count is normal: if 600 of 1000 bytes fit the kernel's buffer, 600 is returned and the
// caller offers the other 400 later, as SocketPosix_FlushQueue does.
long SocketPosix_Send(int fd, const void* bytes, size_t length)
{
    ssize_t sent = send(fd, bytes, length, MSG_NOSIGNAL);
    if (sent >= 0) return long(sent);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    return -1;
}

// recv answers 0 at end of stream, but 0 means "nothing waits" to callers here, so end of stream
// becomes -1. `length` must be above zero, since an empty read would look like a closed
// connection.
long SocketPosix_Recv(int fd, void* bytes, size_t length)
{
    ssize_t got = recv(fd, bytes, length, 0);
    if (got > 0) return long(got);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    return -1;
}

void SocketPosix_Close(int fd)
{
    if (fd >= 0) close(fd);
}

int SocketPosix_OpenUdp(int port)
{
    SocketPosix_Init();
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Left unbound, the socket gets a port from the system at its first send.
    if (port >= 0 && SocketPosix_BindAny(fd, port) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int SocketPosix_OpenTcpBound(int port)
{
    SocketPosix_Init();
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (SocketPosix_BindAny(fd, port) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int SocketPosix_BindAny(int fd, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(uint16_t(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return 0;
    DebugConsole.Output("Error (0x%8x): Can't bind port\n", unsigned(errno));
    DebugConsole.Output("Setting SO_REUSEADDR and retrying...");
    int one = 1;
    // The option affects only a bind made after it, so it has to come before the second try.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return 0;
    DebugConsole.Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", unsigned(errno));
    return -1;
}

// The name is resolved on each call, which can wait on a name server although the socket itself
// never blocks; a dotted address needs no lookup. Only the first address found is tried.
long SocketPosix_SendTo(int fd, const char* host, int port, const void* bytes, size_t length)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    char service[16];
    std::snprintf(service, sizeof service, "%d", port);
    if (getaddrinfo(host, service, &hints, &found) != 0 || !found) return -1;
    ssize_t sent = sendto(fd, bytes, length, MSG_NOSIGNAL, found->ai_addr, found->ai_addrlen);
    // Reported before freeaddrinfo, which could change errno.
    if (sent < 0) SocketPosix_ReportError(errno);
    freeaddrinfo(found);
    if (sent < 0) return -2;
    return size_t(sent) < length ? -3 : long(sent);
}

// Connecting a UDP socket sends nothing and only records the peer, so there is no pending state to
// poll. A negative descriptor or text that is not dotted IPv4 gives false without a console note.
bool SocketPosix_ConnectUdp(int fd, const char* dotted, int port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    if (fd < 0 || inet_pton(AF_INET, dotted, &to.sin_addr) != 1) return false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return true;
    SocketPosix_ReportError(errno);
    return false;
}

long SocketPosix_RecvFrom(int fd, void* bytes, size_t length, char address[64], int* port)
{
    sockaddr_storage from{};
    socklen_t size = sizeof from;
    // MSG_TRUNC returns the full size even when the datagram was cut: 2000 bytes read into a
    // 1500-byte buffer give 2000 with 1500 filled, so callers must compare the result with
    // `length`.
    ssize_t got = recvfrom(fd, bytes, length, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &size);
    if (got < 0) return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
    // Reached only after a datagram arrived; the return above leaves both outputs untouched.
    address[0] = 0;
    *port = 0;
    if (from.ss_family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(&from);
        inet_ntop(AF_INET, &a->sin_addr, address, 64);
        *port = ntohs(a->sin_port);
    }
    return long(got);
}

long SocketPosix_NextDatagramSize(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return -1;
    // MSG_PEEK leaves the datagram queued, and MSG_TRUNC gives its real size despite the empty
    // buffer. A result of 0 is therefore an empty datagram, not a missing one.
    ssize_t size = recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC);
    return size < 0 ? -1 : long(size);
}

// Blocks the calling thread for up to `millis`, then lets SocketPosix_ConnectDone fetch the
// outcome.
int SocketPosix_WaitConnect(int fd, int millis)
{
    pollfd p{fd, POLLOUT, 0};
    int ready = poll(&p, 1, millis);
    if (ready < 0) return -1;
    if (ready == 0) return 0;
    return SocketPosix_ConnectDone(fd);
}

// Sixteen bytes hold the longest dotted address, 15 characters, and its terminator.
static bool FirstIpv4(const addrinfo* addresses, char out[16])
{
    out[0] = 0;
    for (const addrinfo* a = addresses; a; a = a->ai_next)
        if (a->ai_family == AF_INET)
            return inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr, out, 16) != nullptr;
    return false;
}

// "localhost" and dotted addresses, without the resolver.
static bool LiteralIpv4(const char* host, char out[16])
{
    out[0] = 0;
    if (!host) return false;
    in_addr address{};
    if (std::strcmp(host, "localhost") == 0) address.s_addr = htonl(INADDR_LOOPBACK);
    else if (inet_pton(AF_INET, host, &address) != 1) return false;
    return inet_ntop(AF_INET, &address, out, 16) != nullptr;
}

bool SocketPosix_ResolveText(const char* host, char out[16])
{
    if (LiteralIpv4(host, out)) return true;
    // LiteralIpv4 has already emptied `out`, so this and the failed lookup below leave it empty.
    if (!host) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    const bool resolved = FirstIpv4(found, out);
    freeaddrinfo(found);
    return resolved;
}

int SocketPosix_SendBroadcast(int* broadcastFd, int port, const void* bytes, size_t length)
{
    // The caller keeps the descriptor between calls and must start it negative. It is stored only
    // once broadcasting is on, so a failed setup is tried again on the next call.
    if (*broadcastFd < 0) {
        SocketPosix_Init();
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int one = 1;
        if (fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) {
            close(fd);
            fd = -1;
        }
        if (fd < 0) return -1;
        *broadcastFd = fd;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    to.sin_port = htons(uint16_t(port));
    ssize_t sent = sendto(*broadcastFd, bytes, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (sent < 0) {
        SocketPosix_ReportError(errno);
        return -2;
    }
    return size_t(sent) < length ? -3 : 0;
}

int SocketPosix_SetTimeouts(int fd, int receiveMs, int sendMs)
{
    // Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500000 us. Zero
    // means no time-out.
    timeval receive{receiveMs / 1000, (receiveMs % 1000) * 1000};
    timeval send{sendMs / 1000, (sendMs % 1000) * 1000};
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof receive) != 0) return -1;
    return setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send) != 0 ? -1 : 0;
}

int SocketPosix_SetLinger(int fd)
{
    // On with a time of zero: close discards unsent data and resets the connection, leaving no
    // TIME_WAIT behind.
    linger l{1, 0};
    if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0) return 0;
    DebugConsole.Output("Error (0x%08x): Could not set socket option\n", unsigned(errno));
    return -1;
}

const char* SocketPosix_ErrorText(int error)
{
    // The names are the engine's long-standing ones; the numbers are the
    // system's equivalents.
    switch (error) {
    case EINTR: return "Error (WSAEINTR): interrupted system call\n";
    case EBADF: return "Error (WSAEBADF): bad file number\n";
    case EACCES: return "Error (WSAEACCES): permission denied\n";
    case EFAULT: return "Error (WSAEFAULT): bad address\n";
    case EINVAL: return "Error (WSAEINVAL): invalid argument\n";
    case EMFILE: return "Error (WSAEMFILE): too many open files\n";
    // EAGAIN has the same value on Linux, so a separate case for it would not compile there.
    case EWOULDBLOCK: return "Error (WSAEWOULDBLOCK): operation would block\n";
    case EINPROGRESS: return "Error (WSAEINPROGRESS): operation now in progress\n";
    case EALREADY: return "Error (WSAEALREADY): operation already in progress\n";
    case ENOTSOCK: return "Error (WSAENOTSOCK): socket operation on non-socket\n";
    case EDESTADDRREQ: return "Error (WSAEDESTADDRREQ): destination address required\n";
    case EPROTOTYPE: return "Error (WSAEPROTOTYPE): protocol wrong type for socket\n";
    case EPROTONOSUPPORT: return "Error (WSAEPROTONOSUPPORT): protocol not suppported\n";
    case EOPNOTSUPP: return "Error (WSAEOPNOTSUPP): operation not supported on socket\n";
    case ETIMEDOUT: return "Error (WSAETIMEDOUT): Connection timed out.\n";
    case ECONNREFUSED: return "Error (WSAECONNREFUSED): Connection refused.\n";
    default: return nullptr;
    }
}

void SocketPosix_ReportError(int error)
{
    if (const char* text = SocketPosix_ErrorText(error)) DebugConsole.Output("%s", text);
}
