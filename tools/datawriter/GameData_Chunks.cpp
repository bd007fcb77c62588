// The table of chunk writers: which chunks a game data file gets, in which
// order. The header comes first (the loader reads its format version before
// any chunk that depends on it); the string chunk comes after every chunk
// that names a text.
#include "GameData_Chunks.h"

#include "GameData_Builder.h"

namespace {

bool HasRooms(const GameDataBuilder& game) { return !game.rooms.empty(); }

constexpr ChunkWriter kChunkWriters[] = {
    {"GEN8", nullptr, GEN8_Write},
    {"ROOM", HasRooms, ROOM_Write},
    {"STRG", nullptr, STRG_Write},
};

}  // namespace

std::span<const ChunkWriter> GameData_ChunkWriters() { return kChunkWriters; }
