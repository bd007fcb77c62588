// Paths from the game file: the PATH chunk as the writer writes it and the
// loader checks it, the table's slots with an empty one, the stored kind
// and closed word, the names the asset lookup finds, and damaged chunks
// refused at the faulty field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameFile_Fixture.h"
#include "data/Asset_Lookup.h"
#include "data/Script_Table.h"
#include "path/Path_Table.h"

namespace {

// Slots: pth_square (straight, closed), none, pth_odd (kind 2, closed word
// 7), and a smooth open corner without a name.
GameDataBuilder PathGame()
{
    GameDataBuilder game = SampleGame();
    game.paths.push_back(GameDataPath{"pth_square", 0, 1, 4, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}}});
    game.paths.push_back(std::nullopt);
    game.paths.push_back(GameDataPath{"pth_odd", 2, 7, 9, {{0, 0, 100}, {10, 0, 50}}});
    game.paths.push_back(GameDataPath{"", 1, 0, 1, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}});
    return game;
}

class PathChunkTest : public GameFileTest {
protected:
    void SetUp() override
    {
        GameFileTest::SetUp();
        SetCompiledCode(kSampleCode);
    }
};

TEST_F(PathChunkTest, TheChunkFillsTheTableSlotBySlot)
{
    ASSERT_TRUE(LoadAndPrepare(PathGame())) << Log();
    EXPECT_EQ(Path_Length(), 4);
    EXPECT_EQ(Path_Count(), 3);
    EXPECT_EQ(Path_Capacity(), 4);
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_STREQ(Path_Name(1), "<undefined>");
    EXPECT_STREQ(Path_Name(3), "");

    const CPath* square = Path_Data(0);
    ASSERT_NE(square, nullptr);
    EXPECT_TRUE(square->GetClosed());
    EXPECT_FLOAT_EQ(square->GetLength(), 400);
    const CPath* odd = Path_Data(2);
    EXPECT_EQ(odd->GetKind(), 2);  // kept as stored, computed straight
    EXPECT_TRUE(odd->GetClosed());
    EXPECT_EQ(odd->GetPrecision(), 9);
    EXPECT_FLOAT_EQ(odd->GetLength(), 20);
    EXPECT_FLOAT_EQ(odd->GetSpeed(0.25f), 75);
    EXPECT_FLOAT_EQ(Path_Data(3)->GetLength(), 176.77670f);

    int32_t kind = -1;
    EXPECT_EQ(Asset_FindByName("pth_odd", &kind), 2);
    EXPECT_EQ(kind, kAssetPath);
    EXPECT_STREQ(Asset_GetName(0, kAssetPath), "pth_square");
    EXPECT_EQ(Asset_GetName(1, kAssetPath), nullptr);
    EXPECT_EQ(Path_Add(), 4);
    EXPECT_EQ(Path_Capacity(), 6);  // 4 x 3 / 2
}

// Each field that leads outside the file, and point counts that are
// negative or run past it, refuse the file at that field.
TEST_F(PathChunkTest, DamagedPathChunksAreRefusedAtTheField)
{
    const std::vector<uint8_t> valid = PathGame().Build();
    const uint32_t d = FindChunkData(valid, "PATH");
    const uint32_t record = ReadU32(&valid[d + 4]);
    const uint32_t outside = uint32_t(valid.size()) + 16;
    struct Case {
        const char* what;
        uint32_t at, value, reported;
        const char* says;
    } const cases[] = {
        {"slot offset", d + 4, outside, d + 4, "path record"},
        {"record at the end", d + 4, uint32_t(valid.size()) - 8, d + 4, "path record"},
        {"name", record, outside, record, "path name"},
        {"negative count", record + 16, 0x80000000u, record + 16, "the path has -2147483648 points"},
        {"huge count", record + 16, 0x7FFFFFFFu, record + 20, "path points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = valid;
        WriteU32(bytes, c.at, c.value);
        Log().clear();
        ASSERT_TRUE(LoadBytes(bytes)) << Log();
        EXPECT_FALSE(LoadGameData());
        const std::string line = "Game file refused: PATH chunk, byte " + std::to_string(c.reported) + ": ";
        const size_t found = Log().find(line);
        ASSERT_NE(found, std::string::npos) << Log();
        EXPECT_NE(Log().find(c.says, found), std::string::npos) << Log();
        Script_Free();
        GameFile_Free();
    }
}

// A second load starts from the file's slots, not the last run's paths.
TEST_F(PathChunkTest, ALoadReplacesThePathsOfTheLastOne)
{
    ASSERT_TRUE(LoadAndPrepare(PathGame())) << Log();
    Path_Add();
    Path_Add();
    Script_Free();
    GameFile_Free();
    ASSERT_TRUE(LoadAndPrepare(PathGame())) << Log();
    EXPECT_EQ(Path_Length(), 4);
}

}  // namespace
