// The camera object: view 0 and the GUI layer of every room before its
// first frame (the account screens whole, the world through 600 x 378),
// and the view following the local player's drawn position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game_Fixture.h"
#include "instance/CInstance.h"
#include "room/Run_Room.h"
#include "script/Builtin_Table.h"
#include "script/Compiled_Api.h"

namespace {

constexpr int32_t kObjPlayer = 47;

CompiledVariable v_view_camera{"view_camera"};
CompiledVariable v_playerIns{"playerIns"};


class CameraTest : public GameTest {
protected:
    void TearDown() override
    {
        Compiled_SetGlobal(v_playerIns, ScriptVar(-4.0));
        GameTest::TearDown();
    }
    struct View {
        double x, y, width, height, guiWidth, guiHeight;
    };
    static View Current()
    {
        const ScriptVar camera = Compiled_GetGlobalAt(v_view_camera, 0);
        return {CallBuiltin("camera_get_view_x", {camera}).Real(),      CallBuiltin("camera_get_view_y", {camera}).Real(),
                CallBuiltin("camera_get_view_width", {camera}).Real(),  CallBuiltin("camera_get_view_height", {camera}).Real(),
                CallBuiltin("display_get_gui_width", {}).Real(),        CallBuiltin("display_get_gui_height", {}).Real()};
    }
};

TEST_F(CameraTest, AccountScreensShowWholeAndWorldRoomsThroughTheirView)
{
    ASSERT_TRUE(StartGame()) << Log();
    ASSERT_EQ(Run_CurrentRoomIndex(), 1);
    View login = Current();
    EXPECT_EQ(login.width, 400);
    EXPECT_EQ(login.height, 252);
    EXPECT_EQ(login.guiWidth, 400);
    EXPECT_EQ(login.guiHeight, 252);
    EXPECT_NE(Log().find("Is the fullscreen room\n"), std::string::npos);

    // Every account screen, then the first world room (the first entry of
    // ROOM_LIST).
    for (const int room : {3, 4, 26}) {
        CallBuiltin("room_goto", {ScriptVar(double(room))});
        ASSERT_TRUE(Frame());
        ASSERT_EQ(Run_CurrentRoomIndex(), room);
        const View view = Current();
        EXPECT_EQ(view.width, 400) << room;
        EXPECT_EQ(view.guiHeight, 252) << room;
    }
    const size_t traces = Log().size();
    CallBuiltin("room_goto", {ScriptVar(5.0)});
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Run_CurrentRoomIndex(), 5);
    const View world = Current();
    EXPECT_EQ(world.width, 600);
    EXPECT_EQ(world.height, 378);
    EXPECT_EQ(world.guiWidth, 600);
    EXPECT_EQ(world.guiHeight, 378);
    EXPECT_EQ(Log().find("Is the fullscreen room", traces), std::string::npos);
}

// The view's corner is 300 left of and 169 above the player's drawn
// position, not kept inside the room; without a player it stays.
TEST_F(CameraTest, ViewFollowsThePlayersDrawnPosition)
{
    ASSERT_TRUE(StartGame()) << Log();
    CallBuiltin("room_goto", {ScriptVar(5.0)});
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    const View still = Current();
    EXPECT_EQ(still.x, 0);
    EXPECT_EQ(still.y, 0);

    const ScriptVar player = CallBuiltin("instance_create_depth", {ScriptVar(32.0), ScriptVar(32.0), ScriptVar(0.0),
                                                            ScriptVar(double(kObjPlayer))});
    CallBuiltin("variable_instance_set", {player, ScriptVar("worldInd"), ScriptVar(0.0)});
    CallBuiltin("variable_instance_set", {player, ScriptVar("draw_x"), ScriptVar(1000.0)});
    CallBuiltin("variable_instance_set", {player, ScriptVar("draw_y"), ScriptVar(800.0)});
    Compiled_SetGlobal(v_playerIns, player);
    ASSERT_TRUE(Frame());
    View followed = Current();
    EXPECT_EQ(followed.x, 700);
    EXPECT_EQ(followed.y, 631);

    // At the room's corner the view reaches past it.
    CallBuiltin("variable_instance_set", {player, ScriptVar("draw_x"), ScriptVar(16.0)});
    CallBuiltin("variable_instance_set", {player, ScriptVar("draw_y"), ScriptVar(16.0)});
    ASSERT_TRUE(Frame());
    followed = Current();
    EXPECT_EQ(followed.x, -284);
    EXPECT_EQ(followed.y, -153);

    CallBuiltin("instance_destroy", {player});
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    const View kept = Current();
    EXPECT_EQ(kept.x, -284);
    EXPECT_EQ(kept.y, -153);
}

}  // namespace
