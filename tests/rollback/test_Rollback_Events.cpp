// The engine's session events and the session state: what reaches scripts
// (rollback_event_id, rollback_event_param), what the running event sets
// up, the lines on the debug console, and the reset's kept settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>
#include <string>

#include "Rollback_Fixture.h"
#include "host/Random.h"
#include "host/Timing.h"
#include "instance/CInstance.h"
#include "instance/Collision.h"
#include "instance/Instance_Queries.h"
#include "instance/Instance_Rollback.h"
#include "rollback/Rollback_EngineListener.h"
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

// Fixture for tests that feed a hand-built session event to the engine and then look at three
// results: the shared session state, the struct scripts would get, and the text on stdout. The
// session state and the input buffers are global, so a value set by one test is still there for
// the next unless something resets it.
class EventsTest : public RollbackTest {
protected:
    void TearDown() override
    {
        // The session state and input outlive the test body, so both are reset here, before the
        // base fixture takes down what it built.
        Rollback_ResetSessionState();
        RollbackInput_Reset();
        RollbackTest::TearDown();
    }
    // Fields fill slots 0, 1, 2 and so on in list order. Tests that add a text or byte payload
    // write it past these fields: two fields put it at byte 12, which fits a four-byte code and
    // four bytes per field.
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
        // The parameter of the last event that reached scripts stays in the session state, so a
        // test must read it before handling another event.
        const RValue& p = Rollback_SessionState().eventParam;
        if (p.kind != VALUE_OBJECT || !p.obj) return -999;
        const RValue* v = Member(p.obj, name);
        // Only the number is read and the kind is not looked at, so this suits numeric members.
        // The chat test fetches its string member through Member instead.
        return v ? v->val : -999;
    }
    static std::string Handle(const SessionEvent& e)
    {
        // gtest allows one stdout capture at a time, so callers must not hold one of their own
        // around this call.
        testing::internal::CaptureStdout();
        // An expectation rather than an assertion, so the capture is ended even when the event is
        // refused. Unknown codes such as 999 must be accepted too.
        EXPECT_TRUE(Rollback_HandleEvent(e));
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(EventsTest, RunningSetsUpTheGameWithoutReachingScripts)
{
    // The default input must exist before the running event, as the frame block is sized from it:
    // 3 players at 2 bytes each give 6 bytes.
    RollbackInput_EnsureDefault();
    RollbackSessionState& s = Rollback_SessionState();
    s.sessionType = kSessionSyncTest;
    s.playerCount = 3;
    s.localPlayerId = 0;
    // A marker value: if the running event were posted to scripts, 42 would be overwritten by its
    // code.
    s.eventId = 42;
    const std::string out = Handle(Event(kEventRunning));
    EXPECT_NE(out.find("Game is running! You are player 0.\n"), std::string::npos) << out;
    EXPECT_TRUE(s.gameRunning);
    EXPECT_EQ(s.eventId, 42) << "no rollback event";
    // Each player from 0 to playerCount - 1 gets an entry, and -1 stands for no instance yet.
    EXPECT_EQ(s.playerInstances, (std::map<int32_t, int32_t>{{0, -1}, {1, -1}, {2, -1}}));
    int32_t size = 0;
    RollbackInput_GetFrameBlock(&size);
    EXPECT_EQ(RollbackInput_GetInputSize(), 2);
    EXPECT_EQ(size, 3 * RollbackInput_GetInputSize());
    // The previous frame's block must be as large as the current one.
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
    // The flag alone is set by hand, so the room's lists are brought up to date before the event
    // walks the instances.
    Room_Current()->UpdateActiveLists();
    leaving->instanceFlags |= INSTANCE_DESTROY_PENDING;
    std::vector<CInstance*> all = Movers();
    all.push_back(asleep);
    all.push_back(other);
    for (const bool late : {true, false}) {
        SCOPED_TRACE(late);
        // Every pass starts from image 3, so a 0 afterwards can only come from the event.
        for (CInstance* i : all) i->imageIndex = 3;
        s.lateJoin = late;
        // The earlier pass left the game running, so this is cleared to let the second event start
        // it afresh.
        s.gameRunning = false;
        Handle(Event(kEventRunning));
        for (CInstance* i : all) {
            // With late false, a managed mover goes from 3 to 0, while the plain object and the
            // leaving one stay at 3. With late true all of them stay at 3.
            const bool reset = !late && i->Has(INSTANCE_MANAGED) && i != leaving;
            EXPECT_EQ(i->imageIndex, reset ? 0.0f : 3.0f) << i->id;
        }
    }
    // The mark was set directly and not through a destroy call, so it is simply cleared again; no
    // deferred-destroy count needs adjusting here.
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
    // An expected value of -999 means the struct has no such member. The synchronizing rows cover
    // the progress line: count 1 of 4 prints 25%, count 2 of 4 prints nothing, and a total of 0
    // prints nothing, so no percentage is worked out from a zero total, yet scripts still get the
    // event.
    const Case cases[] = {
        {Event(999), nullptr, "player_id", -999},
        {Event(1017, {5}), nullptr, "player_id", -999},
        {Event(kEventConnected, {2}), "Connected to player 2.\n", "player_id", 2},
        {Event(kEventSynchronizing, {1, 2, 4}), nullptr, "count", 2},
        {Event(kEventSynchronizing, {1, 1, 4}), "Synchronizing with player 1, progress: 25%\n", "total", 4},
        {Event(kEventSynchronizing, {1, 1, 0}), nullptr, "total", 0},
        {Event(kEventInterrupted, {1, 300}), "Connection to player 1 interrupted, timeout: 300\n", "timeout", 300},
        {Event(kEventGameFull), "Game is full!\n", "player_id", -999},
        {Event(kEventSynchronized, {4}), "Synchronized with player 4.\n", "player_id", 4},
        {Event(kEventResumed, {1}), "Connection to player 1 resumed.\n", "player_id", 1},
        {Event(kEventVersionUnsupported), "Client version unsupported\n", "player_id", -999},
        {Event(kEventLatencyTooHigh), "Latency too high, not allowed to join game.\n", "player_id", -999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.code);
        const std::string out = Handle(c.event);
        // The id must be set for every row, including the codes that log nothing and the unknown
        // ones.
        EXPECT_EQ(Rollback_SessionState().eventId, c.event.code);
        EXPECT_EQ(Param(c.member), c.value);
        // A null line must not be compared with a std::string, so silent events are checked
        // against the empty string instead.
        if (c.line) {
            EXPECT_EQ(out, c.line);
        }
        else EXPECT_EQ(out, "");
    }
}

TEST_F(EventsTest, DisconnectedPlayerWithoutInstanceLosesItsEntry)
{
    RollbackSessionState& s = Rollback_SessionState();
    // The entry exists but names no instance, so the disconnect has nothing to destroy and only
    // the entry and the status change.
    s.playerInstances[1] = -1;
    // Indexing the map creates the record; the status update needs one to write to.
    s.playerInfo[1].status = "JOINED";
    const size_t before = Movers().size();
    const std::string out = Handle(Event(kEventDisconnected, {1}));
    EXPECT_EQ(out, "Disconnected from player 1.\n");
    EXPECT_TRUE(s.playerInstances.empty());
    EXPECT_EQ(s.playerInfo[1].status, "DISCONNECTED");
    EXPECT_EQ(Movers().size(), before);
    // A status for a player without a record makes none.
    Rollback_SetPlayerStatus(3, "RESUMED");
    // Looked up with count, because indexing would create the very record that must be absent.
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
    // A leftover instance id, to show that the running event overwrites an existing entry and does
    // not only fill in missing ones.
    s.playerInstances[0] = 55;
    Handle(Event(kEventRunning));
    EXPECT_EQ(s.playerInstances, (std::map<int32_t, int32_t>{{0, -1}}));

    // The active pass comes first because its destroy can be undone; the inactive pass really
    // destroys its victim.
    for (const int active : {1, 0}) {
        SCOPED_TRACE(active);
        CInstance* victim = Movers()[0];
        // Taken before the event, since the log names its entries by the x position.
        const int32_t x = int32_t(victim->x);
        s.playerInstances[1] = victim->id;
        log.clear();
        // Rollback is active only while the event is handled, so the checks and the undo below run
        // in the normal state.
        Rollback_SetActive(active);
        Handle(Event(kEventDisconnected, {1}));
        Rollback_SetActive(0);
        EXPECT_EQ(s.playerInstances.count(1), 0u);
        if (active) {
            EXPECT_TRUE(victim->Has(INSTANCE_DESTROY_PENDING));
            EXPECT_FALSE(victim->Has(INSTANCE_DESTROYED));
            // A marked instance has run neither its destroy nor its cleanup event, as a rollback
            // might still bring it back.
            EXPECT_TRUE(log.empty());
            // Taken back, as a rollback to an earlier frame would.
            victim->instanceFlags &= ~uint32_t(INSTANCE_DESTROY_PENDING);
            // The deferred destroy was counted when the instance was marked, so flag and count
            // must be taken back together.
            --Instance_DeferredDestroyCount();
        } else {
            EXPECT_TRUE(victim->Has(INSTANCE_DESTROYED));
            // Outside a rollback game the destroy is immediate, and the destroy event runs before
            // cleanup.
            EXPECT_EQ(log, (std::vector<std::string>{"destroy" + std::to_string(x), "cleanup" + std::to_string(x)}));
        }
    }
}

// The game-ended event gives managed instances back at once: variable
// writes unchecked and collisions seen again.
TEST_F(EventsTest, GameEndedLeavesRollbackModeAndIncludesManagedInstances)
{
    RollbackMode_Set(true);
    // Puts managed instances in the collision skip mask, the state the event has to undo.
    Run_ExcludeManagedInstances();
    SessionEvent ended = Event(kEventGameEnded);
    // This event has no fields before its text, which starts right after the four-byte code.
    std::strcpy(reinterpret_cast<char*>(ended.At(4)), "over");
    EXPECT_EQ(Handle(ended), "The game has ended. Error: over\n");
    EXPECT_FALSE(RollbackMode_Get());
    EXPECT_EQ(Collision_SkipMask() & uint32_t(INSTANCE_MANAGED), 0u);
    EXPECT_TRUE(Rollback_SessionState().resetPending);
    EXPECT_EQ(Rollback_SessionState().eventId, kEventGameEnded);
}

TEST_F(EventsTest, ChatTextIsDataAndGameEndedAsksForTheReset)
{
    // The receiver -1 means everyone, which changes the wording of the log line; a player number
    // is printed as it is.
    SessionEvent chat = Event(kEventChat, {0, -1});
    // The text holds format specifiers on purpose. It must be printed as an argument, because used
    // as the format itself %s and %n would read and write through arguments that do not exist.
    std::strcpy(reinterpret_cast<char*>(chat.At(12)), "%s%n hi");
    const std::string out = Handle(chat);
    EXPECT_EQ(out, "Received chat message from player 0 to everyone: \"%s%n hi\".\n");
    const RValue* message = Member(Rollback_SessionState().eventParam.obj, "message");
    // An assertion, as the next line dereferences the pointer.
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->kind, VALUE_STRING);

    SessionEvent direct = Event(kEventChat, {2, 3});
    std::strcpy(reinterpret_cast<char*>(direct.At(12)), "hi");
    EXPECT_EQ(Handle(direct), "Received chat message from player 2 to 3: \"hi\".\n");
    EXPECT_EQ(Param("from"), 2);
    EXPECT_EQ(Param("to"), 3);

    // The protocol's text starts a byte later than the game-ended one.
    SessionEvent protocol = Event(kEventUnsupportedProtocol);
    std::strcpy(reinterpret_cast<char*>(protocol.At(5)), "v9");
    // Set to true first, so the false below shows that this event stops the game.
    Rollback_SessionState().gameRunning = true;
    EXPECT_EQ(Handle(protocol), "Unsupported protocol version. Error: v9\n");
    EXPECT_TRUE(Rollback_SessionState().resetPending);
    EXPECT_FALSE(Rollback_SessionState().gameRunning);
    EXPECT_EQ(Rollback_SessionState().eventId, kEventUnsupportedProtocol);
    // Cleared so that the game-ended event must request the reset by itself.
    Rollback_SessionState().resetPending = false;

    SessionEvent ended = Event(kEventGameEnded);
    std::strcpy(reinterpret_cast<char*>(ended.At(4)), "bye");
    Rollback_SessionState().gameRunning = true;
    EXPECT_EQ(Handle(ended), "The game has ended. Error: bye\n");
    EXPECT_TRUE(Rollback_SessionState().resetPending);
    EXPECT_FALSE(Rollback_SessionState().gameRunning);
}

