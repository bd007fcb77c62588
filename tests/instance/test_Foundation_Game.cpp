// The game scripts foundation at game start: a file written from a
// manifest that lists the foundation's assets (Macros first), loaded and
// prepared, runs every initialiser with the global object as self.
#include <gtest/gtest.h>

#include <string>

#include "GameData_Manifest.h"
#include "RoomGame_Fixture.h"
#include "data/Game_File.h"
#include "function/Function_Builtins.h"
#include "script/Internal_Builtins.h"
#include "instance/Instance_Builtins.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_Variables.h"
#include "script/Compiled_Api.h"
#include "script/Object_Family.h"
#include "script/Variable_Global.h"
#include "script/Variable_Names.h"
#include "script/VXObjectBase.h"

namespace {

// The fixture's builtins, and those the foundation's scripts call.
void RegisterFoundationBuiltins()
{
    RegisterTestBuiltins();
    int id;
    if (Function_Find("@@NewDVLArray@@", &id)) return;
    Function_Internal_Init();
    Function_Math_Init();
    Function_Misc_Init();
}

class FoundationGameTest : public RoomGameTest {};

TEST_F(FoundationGameTest, InitialisersBindAndMakeTheStartUpGlobals)
{
    Variable_BuiltIn_Init();
    int id;
    if (!Function_Find("game_end", &id)) Function_Game_Init();
    Compiled_HandOver();
    GameFile_SetBuiltinRegistrar(RegisterFoundationBuiltins);

    GameDataBuilder game;
    const SCodeLink& link = Compiled_LinkRecord();
    for (uint32_t i = 0; i < link.codeEntryCount; ++i) game.codeNames.emplace_back(link.compiledScripts[i].name);
    std::string error;
    ASSERT_TRUE(GameData_ReadManifest(FOUNDATION_GAME_DIR, &game, &error)) << error;
    ASSERT_TRUE(LoadAndPrepare(game)) << Log();

    VXObjectBase* global = Variable_GlobalObject();
    ASSERT_NE(global, nullptr);
    const RValue* rooms = global->FindMemberByName("ROOM_LIST");
    ASSERT_NE(rooms, nullptr);
    ASSERT_EQ(rooms->Kind(), VALUE_ARRAY) << Log();
    const ScriptVar list(*rooms);
    ASSERT_EQ(list.Length(), 35);
    for (const auto& [at, room] : {std::pair{0, 5.0}, {7, 22.0}, {8, 12.0}, {21, 27.0}, {34, 40.0}})
        EXPECT_EQ(list[at].Real(), room) << at;

    const RValue* clicked = global->FindMemberByName("clicked");
    ASSERT_NE(clicked, nullptr);
    EXPECT_EQ(clicked->Kind(), 13u);
    EXPECT_FALSE(clicked->AsBool());

    // The game speed as the builtin variable gave it when Macros ran.
    const RValue* stored = global->FindSlot(Variable_Global_Find("room_speed"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->Kind(), VALUE_REAL);
    EXPECT_EQ(stored->val, 30);

    for (const char* name : {"array_join", "array_find", "scr_get_input", "timeToString", "in", "clamp1"}) {
        const RValue* bound = global->FindMemberByName(name);
        ASSERT_NE(bound, nullptr) << name;
        auto* method = dynamic_cast<CScriptRef*>(RValue_AsObject(bound));
        ASSERT_NE(method, nullptr) << name;
        EXPECT_EQ(RValue_AsObject(&method->boundSelf), global) << name;
        EXPECT_NE(method->staticStruct, nullptr) << name;
    }
}

}  // namespace
