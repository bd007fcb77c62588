// The live-wallpaper link: in wallpaper mode the runner keeps one TCP
// connection to its companion host program on this machine, outside the
// socket table. Messages both ways are a 32-bit little-endian length and
// that many bytes of JSON text; the host sends configuration changes, the
// runner its configuration and a keep-alive every 10 s (which also
// reconnects a link that dropped). Main thread only.
//
// Everything from the host is untrusted: messages are reassembled across
// reads, and a length above 65536 bytes drops the link (the next keep-alive
// reconnects).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RValue;

constexpr uint32_t NetworkManager_MaxMessage = 65536;
constexpr int NetworkManager_Port = 38183;
constexpr int64_t NetworkManager_KeepAliveMicros = 10000000;

// The link's incoming stream, cut into messages.
struct WallpaperStream {
    std::vector<uint8_t> bytes;
    size_t begin = 0;
};

enum WallpaperStreamResult : uint8_t {
    WallpaperStream_Waiting,
    WallpaperStream_Message,
    // A length above NetworkManager_MaxMessage: the stream cannot go on.
    WallpaperStream_TooLong,
};

void WallpaperStream_Feed(WallpaperStream* stream, const uint8_t* bytes, size_t length);
// The next whole message's text.
WallpaperStreamResult WallpaperStream_Next(WallpaperStream* stream, std::string* text);

// What the link asks of the wallpaper configuration; until it is installed
// these do nothing. `apply` gets the message's "value".
struct WallpaperConfigHooks {
    void (*apply)(const RValue* value) = nullptr;
    void (*reset)() = nullptr;
    void (*sendDefinition)() = nullptr;
    void (*sendConfig)() = nullptr;
};
void NetworkManager_SetConfigHooks(const WallpaperConfigHooks& hooks);

// Start-up in wallpaper mode: makes the link to the host on localhost and
// starts connecting; once per process, a second call does nothing.
void NetworkManager_Start();
// The same to another port (tests).
void NetworkManager_StartAt(const char* host, int port);
// Whether the link exists (wallpaper mode).
bool NetworkManager_Active();
// Whether the link has a connection (made or under way).
bool NetworkManager_Connected();
// The per-frame service at `now` (microseconds of Timing_Time): the
// keep-alive when due, then one read of at most 64 KiB.
void NetworkManager_ProcessAt(int64_t now);
void NetworkManager_Process();
// One message to the host: -1 without a connection, longer than 65536
// bytes, or when the connection broke; else the bytes written with the
// length (the rest follow as the socket takes them).
int NetworkManager_Send(const void* bytes, size_t length);
// Acts on one message's text from the host: "config_update",
// "config_reset", "connected"; other types are ignored. A text that is not
// JSON, or not an object, raises a runtime error.
void NetworkManager_HandleMessage(const char* text);
// Ends the link (process end and tests).
void NetworkManager_Shutdown();
