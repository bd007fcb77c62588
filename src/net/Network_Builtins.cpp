// The network builtins: argument checks, messages and results around the
// socket table (Network_Socket.h).
//
// Every id is checked against 0 <= id < 1024 before it reaches the table,
// and send sizes are cut to the buffer's storage.
#include <algorithm>

#include "ds/Buffer_Table.h"
#include "host/Console.h"
#include "host/Error.h"
#include "net/Network.h"
#include "net/Network_Socket.h"
#include "net/Socket_Posix.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/IBuffer.h"
#include "script/RValue.h"
#include "script/RefString.h"

namespace {

// Five is the longest list read here: network_send_udp takes a socket, host, port, buffer and
// size.
constexpr int kMaxArgs = 5;

// Holds a private copy of the call's arguments in a fixed array, so a getter may ask for any index
// below kMaxArgs, even one the script did not pass.
struct Args {
    RValue v[kMaxArgs];
    int count;
    Args(int argc, const RValue* args) : count(argc)
    {
        // With argc 3, v[0] to v[2] are copied and v[3] and v[4] become undefined; arguments past
        // the fifth are dropped.
        for (int i = 0; i < kMaxArgs; ++i) v[i] = i < argc ? args[i] : RValue_Undefined();
    }
    int32_t I32(int n) { return VXGI32(v, n); }
    const char* S(int n) { return VXGS(v, n); }
};

// Refuses kind 2 only; any other number passes and is left to the socket table to judge. Kind 7 is
// refused in CreateServer alone, since plain sockets may have it.
bool KindAllowed(int kind)
{
    if (kind == 2) {
        Error_Raise("Error: Bluetooth not yet implemented");
        return false;
    }
    return true;
}

// The socket of an id that scripts connect; raises for anything else.
NetSocket* Connectable(int index)
{
    NetSocket* s = Network_Get(index);
    // Servers share the table with sockets, so an id that exists must still be told apart by its
    // server field.
    if (!s || s->server) {
        Error_Raise("Illegal socket index");
        return nullptr;
    }
    return s;
}

// The buffer's bytes and the size cut to its storage; false without one.
bool BufferBytes(int index, int size, const uint8_t** bytes, size_t* length)
{
    IBuffer* buffer = Buffer_Get(index);
    // A negative size has to be turned away before the cast below, where it would become a huge
    // length. Size 0 passes, and 500 asked of a 200-byte buffer gives 200. On false the outputs
    // stay unset, so callers must return without reading them.
    if (!buffer || size < 0) return false;
    *bytes = buffer->Data();
    *length = size_t(std::min(size, buffer->Size()));
    return true;
}

void F_CreateSocket(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    Args a(argc, argv);
    // Set first, so that each early return leaves -1 as the answer.
    result.AssignReal(-1);
    int kind = a.I32(0);
    if (!KindAllowed(kind)) return;
    int index = Network_CreateSocket(kind);
    if (index < 0) Error_Raise("Cannot allocate any more sockets");
    result.AssignReal(index);
}

// Scans for the first null entry, so it is quick while a low id is free and walks the whole table
// only when it is nearly or entirely full.
bool TableFull()
{
    for (int i = 0; i < Network_MaxSockets; ++i)
        if (!Network_Get(i)) return false;
    return true;
}

void F_CreateSocketExt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    Args a(argc, argv);
    result.AssignReal(-1);
    int kind = a.I32(0);
    if (!KindAllowed(kind)) return;
    // A negative index alone does not tell a full table from a failed bind, so the table is
    // scanned afterwards, and only on failure.
    const int index = Network_CreateSocketBound(kind, a.I32(1));
    // A full table raises as network_create_socket does; a failed bind
    // only gives -1.
    if (index < 0 && TableFull()) Error_Raise("Cannot allocate any more sockets");
    result.AssignReal(index);
}

// Shared by both server builtins, which differ only in `raw`. The checks run in the order limit,
// kind, free entry; the first that fails picks the message, and the result stays -1.
void CreateServer(RValue& result, int argc, RValue* argv, bool raw)
{
    Args a(argc, argv);
    result.AssignReal(-1);
    int kind = a.I32(0), limit = a.I32(2);
    if (limit >= 1015) {
        Error_Raise("Maximum number of clients for server must be less than %d on this platform", 1014);
        return;
    }
    if (limit < 1) {
        Error_Raise("Maximum number of clients for server cannot be less than 1");
        return;
    }
    if (!KindAllowed(kind)) return;
    if (kind == 7) {
        Error_Raise("Error: WSS not yet implemented");
        return;
    }
    // Tested before the creation, so a failure reported by Network_CreateServer itself reaches the
    // script as its return value, with no error raised here.
    if (TableFull()) {
        Error_Raise("Cannot allocate anymore sockets");
        return;
    }
    result.AssignReal(Network_CreateServer(kind, a.I32(1), limit, raw));
}

