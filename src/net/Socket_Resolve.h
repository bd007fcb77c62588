// Host names resolved off the main thread: getaddrinfo may wait seconds on
// a name server, so a connect that must not block hands it to a job worker
// and polls the ticket from the networking pass. Without workers (the job
// manager not started) the name is resolved in place.
//
// A ticket is shared by its owner and the job: whoever lets go last frees
// it, so an owner may give up (a socket destroyed, a connect timed out)
// while the worker still waits on the resolver.
#pragma once

struct addrinfo;
struct SocketResolve;

// Starts resolving host:port for a TCP connection (any address family).
SocketResolve* SocketResolve_Start(const char* host, int port);
bool SocketResolve_Done(const SocketResolve* ticket);
// Once done: the addresses, or null when the name did not resolve. Owned
// by the ticket.
const addrinfo* SocketResolve_Result(const SocketResolve* ticket);
// The owner lets go (null is allowed).
void SocketResolve_Release(SocketResolve* ticket);
// Tickets not freed yet (owners and jobs both let go of the others).
int SocketResolve_LiveCount();
