// The rollback builtins a game calls around the session: creating a game
// (the session type each call chooses, the player records), the player
// information and preferences, joining, chat, the frame delay and latency
// settings, leaving and the reset, and the launch parameter behind
// rollback_api_server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Rollback_Fixture.h"
#include "file/LoadSave.h"
#include "function/Function_Math.h"
#include "instance/CInstance.h"
#include "instance/Instance_Queries.h"
#include "rollback/Rollback_Builtins.h"
#include "rollback/Rollback_FrameDriver.h"
#include "rollback/Rollback_Input.h"
#include "rollback/Rollback_Session.h"
#include "rollback/Rollback_SessionState.h"
#include "rollback/Rollback_State.h"
#include "run/Run_Frame.h"
#include "script/Builtin_Table.h"
#include "script/RefString.h"
#include "script/VXObjectBase.h"
#include "sprite/Sprite_Table.h"

namespace {

// The rollback state lives in globals, so most of this fixture is about leaving none of it to the
// next test. The static helpers call builtins with their console output captured and read members
// of the structs that come back.
class BuiltinsTest : public RollbackTest {
protected:
    void SetUp() override
    {
        RollbackTest::SetUp();
        int id = -1;
        // One known name stands for the whole group: when it is found, the builtins are registered
        // already and are not registered a second time.
        if (!Function_Find("rollback_create_game", &id)) Function_Multiplayer_Init();
    }
    // The session goes first, while the game it belongs to still exists, and the base class takes
    // the game down last.
    void TearDown() override
    {
        Rollback_ResetSessionState();
        // The settings the reset keeps go too: the next test configures anew.
        Rollback_SessionState() = RollbackSessionState{};
        // The frame callback, the active flag, the input, the seed lock and the frame counters
        // have setters of their own, so each is put back separately from the session state.
        Run_SetFrameCallback(nullptr);
        Rollback_SetActive(0);
        RollbackInput_Reset();
        Run_IncludeManagedInstances();
        Math_SetSeedLock(false);
        Rollback_SetCurrentFrame(0);
        Rollback_SetConfirmedFrame(0);
        // The players' avatar sprites.
        Sprite_Shutdown();
        RollbackTest::TearDown();
    }
    // The builtin's debug console lines.
    static std::string Console(const char* name, std::vector<RValue> args, RValue* result = nullptr)
    {
        // googletest allows one capture of stdout at a time, so Console and Poll must not be
        // nested in each other or in another capture.
        testing::internal::CaptureStdout();
        Call(name, std::move(args), result);
        return testing::internal::GetCapturedStdout();
    }
    static RValue Bool(bool b)
    {
        RValue v = RValue_Undefined();
        v.InitBool(b);
        return v;
    }
    static std::string Text(VXObjectBase* object, const char* name)
    {
        const RValue* v = Member(object, name);
        return v && v->Kind() == VALUE_STRING ? v->str->text : "<none>";
    }
    static double Number(VXObjectBase* object, const char* name)
    {
        const RValue* v = Member(object, name);
        // -999 stands for a missing member; no test here expects it as a real value.
        return v ? v->AsReal() : -999;
    }
    // The session's first poll: the game runs unless held back.
    static void Poll()
    {
        // Whatever the poll prints is captured and dropped, to keep it out of the test output.
        testing::internal::CaptureStdout();
        Rollback_Poll(Rollback_SessionState().session);
        testing::internal::GetCapturedStdout();
    }
    bool ErrorHas(size_t k, const char* text) const
    {
        // An index past the list answers false, so an error that was never raised fails the check
        // instead of reading beyond the end.
        return k < errors.size() && errors[k].find(text) != std::string::npos;
    }
};

TEST_F(BuiltinsTest, CreateGameChoosesTheSessionByItsArguments)
{
    // The second argument decides between the kinds: left out or true gives a sync test, false
    // gives single player for one player and a networked game for two. Counts outside 1 to 4 are
    // refused and leave the type at kSessionNone.
    const struct {
        std::vector<double> count;  // empty: no argument
        int syncTest;               // -1: no second argument
        int32_t type;
        bool session;
        const char* console;
        const char* error;
    } cases[] = {
        {{1}, -1, kSessionSyncTest, true, "Starting in local synctest mode, all events will fire twice.\n", nullptr},
        {{1}, 0, kSessionSinglePlayer, true, "Starting in single player mode.\n", nullptr},
        {{3}, -1, kSessionSyncTest, true, "Starting in local synctest mode", nullptr},
        {{2}, 1, kSessionSyncTest, true, "Starting in local synctest mode", nullptr},
        {{2}, 0, kSessionNetworked, false, "", "Multiplayer rollback is only supported in the lumiorz target."},
        {{5}, -1, kSessionNone, false, "",
         "rollback_create_game, number of players set to 5 but must be in the range 1 to 4."},
        {{0}, 0, kSessionNone, false, "", "number of players set to 0 but must be in the range 1 to 4."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count[0]);
        errors.clear();
        std::vector<RValue> args;
        for (double d : c.count) args.push_back(Real(d));
        // A syncTest of -1 adds no second argument at all, which is a different call from passing
        // false.
        if (c.syncTest >= 0) args.push_back(Bool(c.syncTest == 1));
        const std::string console = Console("rollback_create_game", std::move(args));
        const RollbackSessionState& s = Rollback_SessionState();
        EXPECT_EQ(s.sessionType, c.type);
        EXPECT_EQ(s.session != nullptr, c.session);
        EXPECT_NE(console.find(c.console), std::string::npos) << console;
        if (c.error) {
            // The refusal must be the first error reported. The streamed text guards against an
            // empty list, because this check can also fail when nothing was raised.
            EXPECT_TRUE(ErrorHas(0, c.error)) << (errors.empty() ? "" : errors[0]);
        } else {
            // The message is evaluated only when the check fails, and then errors has a first
            // entry to read.
            EXPECT_TRUE(errors.empty()) << errors[0];
        }
        // Whatever followed, the game counts as created: configuring is over.
        EXPECT_TRUE(s.gameCreated);
        // Cleared so that index 0 below is the error of rollback_define_input and not the refusal
        // of the row itself.
        errors.clear();
        VXObjectBase* definition = NewStruct();
        Set(definition, "jump", Real(32));
        Call("rollback_define_input", {Obj(definition)});
        EXPECT_TRUE(ErrorHas(0, "rollback_define_input must be called before rollback_create_game"));
        // Player records come with a session. The networked row has none either, although its type
        // was set.
        if (!c.session) {
            EXPECT_EQ(s.playerInfo.size(), 0u) << "nothing is made for a refused game";
        }
        // Without this the next row would find a game already created. The frame callback and the
        // input are put back by their own calls, as in TearDown.
        Rollback_ResetSessionState();
        Run_SetFrameCallback(nullptr);
        RollbackInput_Reset();
    }
    // Without its player count: the getter's report, and nothing else.
    errors.clear();
    // A missing count differs from a count out of range: both are reported, but this one leaves
    // gameCreated false, so the game can still be configured.
    Call("rollback_create_game", {});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("argument 1 incorrect type (undefined)"), std::string::npos) << errors[0];
    EXPECT_FALSE(Rollback_SessionState().gameCreated);
}

