// The chunks that name code: scripts ("SCPT"), the code run at start and at
// game end ("GLOB", "DVEN"), the code table ("CODE") and the variable and
// function references ("VARI", "FUNC").
//
// The game code is compiled into the runner, so the code table's records for
// the compiled-code entries carry no bytecode: {name, bytecode length 0, 0,
// bytecode position relative to word 3 (0), 0}. Bytecode entries follow
// them (format 15): {name, length, u16 local count, u16 argument field (the
// count in its low 13 bits, the three flags above), the position of the
// bytecode relative to word 3, entry offset 0}, their bytecode after the
// records. The reference chunks list every name with the chain of its
// occurrences in that bytecode (empty for names only compiled code uses).
// Their layout follows the header's format version: 15 and above use the
// counted forms.
#include <algorithm>
#include <map>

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

namespace {

// Links the occurrences of each name into its chain: `positions` in file
// order, the distance to the next written by `link` (the last one keeps 0).
template <class Link>
void LinkChains(std::map<std::string, std::vector<uint32_t>>& occurrences,
                std::map<std::string, DataOutput::Chain>& chains, Link&& link)
{
    for (auto& [name, positions] : occurrences) {
        for (size_t i = 0; i + 1 < positions.size(); ++i) link(positions[i], positions[i + 1] - positions[i]);
        chains[name] = DataOutput::Chain{uint32_t(positions.size()), positions.front()};
    }
}

}  // namespace

void CODE_Write(const GameDataBuilder& game, DataOutput& out)
{
    const uint32_t compiled = uint32_t(game.codeNames.size());
    std::vector<uint32_t> records;
    out.RecordList(compiled + uint32_t(game.bytecode.size()), [&](uint32_t i) {
        if (i < compiled) {
            out.StringRef(game.codeNames[i]);
            out.Zeros(16);
            return;
        }
        const BcasmProgram& program = game.bytecode[i - compiled].program;
        records.push_back(out.Position());
        out.StringRef(game.bytecode[i - compiled].name);
        out.U32(uint32_t(program.code.size()));
        out.U32(uint32_t(program.locals & 0xFFFF) |
                (uint32_t(program.arguments & 0x1FFF) | uint32_t(program.flags & 7) << 13) << 16);
        out.U32(0);  // the bytecode's position, below
        out.U32(0);
    });

    std::map<std::string, std::vector<uint32_t>> variables, functions;
    for (size_t k = 0; k < game.bytecode.size(); ++k) {
        const BcasmProgram& program = game.bytecode[k].program;
        const uint32_t start = out.Position();
        out.Patch32(records[k] + 12, start - (records[k] + 12));
        out.Bytes(program.code);
        // A string operand names the string chunk's entry.
        for (const BcasmRef& ref : program.strings) out.Patch32(start + uint32_t(ref.offset), out.StringIndex(ref.name));
        for (const BcasmRef& ref : program.variables) variables[ref.name].push_back(start + uint32_t(ref.offset));
        for (const BcasmRef& ref : program.functions) functions[ref.name].push_back(start + uint32_t(ref.offset));
    }
    // A variable occurrence is its instruction word; the operand after it
    // keeps its top four bits and holds the distance in the low 28.
    LinkChains(variables, out.VariableChains(), [&](uint32_t at, uint32_t distance) {
        const uint32_t operand = out.Read32(at + 4);
        out.Patch32(at + 4, (operand & 0xF0000000u) | (distance & 0x0FFFFFFFu));
    });
    // A function occurrence is the call's operand word, which holds the
    // whole distance.
    LinkChains(functions, out.FunctionChains(), [&](uint32_t at, uint32_t distance) { out.Patch32(at, distance); });
}

// Format 15: {first count (the globals), second count (every name), the
// slot count of the interpreter's locals objects (every name when there is
// bytecode, else 0)}, then 20-byte entries {name, 0, 0, occurrence
// count, first occurrence}. Older: 12-byte entries {name, count, first}.
void VARI_Write(const GameDataBuilder& game, DataOutput& out)
{
    const bool format15 = Format15(game);
    // Names the bytecode uses that the lists do not hold come last.
    std::map<std::string, DataOutput::Chain> chains = out.VariableChains();
    auto entry = [&](const std::string name) {
        const DataOutput::Chain chain = chains.count(name) ? chains[name] : DataOutput::Chain{};
        chains.erase(name);
        out.StringRef(name);
        if (format15) out.Zeros(8);
        out.U32(chain.count);
        out.U32(chain.first);
    };
    if (format15) {
        uint32_t extra = 0;
        for (const auto& [name, chain] : chains)
            if (std::find(game.globalVariables.begin(), game.globalVariables.end(), name) == game.globalVariables.end() &&
                std::find(game.variables.begin(), game.variables.end(), name) == game.variables.end())
                ++extra;
        const uint32_t total = uint32_t(game.globalVariables.size() + game.variables.size() + extra);
        out.U32(uint32_t(game.globalVariables.size()));
        out.U32(total);
        // The interpreter's locals objects hold a slot for every name, so
        // that any local's id maps into their slot array.
        out.U32(game.bytecode.empty() ? 0 : total);
    }
    for (const auto* names : {&game.globalVariables, &game.variables})
        for (const std::string& name : *names) entry(name);
    while (!chains.empty()) entry(chains.begin()->first);
}

// Format 15: {u32 count, 12-byte entries {name, occurrence count, first
// occurrence}}, then an empty code-locals section. Older: the entries
// alone.
void FUNC_Write(const GameDataBuilder& game, DataOutput& out)
{
    const bool format15 = Format15(game);
    std::map<std::string, DataOutput::Chain> chains = out.FunctionChains();
    std::vector<std::string> names = game.functions;
    for (const auto& [name, chain] : chains)
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    if (format15) out.U32(uint32_t(names.size()));
    for (const std::string& name : names) {
        const DataOutput::Chain chain = chains.count(name) ? chains[name] : DataOutput::Chain{};
        chains.erase(name);
        out.StringRef(name);
        out.U32(chain.count);
        out.U32(chain.first);
    }
    if (format15) out.U32(0);
}
