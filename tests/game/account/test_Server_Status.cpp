// The server-status request while the web API does not answer: one notice
// for the whole outage, the login room left as it is, a retry at most every
// 5 s of frames, and once the API answers, the status known to every panel
// (the registration room's too). A connection lost in the world shows one
// notice for the outage: the login screen's failing requests add none.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Answer_Wait.h"
#include "Dev_Server.h"
#include "Game_Fixture.h"
#include "foundation/Screens.h"
#include "foundation/Session.h"
#include "game/peer/Game_Peer.h"
#include "host/Timing.h"
#include "http/Http_Client.h"
#include "instance/CInstance.h"
#include "instance/Instance_Builtins.h"
#include "io/Dialog_Host.h"
#include "io/Dialog_Queue.h"
#include "net/Network.h"
#include "room/Run_Room.h"
#include "run/Run_Frame.h"
#include "run/Run_Main.h"
#include "script/Compiled_Api.h"
#include "script/Script_Exception.h"
#include "session/oClient/oClient_WebStatus.h"
#include "session/scrClient/scrClient_Events.h"

namespace {

CompiledVariable v_WEB_PORT{"WEB_PORT"};
CompiledVariable v_noConnection{"noConnection"};
CompiledVariable v_onlines{"onlines"};
CompiledVariable v_http{"http"};
CompiledVariable v_playerIns{"playerIns"};

constexpr const char* kLost = "[System Message]\nThe connection to the server was lost.";
constexpr const char* kFailedSend = "Failed to send data to the server. You are disconnected";
constexpr const char* kNoResponse =
    "[System Message]\nNo response from server. Please make sure you are connected to the internet and have no "
    "firewall rules that prevent connection to the server";

class ServerStatusTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        Dialog_SetHost(&dialogs);
        for (int i = 0; i < 16; ++i) dialogs.Expect({DialogKind::Message, "", true, "", "", 0});
    }
    void TearDown() override
    {
        Dialog_FreePending();
        Dialog_SetHost(nullptr);
        Run_PendingRoom() = kRoomNothingPending;
        GameTest::TearDown();
    }
    bool Begin(int webPort)
    {
        FrameTimer::SetFPS(60);
        if (!StartGame()) return false;
        ScriptException_InstallErrorHooks();
        Http_Init();
        Run_SetNetworkPass(Network_Process);
        Compiled_SetGlobal(v_WEB_PORT, ScriptVar(double(webPort)));
        Frame();
        return Run_CurrentRoomIndex() == 1;
    }
    // Frames until what the web API answers shows (AwaitAnswer): it
    // answers on threads of its own.
    template <class F>
    testing::AssertionResult Await(F done)
    {
        return AwaitAnswer(done, [this] { Frame(); }, [this] { return Seen(); });
    }
    std::string Seen() const
    {
        std::string out = "room " + std::to_string(Run_CurrentRoomIndex()) + "; boxes shown:";
        for (const DialogRequest& box : dialogs.asked) out += "\n  \"" + box.prompt + '"';
        return out;
    }
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> out;
        for (const DialogRequest& r : dialogs.asked) out.push_back(r.prompt);
        return out;
    }
    static ScriptVar Panel() { return Compiled_ObjectValue(static_cast<VXObjectBase*>(FirstInstance(kObjOnline))); }

    // Logs in at a development server, enters its world, stops the server
    // (and with sendFails sends a message that cannot leave), then steps
    // until the login screen's status request has failed twice; the boxes
    // shown by then.
    std::vector<std::string> LoseTheServerInTheWorld(bool sendFails)
    {
        dialogs.asked.clear();
        DevServer server;
        EXPECT_GT(server.web, 0);
        if (!Begin(server.web)) return {"the game did not start"};
        const testing::AssertionResult entered =
            DevServer_EnterTheWorld(server, 30, [] { return FirstInstance(kObjClient); }, [this] { Frame(); });
        if (!entered) return {std::string("not in the world: ") + entered.message()};
        server.Stop();
        if (sendFails) {
            // The session object gone, the next message cannot leave.
            CallBuiltin("instance_destroy", {ScriptVar(double(kObjClient))});
            VXObjectBase* hud = FirstInstance(int32_t(kObjGUI));
            Compiled_CallScript(dvl_Script_scrSend, hud, hud,
                                CallBuiltin("json_parse", {ScriptVar(R"({"Type":"Chat","textual":"hi"})")}));
        }
        // Back at the login screen: a failed status request, a second one
        // asked, and time for its answer.
        int64_t first = -1;
        EXPECT_TRUE(server.Until(
            [&] {
                const WebStatus& known = oClient_WebStatus();
                if (Run_CurrentRoomIndex() != 1 || !known.known || known.online) return false;
                if (first < 0) first = known.askedAt;
                return known.askedAt > first;
            },
            [this] { Frame(); }));
        EXPECT_EQ(Compiled_GetGlobal(v_WEB_PORT).Real(), server.web) << "the requests go to the stopped server";
        // The second request's failure in, then handed to the game.
        const double second = Compiled_GetMember(Panel(), v_http).Real();
        EXPECT_TRUE(AwaitAnswer([&] { return Http_AnswerIn(second); }, [] {}, [this] { return Seen(); }));
        Frame();
        EXPECT_FALSE(oClient_WebStatus().online);
        return Boxes();
    }

    ScriptedDialogHost dialogs;
};

