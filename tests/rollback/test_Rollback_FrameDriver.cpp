// The frame driver in place of the game step: a game made with
// rollback_create_game runs through DoAStep. The start event and the player
// objects come with the first running frame, a room change goes through
// only when the session agrees, a time-sync wait holds the frame back, the
// seed is read-only outside the draw and managed instances are locked in
// it, and the reset gives the normal game step back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RoomGame_Fixture.h"
#include "draw/GR_Draw.h"
#include "function/Function_Math.h"
#include "graphics/Graphics_Device.h"
#include "host/Error.h"
#include "host/Timing.h"
#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "instance/Instance_Queries.h"
#include "instance/Instance_Rollback.h"
#include "instance/Object_Table.h"
#include "rollback/Rollback_Builtins.h"
#include "rollback/Rollback_Input.h"
#include "rollback/Rollback_SessionState.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "platform/Platform_Window.h"
#include "rollback/Rollback_Backend.h"
#include "rollback/Rollback_EngineListener.h"
#include "rollback/Rollback_Session.h"
#include "run/Run_Frame.h"
#include "script/Builtin_Table.h"
#include "script/VXObjectBase.h"
#include "sprite/GR_Texture.h"
#include "sprite/Sprite_Table.h"
#include "sprite/TextureLoadManager.h"

namespace {

// What the controller's events saw, frame by frame.
struct DriverSeen {
    int steps = 0;
    int draws = 0;
    std::vector<std::string> starts;  // "first late players id" per start event
    std::vector<std::string> errors;
    int32_t roomAtFrame = -1;        // Step: ask for room_b when the rollback frame is this
    bool roomInStart = false;        // the first start event asks for room_b
    bool seedInEvents = false;       // Step and Draw seed the generator
    bool makeInDraw = false;         // Draw makes a managed instance
};
DriverSeen g_driver;

void CallBuiltin(const char* name, std::vector<RValue> args, RValue* result = nullptr)
{
    int id = -1;
    ASSERT_TRUE(Function_Find(name, &id)) << name;
    const char* registered = nullptr;
    BuiltinFunction f = nullptr;
    int count = 0;
    Function_Get(id, &registered, &f, &count);
    RValue r = RValue_Undefined();
    f(r, nullptr, nullptr, int(args.size()), args.data());
    for (RValue& a : args) RValue_Release(&a);
    if (result) *result = r;
    else RValue_Release(&r);
}

RValue Number(double d)
{
    RValue v = RValue_Undefined();
    v.InitReal(d);
    return v;
}

RValue Flag(bool b)
{
    RValue v = RValue_Undefined();
    v.InitBool(b);
    return v;
}

double MemberOf(VXObjectBase* object, const char* name)
{
    const RValue* v = object ? object->FindMemberByName(name) : nullptr;
    return v ? v->AsReal() : -100;
}

// A single-player session that never agrees to a room change.
class RefusingBackend final : public LocalBackend {
public:
    using LocalBackend::LocalBackend;
    int32_t RegisterPlayer(const RollbackPlayer&, int32_t* handle) override
    {
        *handle = 0;
        return kRollbackOK;
    }
    int32_t MergeLocalInput(int32_t, const uint8_t*, int32_t) override { return kRollbackOK; }
    int32_t ReadFrameInputs(uint8_t* out, int32_t size, int32_t* disconnectFlags) override
    {
        std::fill(out, out + size, uint8_t(0));
        *disconnectFlags = 0;
        return kRollbackOK;
    }
    int32_t SyncOnFrame(int32_t) override { return kRollbackUnsupported; }
};

class FrameDriverTest : public RoomGameTest {
protected:
    void SetUp() override
    {
        RoomGameTest::SetUp();
        // A device, so that the draw phase runs the Draw events.
        PlatformWindowDesc desc;
        desc.width = 64;
        desc.height = 64;
        ASSERT_TRUE(Platform_WindowCreate(desc)) << Platform_LastError();
        ASSERT_TRUE(Graphics_Init(64, 64, 0));
        g_driver = DriverSeen{};
        // A game of its own: nothing kept from an earlier one.
        Rollback_ResetSessionState();
        Rollback_SessionState() = RollbackSessionState{};
        GameDataBuilder game;
        GameDataObject& ctl = game.objects.emplace_back();
        ctl.name = "obj_ctl";
        ctl.events = {{EVENT_STEP, 0, EventName("obj_ctl", EVENT_STEP, 0)},
                      {EVENT_DRAW, 0, EventName("obj_ctl", EVENT_DRAW, 0)},
                      {EVENT_OTHER, 77, EventName("obj_ctl", EVENT_OTHER, 77)}};
        GameDataObject& ship = game.objects.emplace_back();
        ship.name = "obj_ship";
        ship.managed = true;
        for (const char* name : {"room_a", "room_b"}) {
            GameDataRoom& room = game.rooms.emplace_back();
            room.name = name;
            room.instances.emplace_back().object = "obj_ctl";
        }
        auto seed = [] {
            if (!g_driver.seedInEvents) return;
            CallBuiltin("random_set_seed", {Number(7)});
        };
        ASSERT_TRUE(Start(game, {{EventName("obj_ctl", EVENT_STEP, 0),
                                  [seed](VXObjectBase*) {
                                      ++g_driver.steps;
                                      seed();
                                      if (Rollback_GetCurrentFrame() == g_driver.roomAtFrame &&
                                          Run_CurrentRoomIndex() == Room_FindByName("room_a"))
                                          Run_PendingRoom() = Room_FindByName("room_b");
                                  }},
                                 {EventName("obj_ctl", EVENT_DRAW, 0),
                                  [seed](VXObjectBase*) {
                                      ++g_driver.draws;
                                      seed();
                                      if (g_driver.makeInDraw)
                                          Room_Current()->AddInstance(0, 0, Object_FindByName("obj_ship"));
                                  }},
                                 {EventName("obj_ctl", EVENT_OTHER, 77), [](VXObjectBase*) {
                                      VXObjectBase* e = Rollback_SessionState().eventParam.obj;
                                      g_driver.starts.push_back(
                                          std::to_string(int(MemberOf(e, "first_start"))) + " " +
                                          std::to_string(int(MemberOf(e, "late_join"))) + " " +
                                          std::to_string(int(MemberOf(e, "num_players"))) + " " +
                                          std::to_string(int(MemberOf(e, "player_id"))));
                                      if (g_driver.roomInStart && MemberOf(e, "first_start") == 1)
                                          Run_PendingRoom() = Room_FindByName("room_b");
                                  }}}));
        int id = -1;
        if (!Function_Find("rollback_create_game", &id)) Function_Multiplayer_Init();
        if (!Function_Find("random_set_seed", &id)) Function_MathBuiltins_Init();
        Run_PrepareTiming();
        TextureLoadManager_Create();
        Error_State() = ErrorState{};
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { g_driver.errors.emplace_back(message); });
    }
    void TearDown() override
    {
        Error_SetScriptHooks(nullptr, nullptr);
        Error_State() = ErrorState{};
        Rollback_ResetSessionState();
        Rollback_SessionState() = RollbackSessionState{};
        Run_SetFrameCallback(nullptr);
        Rollback_SetActive(0);
        RollbackInput_Reset();
        Run_IncludeManagedInstances();
        Math_SetSeedLock(false);
        Rollback_SetCurrentFrame(0);
        Rollback_SetConfirmedFrame(0);
        {
            // The lock's reason as at start.
            ManagedInstanceLockScope reason("No error");
        }
        Sprite_Shutdown();  // the players' avatar sprites
        RoomGame_ResetDrawing();
        Graphics_Shutdown();
        GR_Texture_FreeAll();
        Platform_VideoQuit();
        RoomGameTest::TearDown();
    }
    // One game step and the room change it left, as the frame loop does;
    // what the step wrote on the debug console.
    static std::string Step()
    {
        testing::internal::CaptureStdout();
        DoAStep();
        EXPECT_FALSE(Run_HandleRoomChange());
        return testing::internal::GetCapturedStdout();
    }
    static std::vector<CInstance*> Ships()
    {
        std::vector<CInstance*> out;
        for (CInstance* i = Room_Current()->activeHead; i; i = i->next)
            if (i->objectIndex == Object_FindByName("obj_ship")) out.push_back(i);
        return out;
    }
    static void CreateGame(std::vector<RValue> args)
    {
        CallBuiltin("rollback_define_player", {Number(Object_FindByName("obj_ship"))});
        testing::internal::CaptureStdout();
        CallBuiltin("rollback_create_game", std::move(args));
        testing::internal::GetCapturedStdout();
    }
};

