// The demo game the runner plays by default: its movers drift by their
// Step events, its director changes rooms every 120 steps and ends the game
// in the last room.
#include <gtest/gtest.h>

#include <vector>

#include "RoomGame_Fixture.h"
#include "instance/CInstance.h"
#include "instance/Instance_Builtins.h"
#include "instance/Gesture.h"
#include "instance/Object_Lists.h"
#include "io/Dialog_Queue.h"
#include "io/IO_Builtins.h"
#include "io/IO_Main.h"
#include "io/IO_WindowInput.h"
#include "run/Window_Builtins.h"
#include "instance/Object_Table.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "run/Run_Globals.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_Variables.h"
#include "script/Compiled_Api.h"

namespace {

// The room fixture's tear-down frees what the game made.
class DemoGameTest : public RoomGameTest {};

TEST_F(DemoGameTest, MoversMoveRoomsChangeAndTheGameEnds)
{
    Variable_BuiltIn_Init();
    int id;
    if (!Function_Find("game_end", &id)) Function_Game_Init();
    if (!Function_Find("window_set_caption", &id)) Window_RegisterBuiltins();
    if (!Function_Find("get_string_async", &id)) Function_Interaction_Init();
    ScriptedDialogHost host;
    host.Expect({DialogKind::Input, "name", true, "Ada"});
    Dialog_SetHost(&host);
    static int64_t now = 0;
    Gesture_SetClock([] { return now; });
    IO_Init();
    IO_Update();
    Compiled_HandOver();
    ASSERT_TRUE(RunnerLoadGame(RUNNER_DEMO_DATA)) << Log();
    ASSERT_TRUE(GetHeaderInformation(g_GameFile.image, g_GameFile.size)) << Log();
    ASSERT_TRUE(LoadGameData() && PrepareGame()) << Log();
    Run_Flags().running = true;
    Run_StartGame();
    ASSERT_EQ(Run_CurrentRoomIndex(), 0);

    CInstance* mover = CInstance_Find(100002);
    ASSERT_NE(mover, nullptr);
    const float startX = mover->x;
    EXPECT_NE(mover->hspeed, 0);

    std::vector<int> rooms{Run_CurrentRoomIndex()};
    int frames = 0;
    float hspeed = mover->hspeed;
    while (frames < 1000) {
        ++frames;
        now += 16667;
        // A click on frame 10 turns the movers back; typed text and Enter
        // on frame 20 ask for a name, answered at once.
        if (frames == 9) IO_OnMouseButtonDown(1, 50, 50);
        if (frames == 10) IO_OnMouseButtonUp(1, 50, 50);
        if (frames == 19) {
            IO_OnChar('h');
            IO_OnChar('i');
            IO_OnKeyDown(13, false);
        }
        IO_Update();
        if (Run_PendingRoom() == kRoomNothingPending) Run_Update();
        if (frames == 1) EXPECT_NE(mover->x, startX);
        if (frames == 10) EXPECT_EQ(mover->hspeed, -hspeed);
        if (Run_HandleRoomChange()) break;
        if (Run_CurrentRoomIndex() != rooms.back()) rooms.push_back(Run_CurrentRoomIndex());
    }
    EXPECT_EQ(rooms, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(frames, 3 * 120);
    EXPECT_NE(Log().find("###game_end###0"), std::string::npos);
    ASSERT_EQ(host.asked.size(), 1u);
    EXPECT_EQ(host.asked[0].text, "hi");  // the typed text is the default
    EXPECT_TRUE(host.unscripted.empty());
    Dialog_SetHost(nullptr);
    Dialog_FreePending();
    Gesture_SetClock(nullptr);
    Gesture_Shutdown();
}

}  // namespace
