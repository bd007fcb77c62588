// The chunk writers of the game data file, one per tag.
#pragma once
#include <cstdint>
#include <span>

class DataOutput;
class GameDataBuilder;

struct ChunkWriter {
    const char* tag;
    // Null, or whether the game has anything for this chunk; a chunk
    // without is left out of the file.
    bool (*present)(const GameDataBuilder& game);
    // Writes the chunk's data; the head is written around it.
    void (*write)(const GameDataBuilder& game, DataOutput& out);
};

// In file order. The string chunk comes last of those that name texts, so
// that every text is pooled before it is placed.
std::span<const ChunkWriter> GameData_ChunkWriters();

void GEN8_Write(const GameDataBuilder& game, DataOutput& out);
void OPTN_Write(const GameDataBuilder& game, DataOutput& out);
void SCPT_Write(const GameDataBuilder& game, DataOutput& out);
void GLOB_Write(const GameDataBuilder& game, DataOutput& out);
void DVEN_Write(const GameDataBuilder& game, DataOutput& out);
void OBJT_Write(const GameDataBuilder& game, DataOutput& out);
void PATH_Write(const GameDataBuilder& game, DataOutput& out);
void TMLN_Write(const GameDataBuilder& game, DataOutput& out);
void ROOM_Write(const GameDataBuilder& game, DataOutput& out);
void CODE_Write(const GameDataBuilder& game, DataOutput& out);
void VARI_Write(const GameDataBuilder& game, DataOutput& out);
void FUNC_Write(const GameDataBuilder& game, DataOutput& out);
void STRG_Write(const GameDataBuilder& game, DataOutput& out);
void LANG_Write(const GameDataBuilder& game, DataOutput& out);
void EXTN_Write(const GameDataBuilder& game, DataOutput& out);
void SOND_Write(const GameDataBuilder& game, DataOutput& out);
void AGRP_Write(const GameDataBuilder& game, DataOutput& out);
void AUDO_Write(const GameDataBuilder& game, DataOutput& out);
void TAGS_Write(const GameDataBuilder& game, DataOutput& out);
void TPAG_Write(const GameDataBuilder& game, DataOutput& out);
void TGIN_Write(const GameDataBuilder& game, DataOutput& out);
void TXTR_Write(const GameDataBuilder& game, DataOutput& out);
void SPRT_Write(const GameDataBuilder& game, DataOutput& out);
void BGND_Write(const GameDataBuilder& game, DataOutput& out);
void EMBI_Write(const GameDataBuilder& game, DataOutput& out);
void FONT_Write(const GameDataBuilder& game, DataOutput& out);
void PSEM_Write(const GameDataBuilder& game, DataOutput& out);
void PSYS_Write(const GameDataBuilder& game, DataOutput& out);
