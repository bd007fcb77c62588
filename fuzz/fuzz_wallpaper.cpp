// libFuzzer target: any bytes as the live-wallpaper host's stream, cut into
// reads of a size the first byte chooses, reassembled into messages and
// handled as the link handles them (runtime errors are recorded, not
// shown). The stream never holds more than one message and one read, and
// every script object made for the input is gone afterwards.
#include <cstdint>
#include <string>

#include "host/Error.h"
#include "net/NetworkManager.h"
#include "script/Object_Table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    Error_State().suppressed = true;
    const size_t read = size_t(data[0]) * 64 + 1;
    ++data;
    --size;
    WallpaperStream stream;
    std::string text;
    bool open = true;
    for (size_t at = 0; at < size && open; at += read) {
        size_t n = size - at < read ? size - at : read;
        WallpaperStream_Feed(&stream, data + at, n);
        if (stream.bytes.size() - stream.begin > 4 + NetworkManager_MaxMessage + read) __builtin_trap();
        for (;;) {
            WallpaperStreamResult r = WallpaperStream_Next(&stream, &text);
            if (r == WallpaperStream_Waiting) break;
            if (r == WallpaperStream_TooLong) {
                open = false;
                break;
            }
            NetworkManager_HandleMessage(text.c_str());
        }
    }
    GCObjectTable_FreeAll();
    return 0;
}