TEST_F(BuiltinsTest, ManualStartWaitsForStartGameAndThePlayerObjectStays)
{
    // Both settings have to come before rollback_create_game; after it the game counts as created
    // and they are closed, apart from the layer change tried below.
    Call("rollback_use_manual_start", {});
    Call("rollback_define_player", {Real(mover), Str("Front")});
    Console("rollback_create_game", {Real(1)});
    const RollbackSessionState& s = Rollback_SessionState();
    // Without manual start this first poll would already set the game running, as it does in
    // PlayerRecordsAndTheirInformation.
    Poll();
    EXPECT_FALSE(s.gameRunning);
    Call("rollback_start_game", {});
    EXPECT_FALSE(s.gameRunning) << "the session starts at its next poll";
    Poll();
    EXPECT_TRUE(s.gameRunning);
    // After creation: the same object may change the layer, another is
    // refused.
    Call("rollback_define_player", {Real(mover), Str("Back")});
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(s.playerLayer, "Back");
    // A different object is refused, and the refusal leaves the object chosen before creation in
    // place.
    Call("rollback_define_player", {Real(plain)});
    EXPECT_TRUE(ErrorHas(0, "rollback_define_player must be called before rollback_create_game and rollback_join_game."));
    EXPECT_EQ(s.playerObject, mover);
}