TEST_F(ServerStatusTest, AnOutageShowsOneNoticeAndTheStatusIsAskedAtMostEveryFiveSeconds)
{
    GamePeer dead({{"GET", "/online", 0, ""}});
    ASSERT_TRUE(Begin(dead.HttpPort())) << Log();
    CInstance* panel = FirstInstance(kObjOnline);
    ASSERT_NE(panel, nullptr);
    // Three requests, each unanswered: the frames between them, the notices.
    const int64_t retry = int64_t(kStatusRetrySeconds * 60);
    std::vector<int64_t> asked;
    ASSERT_TRUE(Await([&] {
        const int64_t at = oClient_WebStatus().askedAt;
        if (asked.empty() || asked.back() != at) asked.push_back(at);
        return asked.size() == 3 && dead.HttpRequests().size() == 3;
    }));
    EXPECT_GE(asked[1] - asked[0], retry);
    EXPECT_GE(asked[2] - asked[1], retry);
    EXPECT_EQ(Boxes(), std::vector<std::string>{kNoResponse});
    // The room never started again: the same panel, offline.
    EXPECT_EQ(Run_CurrentRoomIndex(), 1);
    EXPECT_EQ(FirstInstance(kObjOnline), panel);
    EXPECT_TRUE(Compiled_GetMember(Panel(), v_noConnection).Bool());

    // The server is back: the next request is answered, the outage ends,
    // and the registration room's panel starts with the known status.
    GamePeer live({{"GET", "/online", 200, R"({"Type":"online","online":7,"version":"4.1.11"})"}});
    Compiled_SetGlobal(v_WEB_PORT, ScriptVar(double(live.HttpPort())));
    ASSERT_TRUE(Await([&] { return !Compiled_GetMember(Panel(), v_noConnection).Bool(); }));
    EXPECT_FALSE(oClient_WebStatus().outage);
    EXPECT_EQ(Boxes().size(), 1u);
    CallBuiltin("room_goto", {ScriptVar(double(kRoomRegister))});
    Frame();
    ASSERT_EQ(Run_CurrentRoomIndex(), int32_t(kRoomRegister));
    EXPECT_FALSE(Compiled_GetMember(Panel(), v_noConnection).Bool());
    EXPECT_EQ(Compiled_GetMember(Panel(), v_onlines).Real(), 7);

    // Another outage: one notice again.
    CallBuiltin("room_goto", {ScriptVar(kRoomLogin)});
    Compiled_SetGlobal(v_WEB_PORT, ScriptVar(double(dead.HttpPort())));
    ASSERT_TRUE(Await([&] { return Boxes().size() == 2; }));
    EXPECT_EQ(Boxes()[1], kNoResponse);
}

// The development server stopped while the character is in the world: the
// notice of the lost connection (or of a failed send, which restarts the
// game) is the outage's only one; the login screen's status requests that
// then fail (two of them, 5 s apart) add no "No response from server".
TEST_F(ServerStatusTest, AServerLostInTheWorldShowsOneNoticeForTheOutage)
{
    const std::vector<std::string> boxes = LoseTheServerInTheWorld(false);
    ASSERT_EQ(boxes.size(), 1u) << (boxes.size() > 1 ? boxes[1] : "");
    EXPECT_TRUE(boxes[0] == kLost || boxes[0] == kFailedSend) << boxes[0];
}

TEST_F(ServerStatusTest, AFailedSendInTheWorldShowsOneNoticeThroughTheRestart)
{
    EXPECT_EQ(LoseTheServerInTheWorld(true), std::vector<std::string>{kFailedSend});
}

}  // namespace
