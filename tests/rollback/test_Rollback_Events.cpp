// The engine's session events and the session state: what reaches scripts
// (rollback_event_id, rollback_event_param), what the running event sets
// up, the lines on the debug console, and the reset's kept settings.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>
#include <string>

#include "Rollback_Fixture.h"
#include "instance/CInstance.h"
#include "instance/Collision.h"
#include "instance/Instance_Queries.h"
#include "instance/Instance_Rollback.h"
#include "rollback/Rollback_FrameDriver.h"
#include "rollback/Rollback_Input.h"
#include "rollback/Rollback_Listener.h"
#include "rollback/Rollback_SessionState.h"
#include "rollback/Rollback_State.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "run/Run_Frame.h"
#include "script/VXObjectBase.h"

namespace {

class EventsTest : public RollbackTest {
protected:
    void TearDown() override
    {
        Rollback_ResetSessionState();
        RollbackInput_Reset();
        RollbackTest::TearDown();
    }
    static SessionEvent Event(int32_t code, std::initializer_list<int32_t> fields = {})
    {
        SessionEvent e;
        e.code = code;
        int k = 0;
        for (int32_t f : fields) e.SetField(k++, f);
        return e;
    }
    // The event's struct members by name (real values), or -999 when missing.
    static double Param(const char* name)
    {
        const RValue& p = Rollback_SessionState().eventParam;
        if (p.kind != VALUE_OBJECT || !p.obj) return -999;
        const RValue* v = Member(p.obj, name);
        return v ? v->val : -999;
    }
    static std::string Handle(const SessionEvent& e)
    {
        testing::internal::CaptureStdout();
        EXPECT_TRUE(Rollback_HandleEvent(e));
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(EventsTest, RunningSetsUpTheGameWithoutReachingScripts)
{
    RollbackInput_EnsureDefault();
    RollbackSessionState& s = Rollback_SessionState();
    s.sessionType = kSessionSyncTest;
    s.playerCount = 3;
    s.localPlayerId = 0;
    s.eventId = 42;
    const std::string out = Handle(Event(kEventRunning));
    EXPECT_NE(out.find("Game is running! You are player 0.\n"), std::string::npos) << out;
    EXPECT_TRUE(s.gameRunning);
    EXPECT_EQ(s.eventId, 42) << "no rollback event";
    EXPECT_EQ(s.playerInstances, (std::map<int32_t, int32_t>{{0, -1}, {1, -1}, {2, -1}}));
    int32_t size = 0;
    RollbackInput_GetFrameBlock(&size);
    EXPECT_EQ(RollbackInput_GetInputSize(), 2);
    EXPECT_EQ(size, 3 * RollbackInput_GetInputSize());
    EXPECT_EQ(RollbackInput_GetPreviousBlock().bytes.size(), size_t(size));
}

// The running event starts every managed instance of the room, deactivated
// ones too, at image 0; one on its way out and unmanaged ones keep theirs,
// and a late join changes none.
TEST_F(EventsTest, RunningStartsManagedInstancesAtTheFirstImage)
{
    RollbackInput_EnsureDefault();
    RollbackSessionState& s = Rollback_SessionState();
    s.sessionType = kSessionSinglePlayer;
    s.playerCount = 1;
    s.localPlayerId = 0;
    CInstance* asleep = Make(40, 40, mover);
    CInstance* leaving = Make(50, 50, mover);
    CInstance* other = Make(60, 60, plain);
    asleep->instanceFlags |= INSTANCE_DEACTIVATED;
    Room_Current()->UpdateActiveLists();
    leaving->instanceFlags |= INSTANCE_DESTROY_PENDING;
    std::vector<CInstance*> all = Movers();
    all.push_back(asleep);
    all.push_back(other);
    for (const bool late : {true, false}) {
        SCOPED_TRACE(late);
        for (CInstance* i : all) i->imageIndex = 3;
        s.lateJoin = late;
        s.gameRunning = false;
        Handle(Event(kEventRunning));
        for (CInstance* i : all) {
            const bool reset = !late && i->Has(INSTANCE_MANAGED) && i != leaving;
            EXPECT_EQ(i->imageIndex, reset ? 0.0f : 3.0f) << i->id;
        }
    }
    leaving->instanceFlags &= ~uint32_t(INSTANCE_DESTROY_PENDING);
}

TEST_F(EventsTest, EventsReachScriptsWithTheirStruct)
{
    struct Case {
        SessionEvent event;
        const char* line;  // null: nothing logged
        const char* member;
        double value;
    };
    const Case cases[] = {
        {Event(999), nullptr, "player_id", -999},
        {Event(1017, {5}), nullptr, "player_id", -999},
        {Event(kEventConnected, {2}), "Connected to player 2.\n", "player_id", 2},
        {Event(kEventSynchronizing, {1, 2, 4}), nullptr, "count", 2},
        {Event(kEventSynchronizing, {1, 1, 4}), "Synchronizing with player 1, progress: 25%\n", "total", 4},
        {Event(kEventSynchronizing, {1, 1, 0}), nullptr, "total", 0},
        {Event(kEventInterrupted, {1, 300}), "Connection to player 1 interrupted, timeout: 300\n", "timeout", 300},
        {Event(kEventGameFull), "Game is full!\n", "player_id", -999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.code);
        const std::string out = Handle(c.event);
        EXPECT_EQ(Rollback_SessionState().eventId, c.event.code);
        EXPECT_EQ(Param(c.member), c.value);
        if (c.line) EXPECT_EQ(out, c.line);
        else EXPECT_EQ(out, "");
    }
}

TEST_F(EventsTest, DisconnectedPlayerWithoutInstanceLosesItsEntry)
{
    RollbackSessionState& s = Rollback_SessionState();
    s.playerInstances[1] = -1;
    s.playerInfo[1].status = "JOINED";
    const size_t before = Movers().size();
    const std::string out = Handle(Event(kEventDisconnected, {1}));
    EXPECT_EQ(out, "Disconnected from player 1.\n");
    EXPECT_TRUE(s.playerInstances.empty());
    EXPECT_EQ(s.playerInfo[1].status, "DISCONNECTED");
    EXPECT_EQ(Movers().size(), before);
    // A status for a player without a record makes none.
    Rollback_SetPlayerStatus(3, "RESUMED");
    EXPECT_EQ(s.playerInfo.count(3), 0u);
}

// The running event makes the local player's entry -1 even when one was
// there; a disconnected player's instance goes as instance_destroy takes
// it: only marked while the rollback game may roll back past it.
TEST_F(EventsTest, RunningClearsTheLocalEntryAndDisconnectDestroysLikeTheBuiltin)
{
    RollbackInput_EnsureDefault();
    RollbackSessionState& s = Rollback_SessionState();
    s.sessionType = kSessionSinglePlayer;
    s.playerCount = 1;
    s.localPlayerId = 0;
    s.playerInstances[0] = 55;
    Handle(Event(kEventRunning));
    EXPECT_EQ(s.playerInstances, (std::map<int32_t, int32_t>{{0, -1}}));

    for (const int active : {1, 0}) {
        SCOPED_TRACE(active);
        CInstance* victim = Movers()[0];
        const int32_t x = int32_t(victim->x);
        s.playerInstances[1] = victim->id;
        log.clear();
        Rollback_SetActive(active);
        Handle(Event(kEventDisconnected, {1}));
        Rollback_SetActive(0);
        EXPECT_EQ(s.playerInstances.count(1), 0u);
        if (active) {
            EXPECT_TRUE(victim->Has(INSTANCE_DESTROY_PENDING));
            EXPECT_FALSE(victim->Has(INSTANCE_DESTROYED));
            EXPECT_TRUE(log.empty());
            // Taken back, as a rollback to an earlier frame would.
            victim->instanceFlags &= ~uint32_t(INSTANCE_DESTROY_PENDING);
            --Instance_DeferredDestroyCount();
        } else {
            EXPECT_TRUE(victim->Has(INSTANCE_DESTROYED));
            EXPECT_EQ(log, (std::vector<std::string>{"destroy" + std::to_string(x), "cleanup" + std::to_string(x)}));
        }
    }
}

// The game-ended event gives managed instances back at once: variable
// writes unchecked and collisions seen again.
TEST_F(EventsTest, GameEndedLeavesRollbackModeAndIncludesManagedInstances)
{
    RollbackMode_Set(true);
    Run_ExcludeManagedInstances();
    SessionEvent ended = Event(kEventGameEnded);
    std::strcpy(reinterpret_cast<char*>(ended.At(4)), "over");
    EXPECT_EQ(Handle(ended), "The game has ended. Error: over\n");
    EXPECT_FALSE(RollbackMode_Get());
    EXPECT_EQ(Collision_SkipMask() & uint32_t(INSTANCE_MANAGED), 0u);
    EXPECT_TRUE(Rollback_SessionState().resetPending);
    EXPECT_EQ(Rollback_SessionState().eventId, kEventGameEnded);
}

TEST_F(EventsTest, ChatTextIsDataAndGameEndedAsksForTheReset)
{
    SessionEvent chat = Event(kEventChat, {0, -1});
    std::strcpy(reinterpret_cast<char*>(chat.At(12)), "%s%n hi");
    const std::string out = Handle(chat);
    EXPECT_EQ(out, "Received chat message from player 0 to everyone: \"%s%n hi\".\n");
    const RValue* message = Member(Rollback_SessionState().eventParam.obj, "message");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->kind, VALUE_STRING);

    SessionEvent ended = Event(kEventGameEnded);
    std::strcpy(reinterpret_cast<char*>(ended.At(4)), "bye");
    Rollback_SessionState().gameRunning = true;
    EXPECT_EQ(Handle(ended), "The game has ended. Error: bye\n");
    EXPECT_TRUE(Rollback_SessionState().resetPending);
    EXPECT_FALSE(Rollback_SessionState().gameRunning);
}

TEST_F(EventsTest, ResetKeepsTheGamesSettings)
{
    RollbackSessionState& s = Rollback_SessionState();
    s.playerObject = 7;
    s.playerLayer = "Ships";
    s.inputFrameDelay = 3;
    s.extraNetworkLatency = 40;
    s.displayEvents = false;
    s.randomInput = false;
    s.manualStart = true;
    s.gameCreated = s.gameRunning = s.usePrefs = true;
    s.playerCount = 2;
    s.localPlayerId = 0;
    s.sessionType = kSessionSyncTest;
    Rollback_PostStartEvent(true, false);
    EXPECT_EQ(Param("num_players"), 2);
    Rollback_ResetSessionState();
    EXPECT_EQ(s.playerObject, 7);
    EXPECT_EQ(s.playerLayer, "Ships");
    EXPECT_EQ(s.inputFrameDelay, 3);
    EXPECT_EQ(s.extraNetworkLatency, 40);
    EXPECT_FALSE(s.displayEvents);
    EXPECT_FALSE(s.randomInput);
    EXPECT_TRUE(s.manualStart);
    EXPECT_FALSE(s.gameCreated || s.gameRunning || s.usePrefs);
    EXPECT_EQ(s.sessionType, kSessionNone);
    EXPECT_EQ(s.localPlayerId, -1);
    EXPECT_TRUE(s.playersPending);
    EXPECT_EQ(s.eventParam.kind, VALUE_UNDEFINED);

    // The frame driver's reset: rollback_current_frame reads 0 again.
    Rollback_SetCurrentFrame(40);
    s.resetPending = true;
    testing::internal::CaptureStdout();
    Rollback_FrameDriver(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Resetting the game state\n");
    EXPECT_EQ(Rollback_GetCurrentFrame(), 0);
    EXPECT_FALSE(s.resetPending);
}

}  // namespace
