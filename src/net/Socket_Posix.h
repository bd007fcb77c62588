// The thin POSIX layer under the sockets: non-blocking descriptors, poll()
// (never fd_set, which breaks on descriptors of 1024 and above) and sends
// that never raise SIGPIPE.
#pragma once
#include <cstddef>
#include <cstdint>

// Once per process: SIGPIPE ignored, the descriptor limit raised to its
// hard limit.
void SocketPosix_Init();
// Starts a non-blocking TCP connect to host:port; the descriptor, or -1 when
// the name does not resolve or the connect is refused at once.
int SocketPosix_ConnectTcp(const char* host, int port);
// 1 connected, 0 pending, -1 failed (errno set).
int SocketPosix_ConnectDone(int fd);
// Bytes written (0 when the socket takes none now), or -1 on an error.
long SocketPosix_Send(int fd, const void* bytes, size_t length);
// Bytes read; 0 when nothing waits; -1 on end of stream or an error.
long SocketPosix_Recv(int fd, void* bytes, size_t length);
void SocketPosix_Close(int fd);

// A non-blocking UDP socket, bound to `port` on all local addresses when
// port > 0; -1 on failure.
int SocketPosix_OpenUdp(int port);
// One datagram to host:port; bytes sent, or -1 when the name does not
// resolve or the send fails.
long SocketPosix_SendTo(int fd, const char* host, int port, const void* bytes, size_t length);
// One datagram into `bytes` (cut to `length`); its full size, 0 when none
// waits, -1 on an error. The sender's dotted address and port are filled.
long SocketPosix_RecvFrom(int fd, void* bytes, size_t length, char address[64], int* port);
// The size of the next waiting datagram (-1 when none waits).
long SocketPosix_NextDatagramSize(int fd);
// Waits up to `millis` for the descriptor to be writable (a connect that
// completes): 1 connected, 0 still pending, -1 failed.
int SocketPosix_WaitConnect(int fd, int millis);
