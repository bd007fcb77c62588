// The client side of TLS over a connected non-blocking TCP descriptor, for
// secure WebSockets. Nothing here blocks: the handshake, reads and writes
// report "not now" and are called again on a later pass.
//
// The peer is always verified: TLS 1.2 or later, the system's trusted
// certificates (plus an optional file of extra ones), the server name sent
// by SNI and the certificate checked against the host name or address the
// caller connected to.
#pragma once
#include <cstddef>
#include <string>

struct TlsClient;

// Starts a session over `fd` (which stays the caller's) for `host`;
// `caFile` names extra trusted certificates in PEM, or is empty. Null when
// the session cannot be made (`error` says why).
TlsClient* TlsClient_Create(int fd, const std::string& host, const std::string& caFile, std::string* error);
// One step of the handshake: 1 done, 0 pending, -1 failed (`error` says
// why, naming a certificate that did not verify).
int TlsClient_Handshake(TlsClient* tls, std::string* error);
// As SocketPosix_Send: bytes taken (0 when none can be now), -1 on an
// error. After a 0, the next call must offer at least the same bytes again.
long TlsClient_Send(TlsClient* tls, const void* bytes, size_t length);
// As SocketPosix_Recv: bytes read, 0 when nothing waits, -1 at the end of
// the stream (the peer's close included) or on an error.
long TlsClient_Recv(TlsClient* tls, void* bytes, size_t length);
// Sends the closing alert when the session is up (one try, no waiting) and
// frees the session; the descriptor is left to the caller.
void TlsClient_Destroy(TlsClient* tls);
