// Loading game files made by the data writer, with the console text of the
// load collected for the checks, and a compiled-code table whose entries
// record their calls.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "GameData_Builder.h"
#include "data/Code_Binding.h"
#include "data/Game_File.h"

// The builtin registrar the fixture installs in place of the runner's
// (InitDVLFunctions): it counts its calls and registers the resource
// builtins and "test_builtin" once.
void RegisterTestBuiltins();
// How often the header pass registered the builtins.
extern int g_builtinRegistrations;

// One call of a compiled entry of the fixture's table.
struct CompiledCall {
    int entry;
    VXObjectBase* self;
    int argc;
    std::vector<double> args;  // the real arguments
    int currentArgc;  // Script_CurrentArguments().count during the call
};

// A small game with code: one room with two instances, three objects (a
// parent and two children with events), three scripts (one named by its
// compiled name), global code, game-end code, function and variable
// references. Its codeNames are kSampleCode.
extern const std::vector<std::string> kSampleCode;
GameDataBuilder SampleGame();

class GameFileTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the bytes to a file of this test (m_gamePath when set), loads
    // it and runs the header pass; false when either refuses it.
    bool LoadBytes(const std::vector<uint8_t>& bytes);
    bool Load(const GameDataBuilder& game) { return LoadBytes(game.Build()); }
    // Load, then the dispatch pass and the preparation.
    bool LoadAndPrepare(const GameDataBuilder& game);
    std::string TempPath(const std::string& suffix) const;

    // Hands the runner a compiled-code table with these names (at most 16);
    // entry i records its calls and returns i. The game's codeNames must be
    // the same list.
    void SetCompiledCode(const std::vector<std::string>& names);
    // Further fields of the code-link record (its table is set by
    // SetCompiledCode, which must come first).
    void SetLink(const SCodeLink& link);

    // Everything the consoles printed since SetUp.
    static std::string& Log();

    std::string m_gamePath;
    std::vector<std::string> m_codeNames;
    std::vector<SCompiledScript> m_compiled;
    std::vector<SNameId> m_info;
};

// The calls of the fixture's compiled entries since SetUp.
std::vector<CompiledCall>& CompiledCalls();

// Byte position of the data of the first chunk with this tag, or 0.
uint32_t FindChunkData(const std::vector<uint8_t>& bytes, const char* tag);
inline uint32_t ReadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void WriteU32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}
