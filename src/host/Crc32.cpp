// CRC-32 table and register updates.
#include "host/Crc32.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<uint32_t, 256> Crc32_BuildTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i;
        for (int round = 0; round < 8; ++round) {
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        }
        table[i] = value;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrc32Table = Crc32_BuildTable();

// Slicing by eight: table k maps a byte to its effect k bytes further on,
// so eight bytes fold into the register with eight lookups and no carried
// dependency between them. Same results as the byte-wise loop.
constexpr std::array<std::array<uint32_t, 256>, 8> Crc32_BuildSlices()
{
    std::array<std::array<uint32_t, 256>, 8> slices{};
    slices[0] = Crc32_BuildTable();
    for (int k = 1; k < 8; ++k) {
        for (uint32_t i = 0; i < 256; ++i) {
            slices[k][i] = (slices[k - 1][i] >> 8) ^ slices[0][slices[k - 1][i] & 0xFF];
        }
    }
    return slices;
}

constexpr std::array<std::array<uint32_t, 256>, 8> kCrc32Slices = Crc32_BuildSlices();

}  // namespace

void Crc32_InitTable()
{
}

uint32_t Crc32_Buffer(const void* bytes, int32_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    const auto* p = static_cast<const unsigned char*>(bytes);
    const auto& t = kCrc32Slices;
    for (; length >= 8; length -= 8, p += 8) {
        uint32_t low;
        uint32_t high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + 4, 4);
        low ^= crc;  // little-endian: byte 0 is the low byte
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (int32_t i = 0; i < length; ++i) {
        crc = (crc >> 8) ^ kCrc32Table[(crc ^ p[i]) & 0xFF];
    }
    return crc;
}

uint32_t Crc32_String(const char* text)
{
    if (text == nullptr) {
        return 0xFFFFFFFFu;
    }
    return Crc32_Buffer(text, int32_t(std::strlen(text)));
}
