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
