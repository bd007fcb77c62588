// libFuzzer target: any bytes as a save-state layer record. A record that
// is refused leaves the room without layers or elements; one that is taken
// leaves exactly one layer whose element count matches its list.
#include <cstdint>
#include <cstring>

#include "room/Layer.h"
#include "room/Room.h"
#include "script/IBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    IBuffer buffer(int32_t(size), BUFFER_GROW, 1);
    buffer.WriteRaw(data, 1, int64_t(size));
    buffer.Seek(0, 0);
    CRoom room;
    const bool taken = CLayerManager::DeserialiseRoomLayers(&room, &buffer);
    if (!taken && (room.firstLayer || room.ElementMap().used)) __builtin_trap();
    if (taken) {
        if (room.layerCount != 1) __builtin_trap();
        int32_t n = 0;
        for (CLayerElement* e = room.firstLayer->first; e; e = e->next) ++n;
        if (n != room.firstLayer->count || n != room.ElementMap().used) __builtin_trap();
    }
    return 0;
}
