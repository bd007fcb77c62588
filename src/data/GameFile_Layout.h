// Layout facts of the game data file that its reader and the project's data
// writer share.
#pragma once
#include <cstdint>

// Byte position, inside the header chunk, of the room order's count word:
// right after the last header field of the format version.
constexpr uint32_t GameHeader_RoomOrderPosition(uint8_t formatVersion)
{
    if (formatVersion < 8) return 44;
    if (formatVersion < 10) return 100;
    switch (formatVersion) {
    case 10: return 104;
    case 11: return 112;
    case 12: return 120;
    case 13: return 124;
    default: return 128;
    }
}
