// QOIF encoding: each pixel becomes the shortest operation that gives it,
// tried in the order run, index, 2-bit deltas, 5/4/4-bit deltas, 5-bit
// deltas with alpha, and explicit channels. The index is kept exactly as
// the decoder keeps it (written after colour-changing operations only).
#include "GameData_Qoif.h"

#include <bzlib.h>

#include <cstring>
#include <stdexcept>

namespace {

// Encodes RGBA pixels to QOIF and can wrap the result in a bzip2 envelope. QOIF_Encode keeps the
// previous pixel and a 64-entry table of recent colours, and both must change in step with what a
// decoder rebuilds from the same bytes. QOIF_Pack takes the finished file, header included.
void PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// Up to 32 pixels take one byte, longer runs two, with n - 33 in 13 bits; hence the limit 33 +
// 8191 = 8224. A run of 100 gives 67, written as 0x60 0x43. Zero writes nothing.
void PutRun(std::vector<uint8_t>& out, uint32_t run)
{
    while (run > 0) {
        const uint32_t n = run > 8224 ? 8224 : run;
        if (n <= 32) {
            out.push_back(uint8_t(0x40 | (n - 1)));
        } else {
            out.push_back(uint8_t(0x60 | ((n - 33) >> 8)));
            out.push_back(uint8_t(n - 33));
        }
        run -= n;
    }
}

bool Within(int v, int low, int high) { return v >= low && v <= high; }

}  // namespace

std::vector<uint8_t> QOIF_Encode(const uint8_t* rgba, uint32_t width, uint32_t height)
{
    if (width > 0xFFFF || height > 0xFFFF) throw std::invalid_argument("QOIF image side over 65535");
    std::vector<uint8_t> out = {'f', 'i', 'o', 'q'};
    PutU16(out, width);
    PutU16(out, height);
    const uint64_t count = uint64_t(width) * height;
    PutU32(out, 0);
    uint8_t previous[4] = {0, 0, 0, 0xFF};
    uint8_t index[64][4] = {};
    uint32_t run = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* px = rgba + i * 4;
        if (std::memcmp(px, previous, 4) == 0) {
            ++run;
            continue;
        }
        // The pending run must go out before this pixel's own operation, or the pixels would
        // decode out of order.
        PutRun(out, run);
        run = 0;
        const int h = (px[0] ^ px[1] ^ px[2] ^ px[3]) & 63;
        // A hit leaves the table alone, as the slot already holds this pixel.
        if (std::memcmp(index[h], px, 4) == 0) {
            out.push_back(uint8_t(h));
            std::memcpy(previous, px, 4);
            continue;
        }
        // Differences wrap modulo 256, so going from 255 to 0 counts as +1.
        const int dr = int8_t(uint8_t(px[0] - previous[0]));
        const int dg = int8_t(uint8_t(px[1] - previous[1]));
        const int db = int8_t(uint8_t(px[2] - previous[2]));
        const int da = int8_t(uint8_t(px[3] - previous[3]));
        if (da == 0 && Within(dr, -2, 1) && Within(dg, -2, 1) && Within(db, -2, 1)) {
            // Masking keeps the low bits of the two's complement: deltas -1, 0, 1 become 3, 0, 1
            // and the byte 0xB1.
            out.push_back(uint8_t(0x80 | (dr & 3) << 4 | (dg & 3) << 2 | (db & 3)));
        } else if (da == 0 && Within(dr, -16, 15) && Within(dg, -8, 7) && Within(db, -8, 7)) {
            out.push_back(uint8_t(0xC0 | (dr & 31)));
            out.push_back(uint8_t((dg & 15) << 4 | (db & 15)));
        } else if (Within(dr, -16, 15) && Within(dg, -16, 15) && Within(db, -16, 15) &&
                   Within(da, -16, 15)) {
            const uint32_t v = 0xE00000u | uint32_t(dr & 31) << 15 | uint32_t(dg & 31) << 10 |
                               uint32_t(db & 31) << 5 | uint32_t(da & 31);
            out.push_back(uint8_t(v >> 16));
            out.push_back(uint8_t(v >> 8));
            out.push_back(uint8_t(v));
        } else {
            // Red, green, blue and alpha have the flags 8, 4, 2 and 1. With green and alpha
            // changed the byte is 0xF5, followed by those two values.
            uint8_t flags = 0xF0;
            for (int c = 0; c < 4; ++c)
                if (px[c] != previous[c]) flags |= uint8_t(8 >> c);
            out.push_back(flags);
            for (int c = 0; c < 4; ++c)
                if (px[c] != previous[c]) out.push_back(px[c]);
        }
        std::memcpy(index[h], px, 4);
        std::memcpy(previous, px, 4);
    }
    // An image that ends in repeated pixels still has its run pending here.
    PutRun(out, run);
    return out;
}

std::vector<uint8_t> QOIF_Pack(const std::vector<uint8_t>& file)
{
    if (file.size() < 12) throw std::invalid_argument("not a QOIF file");
    std::vector<uint8_t> out = {'2', 'z', 'o', 'q', file[4], file[5], file[6], file[7]};
    PutU32(out, uint32_t(file.size()));
    // Output room of 1% plus 600 bytes over the input is what bzip2 asks for. The variable holds
    // the capacity going in and the real length coming out.
    unsigned int packedLength = unsigned(file.size() + file.size() / 100 + 600);
    std::vector<char> packed(packedLength);
    if (BZ2_bzBuffToBuffCompress(packed.data(), &packedLength,
                                 const_cast<char*>(reinterpret_cast<const char*>(file.data())),
                                 unsigned(file.size()), 9, 0, 0) != BZ_OK)
        throw std::runtime_error("bzip2 compression failed");
    out.insert(out.end(), packed.begin(), packed.begin() + packedLength);
    return out;
}
