// The script table: running a script by id, the lookups by name, function
// and id, and slots without a script.
#include "GameFile_Fixture.h"
#include "data/Script_Table.h"
#include "script/RValue.h"

namespace {

class ScriptTableTest : public GameFileTest {
protected:
    void SetUp() override
    {
        GameFileTest::SetUp();
        SetCompiledCode(kSampleCode);
    }
    // The sample game's scripts plus these (name, compiled name) pairs.
    bool LoadScripts(const std::vector<GameDataScript>& extra, int emptySlot = -1)
    {
        GameDataBuilder game = SampleGame();
        game.scripts.insert(game.scripts.end(), extra.begin(), extra.end());
        std::vector<uint8_t> bytes = game.Build();
        if (emptySlot >= 0) WriteU32(bytes, FindChunkData(bytes, "SCPT") + 4 + 4 * emptySlot, 0);
        return LoadBytes(bytes) && LoadGameData() && PrepareGame();
    }
};

}  // namespace

TEST_F(ScriptTableTest, ScriptRunsByIdInBothForms)
{
    ASSERT_TRUE(LoadScripts({})) << Log();
    CompiledCalls().clear();
    RValue args[2];
    args[0].InitReal(4);
    args[1].InitReal(5);
    Script_CurrentArguments() = ScriptArguments{nullptr, 7};  // an outer call's
    for (int32_t id : {1, 100001}) {
        RValue result = RValue_Undefined();
        ASSERT_TRUE(Script_Perform(id, nullptr, nullptr, 2, &result, args));
        EXPECT_EQ(result.AsReal(), 2);  // scr_hello runs entry 2
    }
    ASSERT_EQ(CompiledCalls().size(), 2u);
    EXPECT_EQ(CompiledCalls()[1].args, (std::vector<double>{4, 5}));
    EXPECT_EQ(CompiledCalls()[1].currentArgc, 2);
    EXPECT_EQ(Script_CurrentArguments().count, 7);  // the outer call's again

    // A negative count passes no arguments.
    RValue result = RValue_Undefined();
    ASSERT_TRUE(Script_Perform(0, nullptr, nullptr, -3, &result, args));
    EXPECT_EQ(CompiledCalls().back().argc, 0);
    // Ids that name no script run nothing.
    for (int32_t id : {-1, 3, 100003, 99999})
        EXPECT_FALSE(Script_Perform(id, nullptr, nullptr, 0, &result, nullptr)) << id;
    EXPECT_EQ(CompiledCalls().size(), 3u);
    Script_CurrentArguments() = ScriptArguments{};
}

TEST_F(ScriptTableTest, NameLookupsPreferTheLaterSlot)
{
    // Slots: 0 scr_add, 1 scr_hello, 2 dvl_Script_anon_scr_hello_1,
    // 3 dvl_Script_scr_add, 4 scr_hello again.
    ASSERT_TRUE(LoadScripts({{"dvl_Script_scr_add", "dvl_Script_scr_add"},
                             {"scr_hello", "dvl_Script_scr_hello"}}))
        << Log();
    EXPECT_EQ(Script_Find("scr_hello"), 4);
    EXPECT_EQ(Script_FindIndexByName("scr_hello"), 100004);
    // Plain and prefixed names both match; the higher slot wins.
    EXPECT_EQ(Script_Find("scr_add"), 0);
    EXPECT_EQ(Script_FindIndexByName("scr_add"), 100003);
    EXPECT_EQ(Script_FindIndexByName("dvl_Script_scr_add"), 100003);
    EXPECT_EQ(Script_FindIndexByName("anon_scr_hello_1"), 100002);
    EXPECT_EQ(Script_FindIndexByName("scr_"), -1);
    EXPECT_EQ(Script_FindIndexByName(""), -1);

    EXPECT_STREQ(Script_Name(3), "scr_add");
    EXPECT_STREQ(Script_Name(100001), "scr_hello");
    EXPECT_STREQ(Script_Name(-1), "<undefined>");
    EXPECT_STREQ(Script_Name(5), "<undefined>");

    EXPECT_EQ(Script_FindByFunction(m_compiled[2].function), Script_Data(1));
    EXPECT_EQ(Script_FindByFunction(m_compiled[5].function), nullptr);  // an event
    EXPECT_EQ(Script_FindByFunction(m_compiled[2].function), Script_Data(1));  // cached
    EXPECT_EQ(Script_FindByCodeIndex(2), nullptr);  // compiled scripts have no code object
}

TEST_F(ScriptTableTest, SlotsWithoutAScriptArePassedBy)
{
    ASSERT_TRUE(LoadScripts({{"scr_last", "dvl_Script_scr_add"}}, 1)) << Log();
    EXPECT_EQ(Script_Count(), 4);
    EXPECT_EQ(Script_Data(1), nullptr);
    EXPECT_FALSE(Script_Exists(100001));
    EXPECT_TRUE(Script_Exists(100003));
    EXPECT_EQ(Script_Find("scr_hello"), -1);
    EXPECT_EQ(Script_FindIndexByName("scr_hello"), -1);
    EXPECT_EQ(Script_FindIndexByName(""), -1);
    EXPECT_EQ(Script_FindIndexByName("scr_add"), 100000);
    EXPECT_STREQ(Script_Name(1), "<undefined>");
    RValue result = RValue_Undefined();
    EXPECT_FALSE(Script_Perform(1, nullptr, nullptr, 0, &result, nullptr));
}