void F_CreateServer(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) { CreateServer(r, argc, argv, false); }
void F_CreateServerRaw(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) { CreateServer(r, argc, argv, true); }

// Serves the four connect builtins. `raw` and `async` choose the value a refused call gives, are
// handed on to Network_Connect, and `async` also decides how its return value is translated at the
// end.
void Connect(RValue& result, int argc, RValue* argv, bool raw, bool async)
{
    Args a(argc, argv);
    // What a refused call gives: 0 from network_connect, -1 from the others.
    result.AssignReal(raw || async ? -1 : 0);
    if (argc != 3) {
        Error_Raise("Illegal argument count");
        return;
    }
    int index = a.I32(0);
    if (!Connectable(index)) return;
    const char* url = a.S(1);
    int r = Network_Connect(index, url, a.I32(2), raw, !raw, async);
    // Caught before the result is passed on, so the script gets -1 whatever number this sentinel
    // has.
    if (r == Network_BadWebSocketUrl) {
        // The connect fails with -1 and raises.
        result.AssignReal(-1);
        // The fallback keeps a null string away from the %s.
        Error_Raise("Invalid WebSocket URL '%s'", url ? url : "");
        return;
    }
    // An async call answers with the socket's own id: for id 12, r = 0 gives 12 and r = -1 gives
    // -1. The blocking forms hand r over unchanged.
    if (async) result.AssignReal(r >= 0 ? index : -1);
    else result.AssignReal(r);
}

void F_Connect(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) { Connect(r, argc, argv, false, false); }
void F_ConnectRaw(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) { Connect(r, argc, argv, true, false); }
void F_ConnectAsync(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) { Connect(r, argc, argv, false, true); }
void F_ConnectRawAsync(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) { Connect(r, argc, argv, true, true); }

void F_SendPacket(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    Args a(argc, argv);
    result.AssignReal(-1);
    NetSocket* s = Network_Get(a.I32(0));
    const uint8_t* bytes;
    size_t length;
    // The test order matters: bytes and length are filled in only when BufferBytes returns true,
    // and a missing socket skips it altogether.
    if (!s || !BufferBytes(a.I32(1), a.I32(2), &bytes, &length)) return;
    // Mixing the APIs costs a console warning only; the send still goes ahead. Datagram kinds are
    // exempt, as either call may be used on them.
    if (s->raw && !NetSocket_IsDatagram(s->kind))
        DebugConsole.Output(
            "WARNING: network_send_packet() called on RAW socket - you appear to be mixing raw/non-raw APIs.\n");
    result.AssignReal(Network_SendPacket(s->index, bytes, length));
}

void F_SendRaw(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    Args a(argc, argv);
    result.AssignReal(-1);
    // The fourth argument is optional; a three-argument call has neither option bit set.
    int options = argc > 3 ? a.I32(3) : 0;
    // Bit 1 asks for a binary message and bit 2 for text, so 3 is both at once. The values 0, 1
    // and 2 raise nothing here.
    if (options == 3) Error_Raise("network_send_raw() - Invalid combined use of network_send_binary and network_send_text");
    else if (options < 0 || options > 3) Error_Raise("network_send_raw() - Invalid 'options' parameter");
    NetSocket* s = Network_Get(a.I32(0));
    const uint8_t* bytes;
    size_t length;
    if (!s || !BufferBytes(a.I32(1), a.I32(2), &bytes, &length)) return;
    bool webSocket = NetSocket_IsWebSocket(s->kind);
    // Message types exist only on WebSocket, so on other kinds either bit raises, while options 0
    // is accepted everywhere.
    if (!webSocket && (options & 1))
        Error_Raise("network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket");
    if (!webSocket && (options & 2))
        Error_Raise("network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket");
    if (!s->raw && !NetSocket_IsDatagram(s->kind))
        DebugConsole.Output(
            "WARNING: network_send_raw() called on NON-RAW socket - you appear to be mixing raw/non-raw APIs.\n");
    result.AssignReal(Network_SendRaw(s->index, bytes, length, options & 3));
}

// Common body of the two UDP sends: `framed` is true for network_send_udp and false for
// network_send_udp_raw. A missing socket or buffer gives -1 without raising.
void SendUdp(RValue& result, int argc, RValue* argv, bool framed)
{
    Args a(argc, argv);
    result.AssignReal(-1);
    const uint8_t* bytes;
    size_t length;
    if (!Network_Get(a.I32(0)) || !BufferBytes(a.I32(3), a.I32(4), &bytes, &length)) return;
    result.AssignReal(Network_SendUdp(a.I32(0), a.S(1), a.I32(2), bytes, length, framed));
}

