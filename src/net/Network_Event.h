// The networking events (async kind 68) as the socket table produces them,
// and the one function that hands them on. The table knows nothing of maps
// or the async list: the layer that owns those installs the poster at
// start-up and turns each event into its map (and the data into a buffer
// that lives for the event only). Without a poster, events are dropped.
#pragma once
#include <cstddef>
#include <cstdint>

enum NetworkEventType : int {
    NetworkEvent_Connect = 1,
    NetworkEvent_Disconnect = 2,
    NetworkEvent_Data = 3,
    NetworkEvent_ConnectResult = 4,
};

struct NetworkEvent {
    NetworkEventType type = NetworkEvent_Data;
    // "id": the server (types 1, 2) or the socket (types 3, 4).
    int id = -1;
    // "socket": the client (types 1, 2) or the socket again (type 4).
    int socket = -1;
    int port = 0;
    int otherPort = 0;
    // "ip": empty for WebSocket client sockets.
    const char* ip = "";
    // Type 3: the message, valid during the call only.
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    // Type 3 on WebSocket: 1 binary, 2 text; 0 for other sockets (no key).
    int messageType = 0;
    // Type 4.
    bool succeeded = false;
};

using NetworkEventPoster = void (*)(const NetworkEvent& event);

void Network_SetEventPoster(NetworkEventPoster poster);
// Called by the table under "SocketMutex", in table index order.
void Network_PostEvent(const NetworkEvent& event);
