// The text hash of the map's name keys: MurmurHash3, x86 32-bit variant.
// Blocks are read as little-endian words, so a text hashes the same on every
// target.
#include "script/CHashMap.h"

#include <cstring>

namespace {

uint32_t RotateLeft(uint32_t x, int bits) { return (x << bits) | (x >> (32 - bits)); }

uint32_t ReadWordLE(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t MixBlock(uint32_t k)
{
    k *= 0xCC9E2D51u;
    k = RotateLeft(k, 15);
    return k * 0x1B873593u;
}

}  // namespace

uint32_t MurmurHash3_x86_32(const void* data, int length, uint32_t seed)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    const int blocks = length / 4;
    uint32_t h = seed;

    for (int i = 0; i < blocks; ++i) {
        h ^= MixBlock(ReadWordLE(bytes + 4 * i));
        h = RotateLeft(h, 13);
        h = h * 5 + 0xE6546B64u;
    }

    // The tail bytes count as unsigned, whatever the sign of char.
    const uint8_t* tail = bytes + 4 * blocks;
    uint32_t k = 0;
    switch (length & 3) {
    case 3:
        k ^= uint32_t(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= uint32_t(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        h ^= MixBlock(k);
    }

    h ^= uint32_t(length);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

uint32_t HashString(const char* text)
{
    return MurmurHash3_x86_32(text, int(std::strlen(text)), 0);
}
