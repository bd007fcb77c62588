// The chunks that name code: scripts ("SCPT"), the code run at start and at
// game end ("GLOB", "DVEN"), the code table ("CODE") and the variable and
// function references ("VARI", "FUNC").
//
// The game code is compiled into the runner, so the code table carries no
// bytecode: one record per compiled-code entry {name, bytecode length 0,
// 0, bytecode position relative to word 3 (0), 0}, and the reference
// chunks list names whose occurrence chains are empty. Their layout
// follows the header's format version: 15 and above use the counted forms.
#include "GameData_Builder.h"
#include "GameData_Chunks.h"
#include "GameData_Output.h"

namespace {

void CodeIndexList(const GameDataBuilder& game, const std::vector<std::string>& names,
                   DataOutput& out)
{
    out.U32(uint32_t(names.size()));
    for (const std::string& name : names) out.I32(game.CodeIndex(name));
}

bool Format15(const GameDataBuilder& game) { return game.header.formatVersion >= 15; }

}  // namespace

// {u32 count, offsets of {u32 name, u32 code index}}.
void SCPT_Write(const GameDataBuilder& game, DataOutput& out)
{
    out.RecordList(uint32_t(game.scripts.size()), [&](uint32_t i) {
        out.StringRef(game.scripts[i].name);
        out.I32(game.CodeIndex(game.scripts[i].code));
    });
}

void GLOB_Write(const GameDataBuilder& game, DataOutput& out)
{
    CodeIndexList(game, game.globalScripts, out);
}

void DVEN_Write(const GameDataBuilder& game, DataOutput& out)
{
    CodeIndexList(game, game.gameEndScripts, out);
}

void CODE_Write(const GameDataBuilder& game, DataOutput& out)
{
    out.RecordList(uint32_t(game.codeNames.size()), [&](uint32_t i) {
        out.StringRef(game.codeNames[i]);
        out.Zeros(16);
    });
}

// Format 15: {first count (the globals), second count (every name), the
// largest local count (0)}, then 20-byte entries {name, 0, 0, occurrence
// count 0, first occurrence 0}. Older: 12-byte entries {name, 0, 0}.
void VARI_Write(const GameDataBuilder& game, DataOutput& out)
{
    const bool format15 = Format15(game);
    if (format15) {
        out.U32(uint32_t(game.globalVariables.size()));
        out.U32(uint32_t(game.globalVariables.size() + game.variables.size()));
        out.U32(0);
    }
    for (const auto* names : {&game.globalVariables, &game.variables}) {
        for (const std::string& name : *names) {
            out.StringRef(name);
            out.Zeros(format15 ? 16 : 8);
        }
    }
}

// Format 15: {u32 count, 12-byte entries {name, occurrence count 0, first
// occurrence 0}}, then an empty code-locals section. Older: the entries
// alone.
void FUNC_Write(const GameDataBuilder& game, DataOutput& out)
{
    const bool format15 = Format15(game);
    if (format15) out.U32(uint32_t(game.functions.size()));
    for (const std::string& name : game.functions) {
        out.StringRef(name);
        out.Zeros(8);
    }
    if (format15) out.U32(0);
}
