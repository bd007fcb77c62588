// Input playback files from arbitrary bytes. The first byte chooses the
// layer the rest reaches: odd, the bytes are the file itself (zlib first);
// even, they are the unpacked stream, packed here so that the header and
// the frame blocks are what the fuzzer explores.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ds/DS_Table.h"
#include "file/Async_Request.h"
#include "io/IO_Main.h"
#include "io/IO_WindowInput.h"
#include "io/Input_Playback.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const bool raw = data[0] & 1;
    ++data;
    --size;
    std::vector<uint8_t> packed;
    if (!raw) {
        uLongf bound = compressBound(uLong(size));
        packed.resize(bound);
        if (compress(packed.data(), &bound, data, uLong(size)) != Z_OK) return 0;
        packed.resize(bound);
        data = packed.data();
        size = packed.size();
    }
    IO_ResetAll();
    InputPlayback_Reset();
    if (InputPlayback_LoadBytes(data, size)) {
        InputPlayback_StartPlayback();
        for (int frame = 0; frame < 64 && InputPlayback_Playing(); ++frame) InputPlayback_PlayFrame();
    }
    InputPlayback_Reset();
    // The end of playback posts a System Event; hand it out so that events
    // do not pile up from one input to the next.
    Async_HandOut([](int32_t, int32_t map) { DsMap_DestroyByIndex(map); });
    return 0;
}
