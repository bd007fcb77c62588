// The live-wallpaper link: its connection, keep-alive, the stream of host
// messages and what each message asks of the wallpaper configuration.
#include "net/NetworkManager.h"

#include <cerrno>

#include "file/Json.h"
#include "host/Console.h"
#include "host/Error.h"
#include "host/Timing.h"
#include "net/Socket_Posix.h"
#include "script/Object_Semantics.h"
#include "script/RValue.h"
#include "script/RefString.h"
#include "script/VXObjectBase.h"

// Received chunks need not line up with messages: one feed may carry half a message or several.
// The caller therefore drains with WallpaperStream_Next until it reports waiting.
void WallpaperStream_Feed(WallpaperStream* s, const uint8_t* bytes, size_t length)
{
    // What was consumed goes before the buffer grows, so it holds at most
    // one message and one read.
    if (s->begin > 0) {
        s->bytes.erase(s->bytes.begin(), s->bytes.begin() + std::ptrdiff_t(s->begin));
        s->begin = 0;
    }
    s->bytes.insert(s->bytes.end(), bytes, bytes + length);
}

// A message is a four-byte length, lowest byte first, then that many bytes of text. With 05 00 00
// 00 and "hello" buffered, left is 9 and n is 5, so the text is copied and begin moves on by 9.
// The text is written only when a whole message is returned.
WallpaperStreamResult WallpaperStream_Next(WallpaperStream* s, std::string* text)
{
    size_t left = s->bytes.size() - s->begin;
    if (left < 4) return WallpaperStream_Waiting;
    const uint8_t* p = s->bytes.data() + s->begin;
    // Each byte is widened before its shift, as a plain uint8_t would promote to signed int and a
    // high top byte would shift into the sign.
    uint32_t n = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    // Tested before waiting for the body, or an oversized length would keep the buffer growing.
    // begin stays put, so the stream cannot get past this point and the caller has to discard it.
    if (n > NetworkManager_MaxMessage) return WallpaperStream_TooLong;
    if (left - 4 < n) return WallpaperStream_Waiting;
    text->assign(reinterpret_cast<const char*>(p + 4), n);
    s->begin += 4 + size_t(n);
    return WallpaperStream_Message;
}

