// libFuzzer target: any bytes as the live-wallpaper host's stream, cut into
// reads of a size the first byte chooses, reassembled into messages and
// handled as the link handles them (runtime errors are recorded, not
// shown). When the second byte is odd, a configuration is defined first, so
// that updates, resets and "connected" act on it. The stream never holds
// more than one message and one read, and once the configuration is
// forgotten a full collection leaves no script object behind.
#include <cstdint>
#include <string>

#include "file/Json.h"
#include "host/Error.h"
#include "net/NetworkManager.h"
#include "rollback/Wallpaper_Config.h"
#include "script/GC_Main.h"
#include "script/Object_Prototypes.h"
#include "script/Object_Table.h"
#include "script/RValue.h"

namespace {

constexpr const char* kDefinition =
    R"([{"type":"section","name":"look","children":[{"name":"speed","value":2},)"
    R"({"name":"background","value":"#102030"},{"type":"section","name":"deep","children":[{"name":"n","value":1}]}]},)"
    R"({"name":"count","value":3},{"name":"on","value":true}])";

void Define()
{
    RValue definition = RValue_Undefined();
    if (Json_ParseToValue(&definition, kDefinition)) Wallpaper_SetConfig(&definition);
    RValue_Release(&definition);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    Error_State().suppressed = true;
    GC_SetForcedOn(true);
    WallpaperConfigHooks hooks;
    hooks.apply = Wallpaper_ApplyUpdateValue;
    hooks.reset = Wallpaper_ResetConfig;
    hooks.sendDefinition = Wallpaper_SendDefinition;
    hooks.sendConfig = Wallpaper_SendConfig;
    NetworkManager_SetConfigHooks(hooks);
    const size_t read = size_t(data[0]) * 64 + 1;
    if (data[1] & 1) Define();
    data += 2;
    size -= 2;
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
    Wallpaper_Shutdown();
    // The shared prototypes stay with the collector's roots until a
    // teardown forgets them; every other object must be collectable.
    JS_ForgetSharedPrototypes();
    GC_FullCollect();
    if (GCObjectTable_Get().count != 0) __builtin_trap();
    GCObjectTable_FreeAll();
    return 0;
}