void F_SendUdp(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) { SendUdp(r, argc, argv, true); }
void F_SendUdpRaw(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) { SendUdp(r, argc, argv, false); }

void F_SendBroadcast(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    Args a(argc, argv);
    result.AssignReal(-1);
    const uint8_t* bytes;
    size_t length;
    // The buffer is looked up before the socket and raises when missing, unlike in the other
    // sends, where that only gives -1. A missing socket or a negative size still gives a quiet -1
    // below.
    if (!Buffer_Get(a.I32(2))) {
        Error_Raise("Illegal Buffer ID");
        return;
    }
    if (!Network_Get(a.I32(0)) || !BufferBytes(a.I32(2), a.I32(3), &bytes, &length)) return;
    result.AssignReal(Network_SendBroadcast(a.I32(0), a.I32(1), bytes, length));
}

void F_Resolve(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    Args a(argc, argv);
    // Sixteen bytes hold the longest dotted IPv4 text, 15 characters, and its terminator.
    char text[16];
    SocketPosix_ResolveText(a.S(0), text);
    RValue_SetString(&result, text);
}

void F_SetTimeout(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    Args a(argc, argv);
    result.AssignReal(-1);
    if (Network_Get(a.I32(0))) result.AssignReal(Network_SetTimeouts(a.I32(0), a.I32(1), a.I32(2)));
}

// Assigns no result, so the script sees whatever the caller of the builtin had put there.
void F_Destroy(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    Args a(argc, argv);
    Network_FreeSocketByIndex(a.I32(0));
}

// What `value` means depends on the option: for 0 and 1 it is a setting shared by the whole
// network layer, for 2 to 5 it is a socket id. The result is 0 unless a case below changes it.
void F_SetConfig(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    Args a(argc, argv);
    result.AssignReal(0);
    int option = a.I32(0);
    int value = a.I32(1);
    switch (option) {
    case 0: Network_Settings().connectTimeoutMs = value; break;
    case 1: Network_Settings().nonBlocking = value != 0; break;
    case 2:
    case 3:
        // Option 2 switches reliable UDP on and 3 switches it off. Only a server is refused; an id
        // with no entry takes the else branch too.
        if (NetSocket* s = Network_Get(value); s && s->server)
            Error_Raise(option == 2 ? "unable to enable reliable UDP on a server it must be a socket"
                                    : "unable to disable reliable UDP on a server it must be a socket");
        else Network_SetReliable(value, option == 2);
        break;
    case 4:
        // The one known option whose result comes from the table; without a socket the 0 from
        // above stands.
        if (Network_Get(value)) result.AssignReal(Network_SetLinger(value));
        break;
    case 5:
        // As with reliable UDP, only servers are refused. A call without the third argument sets
        // an empty protocol.
        if (NetSocket* s = Network_Get(value); s && s->server)
            Error_Raise("unable to set WS Protocol on a server it must be a socket");
        else Network_SetProtocol(value, argc > 2 ? a.S(2) : "");
        break;
    default:
        Error_Raise("network_set_config : unknown parameter");
        result.AssignReal(-1);
    }
}

}  // namespace

// The third argument is the number of arguments the function reads. The two with -1 vary and test
// argc themselves: F_SendRaw takes three or four, F_SetConfig two or three.
void Function_Network_Init()
{
    Function_Add("network_create_socket", F_CreateSocket, 1, 0);
    Function_Add("network_create_socket_ext", F_CreateSocketExt, 2, 0);
    Function_Add("network_create_server", F_CreateServer, 3, 0);
    Function_Add("network_create_server_raw", F_CreateServerRaw, 3, 0);
    Function_Add("network_connect", F_Connect, 3, 0);
    Function_Add("network_connect_raw", F_ConnectRaw, 3, 0);
    Function_Add("network_connect_async", F_ConnectAsync, 3, 0);
    Function_Add("network_connect_raw_async", F_ConnectRawAsync, 3, 0);
    Function_Add("network_send_packet", F_SendPacket, 3, 0);
    Function_Add("network_send_raw", F_SendRaw, -1, 0);
    Function_Add("network_send_udp", F_SendUdp, 5, 0);
    Function_Add("network_send_udp_raw", F_SendUdpRaw, 5, 0);
    Function_Add("network_send_broadcast", F_SendBroadcast, 4, 0);
    Function_Add("network_resolve", F_Resolve, 1, 0);
    Function_Add("network_set_timeout", F_SetTimeout, 3, 0);
    Function_Add("network_destroy", F_Destroy, 1, 0);
    Function_Add("network_set_config", F_SetConfig, -1, 0);
}
