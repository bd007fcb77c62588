// The release of the game data at the end of a run, and the debug
// companion file it lets go of.
#include <cstring>
#include <filesystem>
#include <vector>

#include "GameData_Debug.h"
#include "GameFile_Fixture.h"
#include "data/Debug_Companion.h"
#include "function/GameData_Release.h"
#include "host/Memory_Manager.h"

namespace {

using GameDataRelease = GameFileTest;

void ExpectNothingHeld()
{
    const DebugCompanion& c = DebugCompanion_Get();
    EXPECT_EQ(c.buffer, nullptr);
    EXPECT_EQ(c.scpt, nullptr);
    EXPECT_EQ(c.inst, nullptr);
    EXPECT_EQ(c.instCount, 0);
    EXPECT_EQ(c.dbgiOffsets, nullptr);
    EXPECT_EQ(g_GameFile.image, nullptr);
}

TEST_F(GameDataRelease, NeverLoadedAndTwice)
{
    Runner_FreeGameData();
    ExpectNothingHeld();
    Runner_FreeGameData();
    ExpectNothingHeld();
}

TEST_F(GameDataRelease, WithAndWithoutTheDebugFile)
{
    m_gamePath = TempPath(".win");
    GameDataBuilder game;
    ASSERT_TRUE(Load(game));
    EXPECT_EQ(DebugCompanion_Get().buffer, nullptr);
    Runner_FreeGameData();
    ExpectNothingHeld();

    DebugCompanionSource debug;
    debug.codeNames = {"dvl_Script_a", "dvl_Object_b_Create_0"};
    debug.instanceCode = {"x = 1;"};
    debug.bytecode = {{"obj_c_Step", "push.i 1\n popz.i\n", {{0, 0}, {4, 10}}}};
    std::string error;
    ASSERT_TRUE(GameData_WriteDebugCompanion(m_gamePath, debug, &error)) << error;
    ASSERT_TRUE(Load(game));
    EXPECT_STREQ(DebugCompanion_ScriptName(1), "dvl_Object_b_Create_0");
    EXPECT_STREQ(DebugCompanion_InstanceText(0), "x = 1;");
    EXPECT_STREQ(DebugCompanion_ScriptName(2), "obj_c_Step");
    EXPECT_EQ(DebugCompanion_ScriptName(3), nullptr);
    EXPECT_EQ(DebugCompanion_Get().dbgiCount, 3u);
    // The bytecode entry's source and pairs; compiled entries have none.
    const char* source = nullptr;
    const uint8_t* pairs = nullptr;
    int32_t count = 0;
    ASSERT_TRUE(DebugCompanion_DebugPairs(2, &source, &pairs, &count));
    EXPECT_STREQ(source, "push.i 1\n popz.i\n");
    ASSERT_EQ(count, 2);
    int32_t words[4];
    std::memcpy(words, pairs, sizeof words);
    EXPECT_EQ(std::vector<int32_t>(words, words + 4), (std::vector<int32_t>{0, 0, 4, 10}));
    EXPECT_FALSE(DebugCompanion_DebugPairs(0, &source, &pairs, &count));
    EXPECT_FALSE(DebugCompanion_DebugPairs(3, &source, &pairs, &count));
    Runner_FreeGameData();
    ExpectNothingHeld();
    EXPECT_EQ(DebugCompanion_ScriptName(0), nullptr);
    Runner_FreeGameData();
    ExpectNothingHeld();

    // A restart after the companion is gone carries no debug data.
    std::filesystem::remove(GameData_DebugCompanionPath(m_gamePath));
    ASSERT_TRUE(Load(game));
    EXPECT_EQ(DebugCompanion_Get().buffer, nullptr);
}

TEST_F(GameDataRelease, ARestartReadsTheFileFromDisk)
{
    m_gamePath = TempPath(".win");
    GameDataBuilder first;
    first.header.gameName = "First";
    ASSERT_TRUE(Load(first));
    EXPECT_EQ(g_GameFile.header.gameName, "First");
    Runner_FreeGameData();
    GameDataBuilder second;
    second.header.gameName = "Second";
    ASSERT_TRUE(Load(second));
    EXPECT_EQ(g_GameFile.header.gameName, "Second");
}

// The companion comes from outside: tables that do not fit are refused.
TEST(DebugCompanionParse, RefusesWhatDoesNotFit)
{
    DebugCompanionSource source;
    source.codeNames = {"a", "b"};
    source.instanceCode = {"t"};
    const std::vector<uint8_t> good = GameData_BuildDebugCompanion(source);
    DebugCompanion out;
    EXPECT_TRUE(DebugCompanion_Parse(good.data(), uint32_t(good.size()), &out));
    EXPECT_EQ(out.instCount, 1);
    // Every cut of the file is refused (the container size no longer fits).
    for (size_t cut = 0; cut < good.size(); cut += 5)
        EXPECT_FALSE(DebugCompanion_Parse(good.data(), uint32_t(cut), &out)) << cut;
    // A table count beyond its chunk.
    std::vector<uint8_t> bad = good;
    const uint32_t dbgi = FindChunkData(bad, "DBGI");
    WriteU32(bad, dbgi, 0x40000000u);
    EXPECT_FALSE(DebugCompanion_Parse(bad.data(), uint32_t(bad.size()), &out));
    bad = good;
    WriteU32(bad, FindChunkData(bad, "INST"), 0xFFFFFFFFu);
    EXPECT_FALSE(DebugCompanion_Parse(bad.data(), uint32_t(bad.size()), &out));
}

// An instance text is found through its entry: the entry is the offset of
// a word that holds the text's offset. An entry or a word of 0, or an
// entry past the file, names nothing.
TEST(DebugCompanionParse, InstanceTextsThroughTheirEntries)
{
    DebugCompanionSource source;
    source.instanceCode = {"first", "second", "third"};
    std::vector<uint8_t> bytes = GameData_BuildDebugCompanion(source);
    const uint32_t inst = FindChunkData(bytes, "INST");
    const uint32_t word = ReadU32(bytes.data() + inst + 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + ReadU32(bytes.data() + word)), "first");
    WriteU32(bytes, ReadU32(bytes.data() + inst + 8), 0);
    WriteU32(bytes, inst + 12, uint32_t(bytes.size()) - 2);
    auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(bytes.size(), __FILE__, __LINE__, false));
    std::memcpy(copy, bytes.data(), bytes.size());
    ASSERT_TRUE(DebugCompanion_Adopt(copy, uint32_t(bytes.size())));
    EXPECT_STREQ(DebugCompanion_InstanceText(0), "first");
    EXPECT_EQ(DebugCompanion_InstanceText(1), nullptr);
    EXPECT_EQ(DebugCompanion_InstanceText(2), nullptr);
    EXPECT_EQ(DebugCompanion_InstanceText(3), nullptr);
    DebugCompanion_Free();
}

}  // namespace