// The server's assignment seeds the game and names this machine's player;
// a start frame makes a late join. Preferences that arrive are kept per
// player and reach scripts as their value.
TEST_F(EventsTest, ServerAssignmentAndPreferencesSet)
{
    RollbackInput_EnsureDefault();
    RollbackSessionState& s = Rollback_SessionState();
    // Gives the generator a known seed before the event, so the match with the session's seed
    // shows that the assignment set it.
    Random_SetSeed(99);
    // The fields are player, player count and start frame. A start frame of -1 means a normal
    // start at frame 0; the second assignment below passes 40 and so joins late at frame 40.
    EXPECT_EQ(Handle(Event(kEventServerAssignment, {2, 3, -1})), "Server says you are player 2 of total 3 players.\n");
    EXPECT_EQ(Random_GetSeed(), uint32_t(s.seed));
    EXPECT_FALSE(s.lateJoin);
    EXPECT_EQ(Rollback_GetCurrentFrame(), 0);
    EXPECT_EQ(s.localPlayerId, 2);
    EXPECT_EQ(s.playerCount, 3);
    EXPECT_TRUE(s.serverAssigned);
    EXPECT_EQ(Param("player_id"), 2);
    EXPECT_EQ(Param("num_players"), 3);
    int32_t size = 0;
    RollbackInput_GetFrameBlock(&size);
    // The assignment resizes the input block for its 3 players, without waiting for the running
    // event.
    EXPECT_EQ(size, 3 * RollbackInput_GetInputSize());
    Handle(Event(kEventServerAssignment, {1, 2, 40}));
    EXPECT_TRUE(s.lateJoin);
    EXPECT_EQ(Rollback_GetCurrentFrame(), 40);

    // Two values for the same player: the second pass must leave one record holding 6, not two.
    for (const double value : {5.0, 6.0}) {
        const std::vector<uint8_t> bytes = WriteValue(Real(value));
        // The second field tells how many payload bytes follow at byte 12, so it must match what
        // is copied there.
        SessionEvent prefs = Event(kEventPreferencesSet, {1, int32_t(bytes.size())});
        std::memcpy(prefs.At(12), bytes.data(), bytes.size());
        EXPECT_EQ(Handle(prefs), "Preferences set for player 1.\n");
        EXPECT_EQ(Param("preferences"), value);
        EXPECT_EQ(Param("player_id"), 1);
        // Checked before indexing, which would otherwise create an empty record.
        ASSERT_EQ(s.playerPrefs.count(1), 1u);
        EXPECT_TRUE(s.playerPrefs[1].set);
        EXPECT_EQ(s.playerPrefs[1].size, bytes.size());
    }
    EXPECT_EQ(s.playerPrefs.size(), 1u) << "the later record replaces the earlier";
}

