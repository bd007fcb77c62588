// libFuzzer target: any bytes through the WebSocket frame reader in both
// roles (split where the first byte says), and through the server's upgrade
// request parser and the client's response parser. Whatever the bytes, the
// readers stay inside what they hold and under their limits.
#include <cstdint>
#include <cstring>
#include <string>

#include "net/WebSocket_Frame.h"
#include "net/WebSocket_Handshake.h"

namespace {

void Frames(const uint8_t* data, size_t size, WebSocketRole role, size_t step)
{
    WebSocketReader reader;
    WebSocketReader_Init(&reader, role, 1 << 16, 1 << 17);
    for (size_t at = 0; at < size; at += step) {
        WebSocketReader_Feed(&reader, data + at, step < size - at ? step : size - at);
        for (;;) {
            WebSocketRead r = WebSocketReader_Next(&reader);
            if (r.kind == WebSocketRead_None) break;
            // Touch every byte handed out so that ASan sees a bad range.
            volatile uint8_t sum = 0;
            for (size_t i = 0; i < r.length; ++i) sum = uint8_t(sum + r.data[i]);
            if (r.kind == WebSocketRead_Error || r.kind == WebSocketRead_Close) return;
        }
        if (WebSocketReader_Buffered(&reader) > (1 << 16) + 14 + step) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    size_t step = size_t(data[0] % 17) + 1;
    Frames(data + 1, size - 1, WebSocketRole_Server, step);
    Frames(data + 1, size - 1, WebSocketRole_Client, step);

    const char* text = reinterpret_cast<const char*>(data);
    WebSocketUpgradeRequest request;
    if (WebSocket_ParseUpgradeRequest(text, size, &request) == WebSocketHead_Ok) {
        if (request.headLength > size) __builtin_trap();
        WebSocket_UpgradeReply(request.key);
    }
    WebSocketUpgradeResponse response;
    if (WebSocket_ParseUpgradeResponse(text, size, "dGhlIHNhbXBsZSBub25jZQ==", "game", &response) !=
            WebSocketHead_Incomplete &&
        response.headLength > size)
        __builtin_trap();
    return 0;
}
