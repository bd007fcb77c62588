// What the socket table shares with its servers (Network_Server.cpp): the
// lock, entries, stream writes and the delivery of received bytes as data
// events. Callers hold "SocketMutex".
#pragma once
#include <cstddef>
#include <cstdint>

#include "net/Network_Packet.h"

struct NetSocket;

struct Mutex* Network_SocketMutex();
// Puts the record in the lowest free entry and gives it that index; -1 when
// none is free (the record is not taken then).
int Network_AllocEntry(NetSocket* s);
// Empties the entry (the record is the caller's to delete).
void Network_ReleaseEntry(int index);
int Network_Write(NetSocket* s, const void* bytes, size_t size);
bool Network_Flush(NetSocket* s);
void Network_CloseSocket(NetSocket* s);
// Unpacks the bytes in `mode` and posts each payload as a data event.
void Network_Deliver(NetSocket* s, const uint8_t* bytes, size_t size, NetworkUnpackMode mode, int messageType);
// Reads the waiting datagrams (up to the pass's cap) and posts them; the
// sender becomes the socket's peer.
void Network_ReceiveDatagrams(NetSocket* s, int64_t now);
void Network_PostConnectEvent(int server, int client, int port, int otherPort, const char* ip, bool connected);

// Servers (Network_Server.cpp).
struct NetServer;
void NetServer_Process(NetSocket* entry, int64_t now);
// Frees the server's clients (no events) and closes it.
void NetServer_Destroy(NetSocket* entry);
// A client leaving its server's set (destroyed by the script).
void NetServer_Forget(NetSocket* client);
// One message to an accepted client: an unmasked frame on a WebSocket
// server, the bytes as they are otherwise. Size or -1.
int NetServer_SendToClient(NetSocket* client, const void* bytes, size_t size, bool text);