// A sync test of two players: the first running frame posts the start event
// and makes both ships, and every frame after counts; a room change the
// session agrees to is made at the end of the frame, with the ships made
// again and the start event posted again.
TEST_F(FrameDriverTest, RunningGameStartsItsPlayersAndChangesRoomWhenTheSessionAgrees)
{
    CreateGame({Number(2)});
    g_driver.roomAtFrame = 3;
    std::string out = Step();
    EXPECT_EQ(g_driver.starts, (std::vector<std::string>{"1 0 2 0"}));
    EXPECT_NE(out.find("Creating 2 player objects in room.\n"), std::string::npos) << out;
    ASSERT_EQ(Ships().size(), 2u);
    EXPECT_EQ(MemberOf(Ships()[1], "player_id"), 1);
    EXPECT_EQ(Rollback_GetCurrentFrame(), 1);
    for (int f = 0; f < 2; ++f) Step();
    EXPECT_EQ(Rollback_GetCurrentFrame(), 3);
    out = Step();
    EXPECT_NE(out.find("Success sync_on_frame: 3, change room to 1.\n"), std::string::npos) << out;
    EXPECT_EQ(Run_CurrentRoomIndex(), Room_FindByName("room_b"));
    EXPECT_EQ(Rollback_GetCurrentFrame(), 4);
    EXPECT_EQ(Ships().size(), 2u) << "made again in the new room";
    EXPECT_EQ(g_driver.starts, (std::vector<std::string>{"1 0 2 0", "0 0 2 0"}));
    EXPECT_TRUE(g_driver.errors.empty()) << g_driver.errors.front();
}

