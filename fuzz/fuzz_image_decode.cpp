// libFuzzer target: any bytes as an image file, through the reader the
// first four bytes pick (PNG, GIF, JPEG, QOIF or packed QOIF), with its size
// probe first; bytes that begin "VXS!" go to the vector-sprite payload
// reader instead (the rest of the input is the payload), and bytes that
// begin "VXF!" to the vector bitmap-fill decoder (kind, width, height, the
// alpha plane's and the palette's lengths, then the three blocks).
// Whatever the bytes, no reader may read outside the input or
// write outside its output; ASan and UBSan abort on the first fault.
//
// The input is copied into a block of exactly its size so that a read one
// byte past the end is caught. Images that claim more than 4 Mpixels are
// only probed: decoding them is legal (up to 16384 on a side) but would
// spend the fuzzer's memory limit, not find faults.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "host/Memory_Manager.h"
#include "sprite/Image_Decode.h"
#include "sprite/Sprite_Vector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(copy.get(), data, size);
    if (size >= 4 && std::memcmp(data, "VXS!", 4) == 0) {
        // Two frame-list entries may be named, as a version-8 record has.
        VectorData_Free(VectorData_Read(copy.get() + 4, size - 4, 2, nullptr));
        return 0;
    }
    if (size >= 11 && std::memcmp(data, "VXF!", 4) == 0) {
        const uint8_t* p = copy.get() + 4;
        const uint64_t alpha = uint64_t(p[3] | p[4] << 8), palette = uint64_t(p[5] | p[6] << 8);
        const uint64_t rest = size - 11;
        VectorFillBlocks b;
        b.alpha = p + 7, b.alphaSize = std::min(alpha, rest);
        b.palette = b.alpha + b.alphaSize, b.paletteSize = std::min(palette, rest - b.alphaSize);
        b.data = b.palette + b.paletteSize, b.dataSize = rest - b.alphaSize - b.paletteSize;
        std::vector<uint8_t> rgba;
        int32_t fw = 0, fh = 0;
        if (VectorSprite_DecodeFillPixels(p[0], p[1], p[2], b, &rgba, &fw, &fh) &&
            rgba.size() != size_t(fw) * size_t(fh) * 4)
            __builtin_trap();
        return 0;
    }
    int32_t w = -1, h = -1;
    Image_GetSize(copy.get(), size, &w, &h);
    if (int64_t(w) * int64_t(h) > (int64_t(1) << 22)) return 0;
    uint8_t* pixels = Image_Decode(copy.get(), size, &w, &h);
    if (pixels) {
        // Touch the last byte: the buffer must be as large as the size says.
        volatile uint8_t last = pixels[uint64_t(w) * uint64_t(h) * 4 - 1];
        (void)last;
        MemoryManager::Free(pixels);
    }
    if (Image_Format(copy.get(), size) == ImageFormat::GIF) {
        uint8_t* bled = ReadGIF(copy.get(), size, &w, &h, false, true);
        MemoryManager::Free(bled);
    }
    return 0;
}
