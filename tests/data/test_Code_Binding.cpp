// Code binding: a game file with code loads against the compiled-code
// table, every name-id pair of the code-link record gets its id, and the
// global code runs once at preparation.
#include "GameFile_Fixture.h"
#include "data/Game_File.h"
#include "data/Script_Table.h"
#include "room/Run_Room.h"
#include "script/Builtin_Table.h"
#include "script/Script_Hooks.h"
#include "script/Variable_Names.h"

TEST_F(GameFileTest, GameWithOneRoomAndScriptsLoadsBindsAndRunsItsGlobalCode)
{
    SetCompiledCode(kSampleCode);
    ASSERT_TRUE(LoadAndPrepare(SampleGame())) << Log();

    // GLOB entries 1 and 3 ran once each, in chunk order, on the global
    // object; nothing else ran.
    ASSERT_EQ(CompiledCalls().size(), 2u);
    EXPECT_EQ(CompiledCalls()[0].entry, 1);
    EXPECT_EQ(CompiledCalls()[1].entry, 3);
    ASSERT_NE(Variable_GlobalObject(), nullptr);
    EXPECT_EQ(CompiledCalls()[0].self, Variable_GlobalObject());
    EXPECT_EQ(CompiledCalls()[0].argc, 0);

    // Info records: a compiled name that is a script's table name gets
    // that script's id; the others keep 100000 + their code index.
    EXPECT_EQ(m_info[7].id, 100000 + 2);
    EXPECT_EQ(m_info[0].id, 100000 + 0);
    EXPECT_EQ(m_info[4].id, 100000 + 4);
}

TEST_F(GameFileTest, GlobalCodeDoesNotRunOnceTheGameIsEnding)
{
    SetCompiledCode(kSampleCode);
    ASSERT_TRUE(Load(SampleGame()) && LoadGameData()) << Log();
    Run_PendingRoom() = kRoomEndGame;
    EXPECT_TRUE(PrepareGame());
    EXPECT_TRUE(CompiledCalls().empty());
}

TEST_F(GameFileTest, NameIdPairsOfTheCodeLinkGetTheirIds)
{
    SetCompiledCode(kSampleCode);
    // The compiled code's own globals come first (one here), then the other
    // names it uses; "hp" is in the file's variable chunk too.
    SNameId score{"score", -1}, hp{"hp", -1}, fixed{"fixed_name", 100500};
    SNameId* variables[] = {&score, &hp, &fixed, nullptr};
    SNameId builtin{"test_builtin", 0}, script{"scr_hello", 0}, missing{"no_such_builtin", 0};
    SNameId* builtins[] = {&builtin, &script, &missing, nullptr};
    SCodeLink link;
    link.firstVariableCount = 1;
    link.secondVariableCount = 8;
    link.variableRefs = variables;
    link.builtinRefs = builtins;
    SetLink(link);
    // A builtin named like script 1, which the script hides.
    GameFile_SetBuiltinRegistrar([] {
        RegisterTestBuiltins();
        int id;
        if (!Builtin_Find("scr_hello", &id))
            Function_Add("scr_hello", [](RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}, 0, 0);
    });
    ASSERT_TRUE(Load(SampleGame()) && LoadGameData()) << Log();

    EXPECT_GE(score.id, 100000);
    EXPECT_EQ(Variable_GlobalList_Count(), 1);
    EXPECT_STREQ(Variable_GlobalList_Get(0), "score");
    EXPECT_EQ(hp.id, Variable_Instance_Find("hp"));
    EXPECT_NE(hp.id, score.id);
    // An id the compiled code fixed is kept, and its name registered.
    EXPECT_EQ(fixed.id, 100500);
    EXPECT_STREQ(Variable_GetName(100500), "fixed_name");

    int index;
    ASSERT_TRUE(Function_Find("test_builtin", &index));
    EXPECT_EQ(builtin.id, index);
    ASSERT_TRUE(Builtin_Find("scr_hello", &index));
    EXPECT_EQ(script.id, 100000 + 1);
    ASSERT_TRUE(Function_Find("scr_hello", &index));
    EXPECT_EQ(index, 100000 + 1);
    EXPECT_EQ(missing.id, -1);
}