// A time sync only sets the wait: frames ahead at the game speed.
TEST_F(EventsTest, TimeSyncWaitsWithoutReachingScripts)
{
    // The game speed is global, so it is saved here and put back at the end. The checks between
    // are expectations, which let the restore run even if one fails.
    const double fps = FrameTimer::GetFPS();
    FrameTimer::SetFPS(50);
    Rollback_SessionState().eventId = 7;
    const int64_t before = Timing_Time();
    EXPECT_EQ(Handle(Event(kEventTimeSync, {3})), "");
    const int64_t after = Timing_Time();
    // Three frames at 50 a second are 3 * 1000000 / 50 = 60000 microseconds. The handler reads the
    // clock somewhere between before and after, so the wait must fall between those two bounds.
    EXPECT_GE(Rollback_SessionState().waitUntil, before + 60000);
    EXPECT_LE(Rollback_SessionState().waitUntil, after + 60000);
    EXPECT_EQ(Rollback_SessionState().eventId, 7);
    FrameTimer::SetFPS(fps);
}

// The listener's own operations: a logged state is its summary and a hex
// dump of 32 bytes a line, whatever the file name; compressed states come
// back whole, and bytes that are no stream give nothing.
TEST_F(EventsTest, ListenerLogsAndCompressesStates)
{
    Rollback::DVSessionListener* listener = Rollback_GetSessionListener();
    uint8_t* state = nullptr;
    int32_t length = 0, idBytes = 0;
    int32_t* ids = nullptr;
    ASSERT_TRUE(listener->SaveState(&state, &length, &ids, &idBytes));
    // More than one line of dump is needed, or the break after 32 bytes would not be tested.
    ASSERT_GT(length, 32);
    std::string dump;
    for (int32_t k = 0; k < length; ++k) {
        // Two hex digits, a space and the terminator fill the four bytes exactly.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x ", state[k]);
        dump += hex;
        // The break follows bytes 32, 64 and so on, so k = 31 ends the first line. A state whose
        // length is a multiple of 32 ends in a break, and the one in tail then adds an empty line.
        if ((k + 1) % 32 == 0) dump += "\n";
    }
    std::string outputs[2];
    int k = 0;
    for (const char* name : {"state-original.log", "state-rollback.log"}) {
        testing::internal::CaptureStdout();
        // Logging returns false even though the whole dump is written.
        EXPECT_FALSE(listener->LogState(name, state, length));
        outputs[k++] = testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    const std::string& out = outputs[0];
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // opening line.
    EXPECT_EQ(out.rfind("--------------------------\n", 0), 0u) << out;
    const std::string tail = "\n" + dump + "\n--------------------------\n";
    // Stops here if the output is too short, because the unsigned subtraction below would wrap
    // around and substr would throw.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);

    uint8_t* packed = nullptr;
    uint32_t packedLength = 0;
    ASSERT_TRUE(listener->CompressState(state, uint32_t(length), &packed, &packedLength));
    uint8_t* unpacked = nullptr;
    uint32_t unpackedLength = 0;
    ASSERT_TRUE(listener->DecompressState(packed, packedLength, &unpacked, &unpackedLength));
    ASSERT_EQ(unpackedLength, uint32_t(length));
    EXPECT_EQ(std::memcmp(unpacked, state, size_t(length)), 0);
    const uint8_t junk[4] = {1, 2, 3, 4};
    uint8_t* none = nullptr;
    uint32_t noneLength = 0;
    // Whatever the failed decompression prints is caught and dropped, as only the result matters.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(listener->DecompressState(junk, 4, &none, &noneLength));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(none, nullptr);
    // These buffers were handed out by the listener and belong to the caller, so they go back
    // through its own FreeBuffer. The failed call gave no block, so none is left out.
    for (void* block : {static_cast<void*>(state), static_cast<void*>(ids), static_cast<void*>(packed),
                        static_cast<void*>(unpacked)})
        listener->FreeBuffer(block);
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
    // Gives the session a real event struct, so that finding it undefined after the reset means
    // something.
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
    // What belongs to one session is cleared, unlike the settings above, which the game chose and
    // which must hold for its next session.
    EXPECT_FALSE(s.gameCreated || s.gameRunning || s.usePrefs);
    EXPECT_EQ(s.sessionType, kSessionNone);
    EXPECT_EQ(s.localPlayerId, -1);
    // Player instances are waiting to be made again after a reset.
    EXPECT_TRUE(s.playersPending);
    EXPECT_EQ(s.eventParam.kind, VALUE_UNDEFINED);

    // The frame driver's reset: rollback_current_frame reads 0 again.
    Rollback_SetCurrentFrame(40);
    // The driver acts on this request and clears it, so one request causes one reset.
    s.resetPending = true;
    testing::internal::CaptureStdout();
    Rollback_FrameDriver(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Resetting the game state\n");
    EXPECT_EQ(Rollback_GetCurrentFrame(), 0);
    EXPECT_FALSE(s.resetPending);
}

}  // namespace
