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

#include <algorithm>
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

// Adds the bytes of d to those of p, each modulo 256 (four lanes at once:
// the even and the odd bytes in two halves, so no carry crosses a lane).
inline uint32_t AddLanes(uint32_t p, uint32_t d)
{
    return (((p & 0x00FF00FFu) + (d & 0x00FF00FFu)) & 0x00FF00FFu) |
           (((p & 0xFF00FF00u) + (d & 0xFF00FF00u)) & 0xFF00FF00u);
}

// The index slot of a pixel: (red ^ green ^ blue ^ alpha) & 63.
inline uint32_t Slot(uint32_t p)
{
    p ^= p >> 16;
    return (p ^ (p >> 8)) & 63;
}

// A signed delta of `bits` bits (two's complement) as a byte lane value.
inline uint32_t Lane(uint32_t value, int bits, int shift)
{
    return uint32_t(uint8_t(Signed(value, bits))) << shift;
}

// Decodes the operations after a "fioq" header into `out` (count pixels);
// false when the stream ends before every pixel is written. The pixel is
// kept as one little-endian word (red in the low byte), as it is stored.
// While at least 5 bytes remain (the longest operation) the extra bytes are
// read without a check; near the end each operation checks its own.
bool DecodeOperations(const uint8_t* p, const uint8_t* end, uint32_t* out, uint64_t count)
{
    uint32_t px = 0xFF000000u;
    uint32_t index[64] = {};
    uint32_t* o = out;
    uint32_t* const oEnd = out + count;
    while (o < oEnd) {
        if (p >= end) return false;
        const uint8_t b = *p++;
        const size_t left = size_t(end - p);
        switch (b >> 5) {
        case 0:
        case 1:  // 00iiiiii: a pixel of the index
            px = index[b & 63];
            *o++ = px;
            continue;
        case 2: {  // 010nnnnn: a run of 1 to 32
            const uint64_t room = uint64_t(oEnd - o);
            const uint64_t run = std::min<uint64_t>((b & 31) + 1, room);
            for (uint64_t i = 0; i < run; ++i) o[i] = px;
            o += run;
            continue;
        }
        case 3: {  // 011nnnnn m: a run of 33 to 8224
            if (left < 1) return false;
            const uint64_t room = uint64_t(oEnd - o);
            const uint64_t run = std::min<uint64_t>(((uint64_t(b & 31) << 8) | *p++) + 33, room);
            std::fill_n(o, run, px);
            o += run;
            continue;
        }
        case 4:
        case 5:  // 10rrggbb
            px = AddLanes(px, Lane(b >> 4, 2, 0) | Lane(b >> 2, 2, 8) | Lane(b, 2, 16));
            break;
        case 6: {  // 110rrrrr ggggbbbb
            if (left < 1) return false;
            const uint8_t c = *p++;
            px = AddLanes(px, Lane(b, 5, 0) | Lane(c >> 4, 4, 8) | Lane(c, 4, 16));
            break;
        }
        default:
            if ((b & 0xF0) == 0xE0) {  // 1110rrrr + 2 bytes: four 5-bit deltas
                if (left < 2) return false;
                const uint32_t v = uint32_t(b) << 16 | uint32_t(p[0]) << 8 | p[1];
                p += 2;
                px = AddLanes(px, Lane(v >> 15, 5, 0) | Lane(v >> 10, 5, 8) | Lane(v >> 5, 5, 16) |
                                      Lane(v, 5, 24));
            } else {  // 1111rgba: the flagged channels follow
                const size_t need = size_t(((b >> 3) & 1) + ((b >> 2) & 1) + ((b >> 1) & 1) + (b & 1));
                if (left < need) return false;
                for (int channel = 0; channel < 4; ++channel)
                    if (b & (8 >> channel))
                        px = (px & ~(0xFFu << (8 * channel))) | uint32_t(*p++) << (8 * channel);
            }
            break;
        }
        index[Slot(px)] = px;
        *o++ = px;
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

    // A packed image whose inner header is smaller leaves the rest of the
    // outer size transparent; otherwise every pixel is written.
    auto* pixels = static_cast<uint8_t*>(MemAlloc(count * 4, innerCount < count));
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