TEST_F(BuiltinsTest, PlayerRecordsAndTheirInformation)
{
    RValue info = RValue_Undefined();
    // Before the game has started the result still has the object kind but a null pointer, so a
    // reader must test obj and not only the kind.
    Call("rollback_get_info", {Real(0)}, &info);
    EXPECT_TRUE(ErrorHas(0, "Do not read player info before the game has started. Call to rollback_get_info()."));
    EXPECT_EQ(info.Kind(), VALUE_OBJECT);  // a null struct reference
    EXPECT_EQ(info.obj, nullptr);

    // Three players without a second argument make a sync test, so all three records exist locally
    // and no network is needed.
    Console("rollback_create_game", {Real(3)});
    const RollbackSessionState& s = Rollback_SessionState();
    ASSERT_EQ(s.playerInfo.size(), 3u);
    // Holds the avatars seen so far. Each new one is compared with all of them, so two players
    // sharing a sprite would be caught.
    std::vector<int32_t> sprites;
    for (int32_t p = 0; p < 3; ++p) {
        const PlayerInfo& record = s.playerInfo.at(p);
        EXPECT_EQ(record.name, "player " + std::to_string(p));
        // Only player 0 is not a guest; rollback_get_info later reports this as "User" against
        // "Guest".
        EXPECT_EQ(record.guest, p != 0);
        EXPECT_EQ(record.status, "JOINED");
        // Each record's own avatar: a 64 x 64 circle.
        ASSERT_TRUE(Sprite_Exists(record.avatarSprite)) << p;
        EXPECT_EQ(Sprite_Data(record.avatarSprite)->width, 64);
        for (int32_t other : sprites) EXPECT_NE(other, record.avatarSprite);
        sprites.push_back(record.avatarSprite);
    }
    // The information is refused until the game runs, and it is the poll that sets it running.
    Poll();
    ASSERT_TRUE(s.gameRunning);
    errors.clear();
    const struct {
        int32_t player;
        const char* name;
        const char* type;
    } cases[] = {{0, "player 0", "User"}, {1, "player 1", "Guest"}, {2, "player 2", "Guest"}};
    for (const auto& c : cases) {
        Call("rollback_get_info", {Real(c.player)}, &info);
        ASSERT_EQ(info.Kind(), VALUE_OBJECT);
        EXPECT_EQ(Text(info.obj, "player_name"), c.name);
        EXPECT_EQ(Text(info.obj, "player_type"), c.type);
        EXPECT_EQ(Text(info.obj, "player_avatar_url"), "");
        EXPECT_EQ(Text(info.obj, "player_user_id"), "");
        EXPECT_EQ(Number(info.obj, "player_avatar_sprite"), s.playerInfo.at(c.player).avatarSprite);
        // Call overwrites info without releasing it, so each struct is released before the next
        // round asks for another.
        RValue_Release(&info);
    }
    EXPECT_TRUE(errors.empty());
    // Outside the game: reported, an empty struct.
    Call("rollback_get_info", {Real(3)}, &info);
    EXPECT_TRUE(ErrorHas(0, "Info player_id 3 is out of range."));
    ASSERT_EQ(info.Kind(), VALUE_OBJECT);
    EXPECT_EQ(Member(info.obj, "player_name"), nullptr);
    RValue_Release(&info);
    // Without an argument the player is self's player_id.
    CInstance* self = Make(1, 1, plain);
    // Player 2 is used because a fallback to player 0 would go unnoticed with a smaller number.
    self->AddReal("player_id", 2, 0);
    Call("rollback_get_info", {}, &info, self);
    ASSERT_EQ(info.Kind(), VALUE_OBJECT);
    EXPECT_EQ(Text(info.obj, "player_name"), "player 2");
    RValue_Release(&info);
}