// A session that does not agree to a room change: the frame's
// update has run, the change is dropped and the frame is not counted.
TEST_F(FrameDriverTest, RoomChangeTheSessionRefusesIsDroppedAndTheFrameRunsAgain)
{
    CreateGame({Number(1), Flag(false)});
    RollbackSession* session = Rollback_SessionState().session;
    ASSERT_NE(session, nullptr);
    delete session->backend;
    session->backend = new RefusingBackend(Rollback_GetSessionListener(), false, false);
    g_driver.roomAtFrame = 2;
    for (int f = 0; f < 2; ++f) Step();
    ASSERT_EQ(Rollback_GetCurrentFrame(), 2);
    const int steps = g_driver.steps;
    const std::string out = Step();
    EXPECT_NE(out.find("Failed sync_on_frame: 2, skip changing rooms to 1 and rerun the frame.\n"), std::string::npos)
        << out;
    EXPECT_EQ(g_driver.steps, steps + 1) << "the update ran";
    EXPECT_EQ(Run_PendingRoom(), kRoomNothingPending);
    EXPECT_EQ(Run_CurrentRoomIndex(), Room_FindByName("room_a"));
    EXPECT_EQ(Rollback_GetCurrentFrame(), 2);
    g_driver.roomAtFrame = -1;
    Step();
    EXPECT_EQ(Rollback_GetCurrentFrame(), 3);
}

// A room change asked for by the first start event: no player object and no
// frame in that call; the next call makes the players in the new room.
TEST_F(FrameDriverTest, RoomChangeInTheFirstStartEventPutsThePlayersInTheNewRoom)
{
    CreateGame({Number(1)});
    g_driver.roomInStart = true;
    const int steps = g_driver.steps;
    std::string out = Step();
    EXPECT_EQ(out.find("Creating"), std::string::npos) << out;
    EXPECT_EQ(g_driver.steps, steps);
    EXPECT_EQ(Rollback_GetCurrentFrame(), 0);
    ASSERT_EQ(Run_CurrentRoomIndex(), Room_FindByName("room_b"));
    out = Step();
    EXPECT_NE(out.find("Creating 1 player objects in room.\n"), std::string::npos) << out;
    EXPECT_EQ(Ships().size(), 1u);
    EXPECT_EQ(Rollback_GetCurrentFrame(), 1);
    EXPECT_EQ(g_driver.starts.size(), 1u);
}

// A time-sync wait: the call runs only the begin step, the session tick and
// the collection. The seed is read-only in the Step event and free in the
// Draw event; a managed instance made in the Draw event is reported with
// the draw's reason. The reset gives the normal step back and keeps the
// player object.
TEST_F(FrameDriverTest, WaitSeedLockDrawLockAndTheReset)
{
    CreateGame({Number(1)});
    Step();
    ASSERT_EQ(Rollback_GetCurrentFrame(), 1);
    RollbackSessionState& s = Rollback_SessionState();
    s.waitUntil = Timing_Time() + 3600 * int64_t(1000000);
    const int steps = g_driver.steps, draws = g_driver.draws;
    Step();
    EXPECT_EQ(g_driver.steps, steps);
    EXPECT_EQ(g_driver.draws, draws);
    EXPECT_EQ(Rollback_GetCurrentFrame(), 1);
    s.waitUntil = 1;
    Step();
    EXPECT_EQ(s.waitUntil, 0);
    EXPECT_EQ(Rollback_GetCurrentFrame(), 2);
    EXPECT_GT(g_driver.draws, draws);

    g_driver.seedInEvents = true;
    g_driver.errors.clear();
    const int stepsBefore = g_driver.steps, drawsBefore = g_driver.draws;
    Step();
    g_driver.seedInEvents = false;
    EXPECT_GT(g_driver.steps, stepsBefore);
    EXPECT_GT(g_driver.draws, drawsBefore);
    // Every Step event of the frame (the sync test runs it twice) reports;
    // the Draw event does not.
    EXPECT_EQ(int(g_driver.errors.size()), g_driver.steps - stepsBefore);
    for (const std::string& e : g_driver.errors)
        EXPECT_NE(e.find("The random number seed is set to be read-only"), std::string::npos) << e;

    g_driver.errors.clear();
    g_driver.makeInDraw = true;
    Step();
    g_driver.makeInDraw = false;
    ASSERT_FALSE(g_driver.errors.empty());
    EXPECT_NE(g_driver.errors[0].find("Unable to create managed object during draw or destroy event and before the "
                                      "rollback start event. Managed object can't be changed during the draw event"),
              std::string::npos)
        << g_driver.errors[0];

    CallBuiltin("rollback_leave_game", {});
    EXPECT_EQ(Step(), "Resetting the game state\n");
    EXPECT_EQ(s.session, nullptr);
    EXPECT_EQ(s.playerObject, Object_FindByName("obj_ship"));
    EXPECT_EQ(Rollback_GetCurrentFrame(), 0);
    const int normal = g_driver.steps;
    Step();
    EXPECT_EQ(g_driver.steps, normal + 1) << "the normal game step";
}

}  // namespace
