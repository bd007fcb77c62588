// QOIF, the engine's own compact image format, decoded by hand; and its
// packed form "2zoq", whose bytes after the 12-byte header are one bzip2
// stream holding a whole "fioq" file.
//
// Bounds: the output is sized from the (outer) header; every operation's
// extra bytes are checked against the input before they are read; runs stop
// at width x height; a packed file's unpacked size is capped by what its
// pixels could need, and its inner header may not name a larger image than
// the outer one.
#include <bzlib.h>

#include <cstring>

#include "host/Memory_Manager.h"
#include "sprite/Image_Decode.h"

namespace {

constexpr uint32_t kHeaderSize = 12;
// The longest operation (1111rgba with four channel bytes) per pixel.
constexpr uint64_t kMaxBytesPerPixel = 5;

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

bool IsMagic(const uint8_t* p, const char* magic) { return std::memcmp(p, magic, 4) == 0; }

int Signed(uint32_t value, int bits)
{
    const int sign = 1 << (bits - 1);
    return (int(value & ((1u << bits) - 1)) ^ sign) - sign;
}

// Decodes the operations after a "fioq" header into `out` (count pixels);
// false when the stream ends before every pixel is written.
bool DecodeOperations(const uint8_t* p, const uint8_t* end, uint32_t* out, uint64_t count)
{
    uint8_t px[4] = {0, 0, 0, 0xFF};  // red, green, blue, alpha
    uint32_t index[64] = {};
    uint64_t written = 0;
    auto word = [&px] {
        uint32_t w;
        std::memcpy(&w, px, 4);
        return w;
    };
    auto remember = [&] {
        index[(px[0] ^ px[1] ^ px[2] ^ px[3]) & 63] = word();
    };
    while (written < count) {
        if (p >= end) return false;
        const uint8_t b = *p++;
        if ((b & 0xC0) == 0x00) {
            std::memcpy(px, &index[b & 63], 4);
            out[written++] = index[b & 63];
            continue;
        }
        if ((b & 0xE0) == 0x40 || (b & 0xE0) == 0x60) {
            uint64_t run;
            if ((b & 0xE0) == 0x40) {
                run = (b & 31) + 1;
            } else {
                if (p >= end) return false;
                run = ((uint64_t(b & 31) << 8) | *p++) + 33;
            }
            if (run > count - written) run = count - written;
            const uint32_t w = word();
            for (uint64_t i = 0; i < run; ++i) out[written++] = w;
            continue;
        }
        if ((b & 0xC0) == 0x80) {
            px[0] = uint8_t(px[0] + Signed(b >> 4, 2));
            px[1] = uint8_t(px[1] + Signed(b >> 2, 2));
            px[2] = uint8_t(px[2] + Signed(b, 2));
        } else if ((b & 0xE0) == 0xC0) {
            if (end - p < 1) return false;
            const uint8_t c = *p++;
            px[0] = uint8_t(px[0] + Signed(b, 5));
            px[1] = uint8_t(px[1] + Signed(c >> 4, 4));
            px[2] = uint8_t(px[2] + Signed(c, 4));
        } else if ((b & 0xF0) == 0xE0) {
            if (end - p < 2) return false;
            const uint32_t v = uint32_t(b) << 16 | uint32_t(p[0]) << 8 | p[1];
            p += 2;
            px[0] = uint8_t(px[0] + Signed(v >> 15, 5));
            px[1] = uint8_t(px[1] + Signed(v >> 10, 5));
            px[2] = uint8_t(px[2] + Signed(v >> 5, 5));
            px[3] = uint8_t(px[3] + Signed(v, 5));
        } else {
            const int need = ((b >> 3) & 1) + ((b >> 2) & 1) + ((b >> 1) & 1) + (b & 1);
            if (end - p < need) return false;
            for (int channel = 0; channel < 4; ++channel)
                if (b & (8 >> channel)) px[channel] = *p++;
        }
        remember();
        out[written++] = word();
    }
    return true;
}

}  // namespace

bool ReadQOIF_GetSize(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    if (!data || length < kHeaderSize) return false;
    *width = U16(data + 4);
    *height = U16(data + 6);
    return true;
}

uint8_t* ReadQOIF(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    if (!data || length < kHeaderSize) return nullptr;
    const bool packed = IsMagic(data, "2zoq");
    if (!packed && !IsMagic(data, "fioq")) return nullptr;
    const uint32_t w = U16(data + 4), h = U16(data + 6);
    if (w == 0 || h == 0 || w > uint32_t(kImageMaxSide) || h > uint32_t(kImageMaxSide)) return nullptr;
    const uint64_t count = uint64_t(w) * h;

    const uint8_t* stream = data;
    uint64_t streamLength = length;
    uint8_t* unpacked = nullptr;
    if (packed) {
        const uint64_t size = U32(data + 8);
        if (size < kHeaderSize || size > kHeaderSize + count * kMaxBytesPerPixel ||
            length - kHeaderSize > 0xFFFFFFFFu)
            return nullptr;
        unpacked = static_cast<uint8_t*>(MemAlloc(size));
        if (!unpacked) return nullptr;
        unsigned int unpackedLength = unsigned(size);
        const int rc = BZ2_bzBuffToBuffDecompress(
            reinterpret_cast<char*>(unpacked), &unpackedLength,
            const_cast<char*>(reinterpret_cast<const char*>(data + kHeaderSize)),
            unsigned(length - kHeaderSize), 1, 0);
        if (rc != BZ_OK || unpackedLength < kHeaderSize || !IsMagic(unpacked, "fioq") ||
            U16(unpacked + 4) == 0 || U16(unpacked + 6) == 0 || U16(unpacked + 4) > w ||
            U16(unpacked + 6) > h) {
            MemoryManager::Free(unpacked);
            return nullptr;
        }
        stream = unpacked;
        streamLength = unpackedLength;
    }
    const uint32_t innerW = U16(stream + 4), innerH = U16(stream + 6);
    const uint64_t innerCount = uint64_t(innerW) * innerH;

    // Zeroed: a packed image whose inner header is smaller leaves the rest
    // of the outer size transparent.
    auto* pixels = static_cast<uint8_t*>(MemAlloc(count * 4, true));
    if (!pixels) {
        MemoryManager::Free(unpacked);
        return nullptr;
    }
    const bool ok = DecodeOperations(stream + kHeaderSize, stream + streamLength,
                                     reinterpret_cast<uint32_t*>(pixels), innerCount);
    MemoryManager::Free(unpacked);
    if (!ok) {
        MemoryManager::Free(pixels);
        return nullptr;
    }
    *width = int32_t(innerW);
    *height = int32_t(innerH);
    return pixels;
}