TEST_F(BuiltinsTest, PreferencesOfASinglePlayerGame)
{
    // The defaults go to the session as the game is made: the preferences
    // event runs inside rollback_create_game, and the game waits for
    // rollback_start_game.
    VXObjectBase* prefs = NewStruct();
    Set(prefs, "colour", Str("red"));
    Set(prefs, "level", Real(3));
    // The struct given here becomes the default that rollback_create_game hands to each player of
    // its session.
    Call("rollback_use_player_prefs", {Obj(prefs)});
    const std::string console = Console("rollback_create_game", {Real(1), Bool(false)});
    // The line is printed while the game is being created, which shows that the preferences were
    // sent then and not at a later poll.
    EXPECT_NE(console.find("Preferences set for player 0.\n"), std::string::npos) << console;
    const RollbackSessionState& s = Rollback_SessionState();
    // The state keeps the number and parameter of the last event after it was raised, so the test
    // can examine them once the builtin has returned.
    EXPECT_EQ(s.eventId, 1014);
    ASSERT_EQ(s.eventParam.kind, VALUE_OBJECT);
    EXPECT_EQ(Number(s.eventParam.obj, "player_id"), 0);
    const RValue* sent = Member(s.eventParam.obj, "preferences");
    ASSERT_NE(sent, nullptr);
    ASSERT_EQ(sent->Kind(), VALUE_OBJECT);
    EXPECT_EQ(Text(sent->obj, "colour"), "red");
    RValue back = RValue_Undefined();
    Call("rollback_get_player_prefs", {}, &back);
    ASSERT_EQ(back.Kind(), VALUE_OBJECT);
    EXPECT_EQ(Text(back.obj, "colour"), "red");
    EXPECT_EQ(Number(back.obj, "level"), 3);
    RValue_Release(&back);
    Poll();
    // No manual start was asked for in this test; using preferences is enough to make the game
    // wait for rollback_start_game.
    EXPECT_FALSE(s.gameRunning);
    Call("rollback_start_game", {});
    Poll();
    EXPECT_TRUE(s.gameRunning);
    // Once running: set refuses and changes nothing; a player without
    // preferences reads undefined.
    errors.clear();
    Call("rollback_set_player_prefs", {Real(9)});
    EXPECT_TRUE(ErrorHas(0, "rollback_set_player_prefs has to be called before rollback_start_game."));
    // The preferences must still read as a struct; had the refused call stored its 9, the kind
    // would be a number.
    Call("rollback_get_player_prefs", {}, &back);
    ASSERT_EQ(back.Kind(), VALUE_OBJECT);
    RValue_Release(&back);
    // Player 1 does not exist in a game for one. The read gives undefined without a report, so the
    // only error counted below is the refused set.
    Call("rollback_get_player_prefs", {Real(1)}, &back);
    EXPECT_EQ(back.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(BuiltinsTest, PreferencesSetLaterHoldTheStartUntilThen)
{
    // Before any game: reported without rollback_use_player_prefs; stored
    // as the defaults either way.
    Call("rollback_set_player_prefs", {Str("early")});
    EXPECT_TRUE(ErrorHas(0, "rollback_use_player_prefs must be called before rollback_set_player_prefs."));
    const RollbackSessionState& s = Rollback_SessionState();
    EXPECT_TRUE(s.defaultPrefs.set);
    errors.clear();
    RValue back = RValue_Undefined();
    // Defaults and a player's preferences are separate: "early" is stored as the default, but
    // player 0 has nothing until a session passes it on.
    Call("rollback_get_player_prefs", {}, &back);
    EXPECT_TRUE(ErrorHas(0, "rollback_use_player_prefs must be called before rollback_get_player_prefs."));
    EXPECT_EQ(back.Kind(), VALUE_UNDEFINED) << "no session has handed them on";
    // The next part needs a game without any preferences, so "early" must not carry over into it.
    Rollback_ResetSessionState();

    errors.clear();
    Call("rollback_use_player_prefs", {});
    Console("rollback_create_game", {Real(1), Bool(false)});
    Call("rollback_start_game", {});
    // The start has been asked for, but the poll finds no preferences for player 0 and keeps the
    // game waiting.
    Poll();
    EXPECT_FALSE(s.gameRunning) << "no preferences yet";
    // An encoding over 800 bytes is refused and nothing is sent.
    const std::string big(900, 'x');
    // The text alone is 900 characters, which is over the limit before anything the encoding may
    // add.
    Call("rollback_set_player_prefs", {Str(big.c_str())});
    EXPECT_TRUE(ErrorHas(0, "rollback_set_player_prefs failed to set the preferences."));
    // The refused value leaves no entry behind, so player 0 still counts as having no preferences.
    EXPECT_EQ(s.playerPrefs.count(0), 0u);
    const std::string console = Console("rollback_set_player_prefs", {Str("blue")});
    EXPECT_NE(console.find("Preferences set for player 0.\n"), std::string::npos) << console;
    Call("rollback_get_player_prefs", {}, &back);
    ASSERT_EQ(back.Kind(), VALUE_STRING);
    EXPECT_STREQ(back.str->text, "blue");
    RValue_Release(&back);
    // The start is asked for again now that the preferences are in, and the next poll sets the
    // game running.
    Call("rollback_start_game", {});
    Poll();
    EXPECT_TRUE(s.gameRunning);
    // The one error is the refused 900 characters; neither of the two start calls reported
    // anything.
    EXPECT_EQ(errors.size(), 1u);

    // Defaults over 800 bytes: refused, the earlier defaults kept.
    Rollback_ResetSessionState();
    errors.clear();
    Call("rollback_use_player_prefs", {Real(1)});
    // This has to be a copy: s refers to the live state and would show any change on both sides of
    // the comparison.
    const PlayerPrefs before = s.defaultPrefs;
    Call("rollback_use_player_prefs", {Str(big.c_str())});
    EXPECT_TRUE(ErrorHas(0, "rollback_use_player_prefs failed to set the preferences."));
    EXPECT_EQ(s.defaultPrefs.size, before.size);
    // The refused call does not switch preferences off again; they stay in use from the accepted
    // call before it.
    EXPECT_TRUE(s.usePrefs);
}

TEST_F(BuiltinsTest, DefaultsStoredWithoutPreferencesInUseAreRefusedAtCreation)
{
    // rollback_set_player_prefs before any game stores the defaults even
    // without rollback_use_player_prefs; the game made then hands them to
    // its session, which refuses them once per player.
    struct Case {
        std::vector<RValue> args;
        size_t refusals;
    };
    // One player gives one refusal. Two players without a second argument make a sync test, which
    // holds both of them, and so give two.
    for (const Case& c : {Case{{Real(1), Bool(false)}, 1u}, Case{{Real(2)}, 2u}}) {
        Call("rollback_set_player_prefs", {Str("early")});
        ASSERT_TRUE(Rollback_SessionState().defaultPrefs.set);
        // Storing defaults without rollback_use_player_prefs reports an error of its own. It is
        // cleared so that the count below holds only the refusals at creation.
        errors.clear();
        Console("rollback_create_game", c.args);
        EXPECT_EQ(errors.size(), c.refusals);
        for (size_t k = 0; k < c.refusals; ++k)
            EXPECT_TRUE(ErrorHas(k, "rollback_create_game failed to set the default player preferences."));
        // Defaults that the session refused must not turn up as any player's preferences.
        EXPECT_EQ(Rollback_SessionState().playerPrefs.size(), 0u);
        Rollback_ResetSessionState();
        errors.clear();
    }
}

TEST_F(BuiltinsTest, JoinChatAndTheSessionSettings)
{
    // Join: answers false, warns, and counts as created.
    RValue joined = Bool(true);
    // joined starts as true, so reading false below proves that the builtin wrote its answer.
    const std::string console = Console("rollback_join_game", {}, &joined);
    EXPECT_EQ(joined.Kind(), VALUE_BOOL);
    EXPECT_EQ(joined.val, 0);
    EXPECT_EQ(console, "Warning: You can only join multiplayer games in the lumiorz target.\n");
    EXPECT_TRUE(Rollback_SessionState().gameCreated);
    // There is a created game without a session here: the settings refused below are closed by
    // gameCreated and not by a session being present.
    EXPECT_EQ(Rollback_SessionState().session, nullptr);
    Call("rollback_use_late_join", {});
    Call("rollback_use_manual_start", {});
    Call("rollback_use_player_prefs", {});
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_TRUE(ErrorHas(0, "rollback_use_late_join must be called before rollback_create_game and rollback_join_game."));
    EXPECT_TRUE(ErrorHas(1, "rollback_use_manual_start must be called before"));
    EXPECT_TRUE(ErrorHas(2, "rollback_use_player_prefs must be called before"));
    Rollback_ResetSessionState();

    // Chat: refused by a networked game not yet connected; in a sync test
    // nothing is reported and no event comes back.
    errors.clear();
    // Creating a networked game reports an error of its own, which is cleared next so that index 0
    // is the one from the chat call.
    Console("rollback_create_game", {Real(2), Bool(false)});
    errors.clear();
    Call("rollback_chat", {Str("hello")});
    EXPECT_TRUE(ErrorHas(0, "Could not call rollback_chat before fully connected to the game. Try waiting for the "
                            "rollback_game_info event."));
    Rollback_ResetSessionState();
    errors.clear();
    Console("rollback_create_game", {Real(2)});
    const std::string chat = Console("rollback_chat", {Str("hello"), Real(1)});
    EXPECT_EQ(chat, "");
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Rollback_SessionState().eventId, 0);

    // Frame delay and latency: stored with or without a session, and kept
    // by the reset; display events on without an argument.
    Call("rollback_define_input_frame_delay", {Real(3)});
    Call("rollback_define_extra_network_latency", {Real(120)});
    // Switched off first, because only then does the call without an argument show that it turns
    // the display on.
    Call("rollback_display_events", {Bool(false)});
    EXPECT_FALSE(Rollback_SessionState().displayEvents);
    Call("rollback_display_events", {});
    RValue synced = RValue_Undefined();
    // Answers 1 while the sync test session exists and 0 further down, after the game was left.
    Call("rollback_sync_on_frame", {}, &synced);
    EXPECT_EQ(synced.val, 1);
    Call("rollback_leave_game", {});
    // One pass of the frame driver follows the leave call before anything is checked, so the
    // checks hold for the state after both.
    Rollback_FrameDriver(nullptr);
    const RollbackSessionState& s = Rollback_SessionState();
    EXPECT_EQ(s.session, nullptr);
    // With gameCreated false again a new game may be configured, while the delay of 3 and the
    // latency of 120 are still there for it.
    EXPECT_FALSE(s.gameCreated);
    EXPECT_EQ(s.inputFrameDelay, 3);
    EXPECT_EQ(s.extraNetworkLatency, 120);
    EXPECT_TRUE(s.displayEvents);
    Call("rollback_sync_on_frame", {}, &synced);
    EXPECT_EQ(synced.val, 0);
    // Without their required argument: the getters' reports, nothing set.
    errors.clear();
    Call("rollback_define_input_frame_delay", {});
    Call("rollback_chat", {});
    Call("rollback_use_random_input", {});
    Call("rollback_define_player", {});
    // Four calls without their argument give one error each. The frame delay keeps its 3 and the
    // player object stays -1, while randomInput reads true.
    EXPECT_EQ(errors.size(), 4u);
    EXPECT_EQ(s.inputFrameDelay, 3);
    EXPECT_TRUE(s.randomInput);
    EXPECT_EQ(s.playerObject, -1);
}

TEST_F(BuiltinsTest, TheApiServerComesFromTheLaunchParameterByPrefix)
{
    // The lambda captures nothing and returns a reference, so the vector is static; each row
    // replaces its contents before the server is read.
    static std::vector<std::string> parameters;
    LoadSave_Settings().parameters = [] () -> const std::vector<std::string>& { return parameters; };
    // A parameter counts when it begins with api_env, and the value is all that follows its first
    // equals sign: "api_env_x=a=b" gives "a=b". An empty value, a missing equals sign and the
    // shorter name "api_en" leave the default in place.
    const struct {
        std::vector<std::string> line;
        const char* server;
    } cases[] = {
        {{"runner"}, "https://localhost"},
        {{"runner", "api_env=play.example"}, "https://play.example"},
        {{"runner", "api_env="}, "https://localhost"},
        {{"runner", "-game", "api_env_x=a=b"}, "https://a=b"},
        {{"api_env=first", "api_env=second"}, "https://second"},  // the program itself is not read
        {{"runner", "api_en=x", "api_env"}, "https://localhost"},
    };
    for (const auto& c : cases) {
        parameters = c.line;
        EXPECT_EQ(Rollback_ApiServer(), c.server) << c.line.back();
    }
    // Taken out again so that later tests do not read this test's launch parameters.
    LoadSave_Settings().parameters = nullptr;
}

}  // namespace
