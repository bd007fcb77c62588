// CRC-32 table and register updates.
#include "host/Crc32.h"

#include <array>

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

}  // namespace

void Crc32_InitTable()
{
}

uint32_t Crc32_Buffer(const void* bytes, int32_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (int32_t i = 0; i < length; ++i) {
        crc = (crc >> 8) ^ kCrc32Table[(crc ^ p[i]) & 0xFF];
    }
    return crc;
}

uint32_t Crc32_String(const char* text)
{
    uint32_t crc = 0xFFFFFFFFu;
    if (text == nullptr) {
        return crc;
    }
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        crc = (crc >> 8) ^ kCrc32Table[(crc ^ *p) & 0xFF];
    }
    return crc;
}