namespace {

// fd is -1 when there is no connection, and connecting marks an open fd whose connect is still
// pending. The address and keep-alive fields outlive a dropped connection, so the same Link can
// reconnect.
struct Link {
    std::string host = "localhost";
    int port = NetworkManager_Port;
    int fd = -1;
    bool connecting = false;
    // 0 until the first keep-alive, which is due at once.
    int64_t lastKeepAlive = 0;
    // Makes the first keep-alive due whatever the clock reads, even when it is below one interval.
    bool keptAlive = false;
    WallpaperStream stream;
    std::string message;
    // Bytes the socket has not taken yet, [outBegin, end).
    std::vector<uint8_t> out;
    size_t outBegin = 0;
};

Link* s_link = nullptr;
WallpaperConfigHooks s_hooks;

// Both buffers go with the socket: the rest of a half-received message would otherwise be read as
// a length on the next connection. The keep-alive time stays, so reconnecting waits for the next
// interval.
void Drop(Link* l)
{
    SocketPosix_Close(l->fd);
    l->fd = -1;
    l->connecting = false;
    l->stream = WallpaperStream{};
    l->out.clear();
    l->outBegin = 0;
}

// Does nothing while a socket is open, so each keep-alive can call it. Success only means the
// connect has begun; Flush learns how it ends.
void Connect(Link* l)
{
    if (l->fd >= 0) return;
    DebugConsole.Output("Connecting to %s:%i...\n", l->host.c_str(), l->port);
    l->fd = SocketPosix_ConnectTcp(l->host.c_str(), l->port);
    if (l->fd < 0) {
        DebugConsole.Output("Error connecting socket to %s:%i. Error code: %i, errno: %i!\n", l->host.c_str(),
                            l->port, -1, errno);
        return;
    }
    l->connecting = true;
}

// Writes what the socket takes now; false when the connection broke.
// False on a failed write, whose result goes to *result.
bool Flush(Link* l, long* result)
{
    *result = 0;
    if (l->connecting) {
        int done = SocketPosix_ConnectDone(l->fd);
        if (done < 0) {
            *result = done;
            return false;
        }
        // Still pending is not a failure: the queue is kept for a later call.
        if (done == 0) return true;
        l->connecting = false;
    }
    return SocketPosix_FlushQueue(l->out, l->outBegin, [l, result](const uint8_t* bytes, size_t n) {
        *result = SocketPosix_Send(l->fd, bytes, n);
        return *result;
    });
}

// Queues the length and the bytes, then sends what the socket takes. A 16-byte message gets the
// head 10 00 00 00 and returns 20, which counts bytes queued, not bytes sent. When sending fails,
// the link is already dropped on return.
int Write(Link* l, const void* bytes, size_t length)
{
    if (l->fd < 0 || length > NetworkManager_MaxMessage) return -1;
    uint8_t head[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
    l->out.insert(l->out.end(), head, head + 4);
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    l->out.insert(l->out.end(), p, p + length);
    long result = 0;
    if (!Flush(l, &result)) {
        DebugConsole.Output("Error sending packet. Error code: %i!\n", int(result));
        Drop(l);
        return -1;
    }
    return int(length + 4);
}

void Call(void (*hook)())
{
    if (hook) hook();
}

}  // namespace

void NetworkManager_SetConfigHooks(const WallpaperConfigHooks& hooks)
{
    s_hooks = hooks;
}

void NetworkManager_StartAt(const char* host, int port)
{
    // A second start is ignored, even with another host or port, until NetworkManager_Shutdown.
    if (s_link) return;
    s_link = new Link;
    s_link->host = host;
    s_link->port = port;
    Connect(s_link);
}

void NetworkManager_Start()
{
    NetworkManager_StartAt("localhost", NetworkManager_Port);
}

bool NetworkManager_Active()
{
    return s_link != nullptr;
}

bool NetworkManager_Connected()
{
    return s_link && s_link->fd >= 0;
}

void NetworkManager_Shutdown()
{
    if (!s_link) return;
    Drop(s_link);
    delete s_link;
    s_link = nullptr;
}

int NetworkManager_Send(const void* bytes, size_t length)
{
    return s_link ? Write(s_link, bytes, length) : -1;
}

void NetworkManager_ProcessAt(int64_t now)
{
    Link* l = s_link;
    if (!l) return;
    // The time is stored before connecting, so a failed attempt is also retried only after a full
    // interval.
    if (!l->keptAlive || now - l->lastKeepAlive >= NetworkManager_KeepAliveMicros) {
        l->keptAlive = true;
        l->lastKeepAlive = now;
        Connect(l);
        if (l->fd < 0) return;
        static const char kPing[] = "{\"type\": \"ping\"}";
        if (Write(l, kPing, sizeof kPing - 1) < 0) return;
    }
    if (l->fd < 0) return;
    long result = 0;
    // Needed even when nothing new was queued: it sends leftovers of earlier writes and notices a
    // finished connect.
    if (!Flush(l, &result)) {
        DebugConsole.Output("Error sending packet. Error code: %i!\n", int(result));
        return Drop(l);
    }
    if (l->connecting) return;
    uint8_t chunk[NetworkManager_MaxMessage];
    long got = SocketPosix_Recv(l->fd, chunk, sizeof chunk);
    if (got == 0) return;
    // The host went away: the next keep-alive reconnects.
    if (got < 0) return Drop(l);
    DebugConsole.Output("NetworkManager::Process, read %i bytes.\n", int(got));
    WallpaperStream_Feed(&l->stream, chunk, size_t(got));
    for (;;) {
        WallpaperStreamResult r = WallpaperStream_Next(&l->stream, &l->message);
        if (r == WallpaperStream_Waiting) break;
        if (r == WallpaperStream_TooLong) {
            DebugConsole.Output("NetworkManager::Process, message longer than %u bytes, dropping the link.\n",
                                unsigned(NetworkManager_MaxMessage));
            return Drop(l);
        }
        DebugConsole.Output("NetworkManager::Process, processing message of %i bytes: %s.\n", int(l->message.size()),
                            l->message.c_str());
        // A handler may end the link (tests shut it down from a hook).
        NetworkManager_HandleMessage(l->message.c_str());
        // s_link is compared first because l is already freed after a shutdown. A hook whose send
        // failed leaves fd at -1 and the stream empty.
        if (s_link != l || l->fd < 0) return;
    }
}

void NetworkManager_Process()
{
    NetworkManager_ProcessAt(Timing_Time());
}

// The text is parsed before any hook runs and not touched afterwards, since a hook may shut the
// link down and free the string behind it.
void NetworkManager_HandleMessage(const char* text)
{
    RValue value = RValue_Undefined();
    if (!Json_ParseToValue(&value, text)) {
        RValue_Release(&value);
        Error_Raise("JSON parse error of packet.");
        return;
    }
    VXObjectBase* object = RValue_AsObject(&value);
    if (!object || object->kind != OBJECT_KIND_STRUCT) {
        RValue_Release(&value);
        Error_Raise("Unsupported structure of packet.");
        return;
    }
    RValue type = RValue_Undefined(), member = RValue_Undefined();
    JS_GetOwnProperty(object, &type, "type");
    JS_GetOwnProperty(object, &member, "value");
    // A missing or non-string type becomes an empty string, which matches no branch, so the
    // message is ignored.
    std::string kind = type.Kind() == VALUE_STRING && type.str ? type.str->text : "";
    bool hasValue = member.Kind() != VALUE_UNSET && member.Kind() != VALUE_UNDEFINED;
    if (kind == "config_update") {
        if (hasValue && s_hooks.apply) s_hooks.apply(&member);
    } else if (kind == "config_reset") {
        Call(s_hooks.reset);
    } else if (kind == "connected") {
        // The host's values are applied before the definition and configuration hooks run. The
        // hook gets a pointer to a local that is released below, so the pointer must not be kept.
        if (hasValue && s_hooks.apply) s_hooks.apply(&member);
        Call(s_hooks.sendDefinition);
        Call(s_hooks.sendConfig);
    }
    RValue_Release(&type);
    RValue_Release(&member);
    RValue_Release(&value);
}
