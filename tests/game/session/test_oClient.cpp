// The session with the servers: oClient, the receive path, scrSend, the web
// API's replies and the dispatcher, on the game's own data file. The road of
// a login runs against the local peer (tests/game/peer); the rest posts the
// socket's and the web API's events as the engine posts them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <json-c/json.h>

#include <csignal>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Answer_Wait.h"
#include "Dev_Server.h"
#include "Game_Fixture.h"
#include "data/Game_File.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "file/Async_Request.h"
#include "foundation/Foundation_Scripts.h"
#include "foundation/Session.h"
#include "foundation/World.h"
#include "game/peer/Game_Peer.h"
#include "host/Console.h"
#include "host/Timing.h"
#include "http/Http_Client.h"
#include "instance/CInstance.h"
#include "instance/Instance_Builtins.h"
#include "io/Dialog_Host.h"
#include "io/Dialog_Queue.h"
#include "net/Network.h"
#include "net/Network_Socket.h"
#include "room/Run_Room.h"
#include "script/Builtin_Table.h"
#include "script/Compiled_Api.h"
#include "script/Script_Exception.h"
#include "script/IBuffer.h"
#include "script/Variable_Global.h"

RValue& dvl_Object_oClient_Other_3(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

namespace {

constexpr int32_t kNetworkingEvent = 68;
constexpr int32_t kHttpEvent = 62;
constexpr int32_t kObjController = 151;

CompiledVariable v_items{"items"};
CompiledVariable v_playerIns{"playerIns"};
CompiledVariable v_WEB_PORT{"WEB_PORT"};
CompiledVariable v_SERVER_HOST{"SERVER_HOST"};
CompiledVariable v_Account{"Account"};
CompiledVariable v_LOBBY_PORT{"LOBBY_PORT"};
CompiledVariable v_Ping{"Ping"};
CompiledVariable v_clientSocket{"clientSocket"};
CompiledVariable v_current_time{"current_time"};
CompiledVariable v_gotoGameroom{"gotoGameroom"};
CompiledBuiltin b_instance_destroy{"instance_destroy"};
CompiledBuiltin b_alarm_set{"alarm_set"};

std::string& Traces()
{
    static std::string text;
    return text;
}

// The rows of an account of two characters, as the web API sends them.
const char* kRows =
    R"([{"id":1,"name":"Arvid","level":8,"lastLogin":1700000000000,"outfit":"Citizen","feet":1,"legs":2,"body":3,"head":4},)"
    R"({"id":2,"name":"Brenna","level":31,"lastLogin":1700000500000,"outfit":"Citizen","feet":6,"legs":7,"body":8,"head":9}])";

class SessionTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        Dialog_SetHost(&dialogs);
        // Every message box is answered, so that the next one shows.
        for (int i = 0; i < 64; ++i) dialogs.Expect({DialogKind::Message, "", true, "", "", 0});
        Traces().clear();
        m_savedHook = Console_Settings().overlayLogHook;
        Console_Settings().overlayLogHook = [](const char* text) { Traces() += text; };
    }
    void TearDown() override
    {
        Console_Settings().overlayLogHook = m_savedHook;
        Dialog_FreePending();
        Dialog_SetHost(nullptr);
        Http_Settings().caFile.clear();
        Run_PendingRoom() = kRoomNothingPending;
        GameTest::TearDown();
    }

    // The game started and in the login room, the socket pass running.
    bool Begin()
    {
        // The game's speed, as the runner's frame loop sets it.
        FrameTimer::SetFPS(60);
        if (!StartGame()) return false;
        // As the runner does once the game is loaded: runtime errors are
        // script exceptions that the game's code may catch.
        ScriptException_InstallErrorHooks();
        Http_Init();
        Run_SetNetworkPass(Network_Process);
        Frame();
        return Run_CurrentRoomIndex() == 1;
    }
    // One step. The status panel's poll of the web API every minute has
    // tests of its own; here its replies would mix with the session's, so
    // the panel of each login room is put away before it steps.
    bool Frame()
    {
        CallBuiltin("instance_deactivate_object", {ScriptVar(double(kObjOnline))});
        return GameTest::Frame();
    }
    static CInstance* Client() { return FirstInstance(kObjClient); }
    static ScriptVar G(const char* name)
    {
        const RValue* v = Global(name);
        return v ? ScriptVar(*v) : ScriptVar();
    }
    static void OpenGate() { Compiled_SetGlobal(v_items, ScriptVar::NewArray()); }

    // The texts of the message boxes shown so far.
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> out;
        for (const DialogRequest& r : dialogs.asked) out.push_back(r.prompt);
        return out;
    }

    // One frame in which the boxes shown so far are answered and done, so
    // that the next one shows at once.
    void Settle() { Frame(); }

    // Logs in at the development server and chooses Brenna (Dev_Server.h).
    testing::AssertionResult EnterTheWorld(const DevServer& server, int settleSteps)
    {
        return DevServer_EnterTheWorld(server, settleSteps, [] { return Client(); }, [this] { Frame(); });
    }
    // Steps until the condition holds, waiting on the server (Dev_Server.h).
    template <class F>
    testing::AssertionResult StepUntil(const DevServer& server, F condition)
    {
        return server.Until(condition, [this] { Frame(); });
    }
    // Steps (`step`, or a frame) until what the peer or the web API
    // answers shows (AwaitAnswer).
    template <class F, class S>
    testing::AssertionResult Await(F done, S step)
    {
        return AwaitAnswer(done, step, [this] {
            std::string out = "room " + std::to_string(Run_CurrentRoomIndex()) + "; boxes shown:";
            for (const std::string& box : Boxes()) out += "\n  \"" + box + '"';
            const std::string& traces = Traces();
            return out + "\nthe last traces:\n" + traces.substr(traces.size() > 2000 ? traces.size() - 2000 : 0);
        });
    }
    template <class F>
    testing::AssertionResult Await(F done)
    {
        return Await(done, [this] { Frame(); });
    }

    // A socket event of the kind, with bytes for a data event, as the
    // engine posts it; one frame delivers it (after one that lets the boxes
    // shown so far go, unless unsettled).
    void Socket(double type, const std::string& bytes = "", bool settle = true)
    {
        if (settle) Settle();
        const int32_t map = CreateDsMap(0);
        DsMap_AddRealByIndex(map, "type", type);
        DsMap_AddRealByIndex(map, "id", 0);
        if (type == kNetData) {
            const int32_t buffer = Buffer_Create(std::max(int32_t(bytes.size()), 1), 1, 1);
            if (!bytes.empty()) std::memcpy(Buffer_Get(buffer)->Data(), bytes.data(), bytes.size());
            DsMap_AddRealByIndex(map, "buffer", buffer);
            DsMap_AddRealByIndex(map, "size", double(bytes.size()));
            Async_PostMapEventWithBuffer(map, buffer, kNetworkingEvent);
        } else {
            Async_PostMapEvent(map, kNetworkingEvent);
        }
        Frame();
    }
    void Receive(const std::string& json) { Socket(kNetData, json); }

    // A web API event: final unless inProgress, with a body unless absent.
    void HttpEvent(double httpStatus, const char* body, double status = 0)
    {
        Settle();
        const int32_t map = CreateDsMap(0);
        DsMap_AddRealByIndex(map, "id", 1);
        DsMap_AddRealByIndex(map, "status", status);
        if (httpStatus >= 0) DsMap_AddRealByIndex(map, "http_status", httpStatus);
        if (body) DsMap_AddStringByIndex(map, "result", body);
        Async_PostMapEvent(map, kHttpEvent);
        Frame();
    }

    // Ping as the dispatcher measures it: a far-past Time gives a large,
    // recognisable round trip.
    static constexpr const char* kFarPing = R"({"Type":"Ping","Time":-1000000})";
    static bool Pinged() { return G("Ping").Real() >= 1000000; }
    static void ResetPing() { Compiled_SetGlobal(v_Ping, ScriptVar(0.0)); }

    ScriptedDialogHost dialogs;

private:
    void (*m_savedHook)(const char*) = nullptr;
};

TEST_F(SessionTest, CreateSetsTheSessionGlobalsAndTheSettingsTheirLocalDefaults)
{
    ASSERT_TRUE(Begin()) << Log();
    ASSERT_NE(Client(), nullptr);
    EXPECT_EQ(G("playerIns").Real(), -4);
    EXPECT_EQ(G("clientSocket").Real(), -1);
    EXPECT_EQ(G("Ping").Real(), 0);
    EXPECT_EQ(G("Account").Kind(), VALUE_BOOL);
    EXPECT_FALSE(G("Account").Bool());
    EXPECT_EQ(G("packetSeq").Real(), -1);
    EXPECT_EQ(G("items").Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(G("spells").Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(G("SERVER_HOST").Text(), std::string("127.0.0.1"));
    EXPECT_EQ(G("WEB_PORT").Real(), 2082);
    // The protocols follow the build's configuration, which the game file
    // carries; no setting chooses them.
    EXPECT_EQ(CallBuiltin("os_get_config", {}).Text(), std::string("Development"));
    EXPECT_EQ(G("SERVER_CONFIG").Kind(), VALUE_UNDEFINED);
}

TEST_F(SessionTest, LoginRoadAgainstThePeerPostsConnectsAsksForTheAccountAndPingsEverySecond)
{
    GamePeer peer({});
    ASSERT_TRUE(Begin()) << Log();
    // The web API replies with the account and the game server's port.
    const std::string gotAccount = std::string(R"({"Type":"GotAccount","accountId":)") + kRows +
                                   R"(,"lobbyPort":)" + std::to_string(peer.WsPort()) + "}";
    GamePeer web({{"POST", "/login", 200, gotAccount}});
    Compiled_SetGlobal(v_WEB_PORT, ScriptVar(double(web.HttpPort())));
    peer.Play({Peer_Expect(std::string(R"({"Type":"ReqAccount","version":"4.1.11","accountId":)") + kRows + "}"),
               Peer_Expect(R"({"Type":"Ping"})"), Peer_Expect(R"({"Type":"Ping"})")});

    const ScriptVar body = CallBuiltin("json_parse", {ScriptVar(R"({"E":"a@b.c","P":"secret","V":"4.1.11"})")});
    Compiled_CallScript(dvl_Script_scrHttpSend, Client(), Client(), ScriptVar("POST"), ScriptVar("/login"), body);

    // Frames until the peer heard two pings; each frame's clock is noted.
    std::vector<std::pair<double, double>> clock;
    int connectFrame = -1;
    EXPECT_TRUE(Await([&] { return peer.Finished(); },
                      [&] {
                          const double before = Compiled_GetGlobal(v_current_time).Real();
                          Frame();
                          const double after = Compiled_GetGlobal(v_current_time).Real();
                          if (connectFrame < 0 && G("clientSocket").Real() >= 0) connectFrame = int(clock.size());
                          clock.emplace_back(before, after);
                          peer.Frame();
                      }));
    peer.Join();
    EXPECT_TRUE(peer.Failures().empty()) << peer.Failures()[0];
    EXPECT_EQ(Run_CurrentRoomIndex(), 26);
    EXPECT_EQ(G("LOBBY_PORT").Real(), peer.WsPort());
    EXPECT_TRUE(Boxes().empty());

    // The request: POST to the plain address on the web API's port, with
    // the host and the JSON body.
    const auto requests = web.HttpRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/login");
    EXPECT_EQ(requests[0].Header("Host"), "127.0.0.1");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    EXPECT_TRUE(Peer_JsonMatches(R"({"E":"a@b.c","P":"secret","V":"4.1.11"})", requests[0].body)) << requests[0].body;
    // No trace holds the password.
    EXPECT_EQ(Traces().find("secret"), std::string::npos);

    // The pings: every 60 steps after the connect request, each with that
    // step's clock. (A ping sent before the connection is up is lost, so
    // the first one heard may be the second sent.)
    std::vector<double> times;
    for (const std::string& m : peer.Received())
        if (Peer_JsonMatches(R"({"Type":"Ping"})", m)) {
            json_object* o = json_tokener_parse(m.c_str());
            json_object* t = nullptr;
            json_object_object_get_ex(o, "Time", &t);
            times.push_back(json_object_get_double(t));
            json_object_put(o);
        }
    // Frames run faster than the clock ticks, so one clock reading may fall
    // in several pinging frames: each ping has the seconds whose frame's
    // clock holds its time, and each next ping must fit the second after
    // one of its forerunner's.
    ASSERT_GE(times.size(), 2u);
    ASSERT_GE(connectFrame, 0);
    std::vector<int> previous;
    for (double time : times) {
        std::vector<int> steps;
        for (size_t frame = size_t(connectFrame) + 60; frame < clock.size(); frame += 60)
            if (time >= clock[frame].first && time <= clock[frame].second)
                steps.push_back(int(frame - size_t(connectFrame)) / 60);
        ASSERT_FALSE(steps.empty()) << time;
        if (!previous.empty()) {
            std::vector<int> next;
            for (int step : steps)
                if (std::find(previous.begin(), previous.end(), step - 1) != previous.end()) next.push_back(step);
            EXPECT_FALSE(next.empty()) << time;
            steps = next;
        }
        previous = steps;
    }
}

TEST_F(SessionTest, GameEndDestroysTheSocketTwiceWithoutError)
{
    GamePeer peer({});
    ASSERT_TRUE(Begin()) << Log();
    Compiled_SetGlobal(v_Account, CallBuiltin("json_parse", {ScriptVar(kRows)}));
    Compiled_SetGlobal(v_LOBBY_PORT, ScriptVar(double(peer.WsPort())));
    peer.Play({Peer_Expect(R"({"Type":"ReqAccount"})")});
    Compiled_CallMethod(Compiled_GetMember(Client(), v_gotoGameroom), Client(), Client());
    const int32_t socket = G("clientSocket").Int();
    ASSERT_GE(socket, 0);
    EXPECT_TRUE(Await([&] { return peer.Finished(); }));
    peer.Join();
    EXPECT_TRUE(peer.Failures().empty());
    // Game End, then Clean Up as the instance goes.
    Compiled_CallScript(dvl_Object_oClient_Other_3, Client(), Client());
    EXPECT_EQ(Network_Get(socket), nullptr);
    Compiled_CallBuiltin(b_instance_destroy, Client(), Client());
    Frame();
    EXPECT_EQ(Client(), nullptr);
    EXPECT_EQ(Log().find("ERROR"), std::string::npos);
}

TEST_F(SessionTest, SequenceNumbersAreTracedOnAGapAndFollowedWhateverTheyAre)
{
    ASSERT_TRUE(Begin()) << Log();
    struct Row {
        const char* message;
        double packetSeq;
        const char* trace;  // "" for none
    } rows[] = {
        {R"({"Type":"Nothing","seq":0})", 0, ""},
        {R"({"Type":"Nothing","seq":1})", 1, ""},
        {R"({"Type":"Nothing"})", 1, ""},
        {R"({"Type":"Nothing","seq":3})", 3, "seq difference: client: 1, server: 3"},
        {R"({"Type":"Nothing","seq":5})", 5, "seq difference: client: 3, server: 5"},
        {R"({"Type":"Nothing","seq":6})", 6, ""},
        {R"({"Type":"Nothing","seq":6})", 6, "seq difference: client: 6, server: 6"},
        {R"({"Type":"Nothing","seq":2})", 2, "seq difference: client: 6, server: 2"},
        {R"({"Type":"Nothing","seq":"7"})", 2, "seq is not a number"},
    };
    for (const Row& r : rows) {
        Traces().clear();
        Receive(r.message);
        EXPECT_EQ(G("packetSeq").Real(), r.packetSeq) << r.message;
        if (*r.trace) {
            EXPECT_NE(Traces().find(r.trace), std::string::npos) << r.message << ": " << Traces();
        } else {
            EXPECT_EQ(Traces().find("seq"), std::string::npos) << r.message << ": " << Traces();
        }
    }
}

TEST_F(SessionTest, SplitMessagesJoinInArrivalOrderPerKeyPlainAndCompressed)
{
    ASSERT_TRUE(Begin()) << Log();
    OpenGate();
    for (bool compressed : {false, true}) {
        // Two parts, two keys interleaved; the key is forgotten once
        // complete, so the same key starts a new message.
        for (int round = 0; round < 2; ++round) {
            ResetPing();
            const auto a = Peer_ChunkParts("a", Peer_ChunkText(kFarPing, compressed), 2);
            const auto b = Peer_ChunkParts("b", Peer_ChunkText(R"({"Type":"AlreadyIn"})", compressed), 2);
            Receive(a[0]);
            Receive(b[0]);
            EXPECT_FALSE(Pinged());
            Receive(a[1]);
            EXPECT_TRUE(Pinged()) << compressed << round << Traces();
            const size_t boxes = Boxes().size();
            Receive(b[1]);
            EXPECT_EQ(Boxes().size(), boxes + 1) << compressed;
        }
        // One part that is also the last.
        ResetPing();
        Receive(Peer_ChunkParts("7", Peer_ChunkText(kFarPing, compressed), 1)[0]);
        EXPECT_TRUE(Pinged()) << compressed;
    }
    // A part received twice shows up twice in the joined text: the doubled
    // zero makes the time ten times further back.
    ResetPing();
    const std::vector<std::string> pieces = {R"(0{"Type":"Ping","Time":-1)", "0", "00000}"};
    std::vector<std::string> parts;
    for (size_t i = 0; i < pieces.size(); ++i)
        parts.push_back(Peer_ChunkParts("r", pieces[i], 1)[0]);
    auto numbered = [](std::string part, int i) {
        const size_t at = part.find("\"i\":1");
        return part.replace(at, 5, "\"i\":" + std::to_string(i)).replace(part.find("\"of\":1"), 6, "\"of\":3");
    };
    Receive(numbered(parts[0], 1));
    Receive(numbered(parts[1], 2));
    Receive(numbered(parts[1], 2));
    Receive(numbered(parts[2], 3));
    EXPECT_GE(G("Ping").Real(), 10000000) << Traces();
}

TEST_F(SessionTest, BrokenSplitMessagesAreDroppedWithOneTraceAndTheirKeyForgotten)
{
    ASSERT_TRUE(Begin()) << Log();
    OpenGate();
    auto part = [](const std::string& key, int i, int of, const std::string& sub) {
        json_object* o = json_object_new_object();
        json_object_object_add(o, "Type", json_object_new_string("Chunked"));
        json_object_object_add(o, "key", json_object_new_string(key.c_str()));
        json_object_object_add(o, "i", json_object_new_int(i));
        json_object_object_add(o, "of", json_object_new_int(of));
        json_object_object_add(o, "subStr", json_object_new_string_len(sub.data(), int(sub.size())));
        std::string out = json_object_to_json_string_ext(o, JSON_C_TO_STRING_PLAIN);
        json_object_put(o);
        return out;
    };
    struct Case {
        const char* name;
        std::vector<std::string> parts;
        const char* trace;
    };
    const std::string big(size_t(kMaxJoinedBytes) / 2 + 1, 'x');
    std::vector<std::string> manyParts;
    for (int i = 1; i <= int(kMaxChunkParts) + 1; ++i) manyParts.push_back(part("m", i, int(kMaxChunkParts) + 2, "x"));
    // A stream that inflates past the cap: zeros compress well.
    const std::string zeros = "0" + std::string(size_t(kMaxJoinedBytes) + 16, ' ');
    const std::vector<Case> cases = {
        {"not a digit", {part("f", 1, 1, R"(x{"Type":"Ping","Time":-1000000})")}, "compression flag is not a digit"},
        {"empty text", {part("e", 1, 1, "")}, "compression flag is not a digit"},
        {"bad base64", {part("6", 1, 1, "1!!!!")}, "Base64"},
        {"not zlib", {part("z", 1, 1, "1aGVsbG8gd29ybGQ=")}, "inflate"},
        {"inflates past the cap", {part("p", 1, 1, Peer_ChunkText(zeros, true))}, "inflate"},
        {"not JSON", {part("j", 1, 1, "0{Type:")}, "not a JSON object"},
        {"JSON not an object", {part("k", 1, 1, "0[1,2]")}, "not a JSON object"},
        {"joined over the cap", {part("c", 1, 3, big), part("c", 2, 3, big)}, "joined text over the cap"},
        {"too many parts", manyParts, "too many parts"},
        {"key of the wrong kind", {R"({"Type":"Chunked","key":[1],"i":1,"of":1,"subStr":"0{}"})"}, "missing or mistyped"},
        {"subStr missing", {R"({"Type":"Chunked","key":"q","i":1,"of":1})"}, "missing or mistyped"},
    };
    for (const Case& c : cases) {
        ResetPing();
        Traces().clear();
        for (const std::string& p : c.parts) Receive(p);
        EXPECT_NE(Traces().find(c.trace), std::string::npos) << c.name << ": " << Traces().substr(0, 300);
        EXPECT_FALSE(Pinged()) << c.name;
    }
    // Every dropped key is forgotten: a good message under the same key
    // now joins from its first part.
    ResetPing();
    Receive(Peer_ChunkParts("c", Peer_ChunkText(kFarPing, false), 1)[0]);
    EXPECT_TRUE(Pinged()) << Traces();
    // Keys over the cap: the first ones are kept, the one past is refused.
    ResetPing();
    Traces().clear();
    for (int k = 0; k < int(kMaxChunkKeys); ++k) Receive(part("k" + std::to_string(k), 1, 2, "0"));
    EXPECT_EQ(Traces().find("too many"), std::string::npos);
    Receive(part("over", 1, 1, R"(0{"Type":"Ping","Time":-1000000})"));
    EXPECT_NE(Traces().find("too many split messages at once"), std::string::npos);
    EXPECT_FALSE(Pinged());
    ResetPing();
    Receive(part("k0", 2, 2, R"({"Type":"Ping","Time":-1000000})"));
    EXPECT_TRUE(Pinged()) << Traces();
}

TEST_F(SessionTest, DataEventsOfSizeZeroOverTheCapOrNotJsonAreTracedAndDisconnectionReturnsToLogin)
{
    ASSERT_TRUE(Begin()) << Log();
    OpenGate();
    Socket(kNetData, "");
    EXPECT_NE(Traces().find("size is at size 0"), std::string::npos);
    for (const char* bad : {"{", "[]", "12", "\"Ping\"", "{\"Type\":\"Ping\",\"Time\":-1000000"}) {
        Traces().clear();
        Receive(bad);
        EXPECT_NE(Traces().find("Server message dropped"), std::string::npos) << bad;
    }
    // Text ends at the first zero byte.
    ResetPing();
    Receive(std::string(kFarPing) + std::string("\0garbage", 8));
    EXPECT_TRUE(Pinged());
    EXPECT_TRUE(Boxes().empty());

    CallBuiltin("room_goto", {ScriptVar(26.0)});
    Frame();
    ASSERT_EQ(Run_CurrentRoomIndex(), 26);
    Socket(kNetDisconnected);
    Frame();
    EXPECT_EQ(Run_CurrentRoomIndex(), 1);
    EXPECT_TRUE(Boxes().empty());
}

// A server that keeps the socket open and says nothing, on the game's clock
// at five steps a second (far below the room speed): while whole messages
// come the player stays, even past one step longer than the whole wait;
// after kSilentSeconds of that clock without one (the bytes of a message
// that never completes, dripping in one a second, are none) one Ping asks,
// and kProbeSeconds later the session ends with the notice of a lost
// connection, once, back at the login room.
TEST_F(SessionTest, AServerThatHoldsTheSocketButFallsSilentIsALostConnection)
{
    GamePeer peer({});
    ASSERT_TRUE(Begin()) << Log();
    constexpr int kStepsASecond = 5;
    const VirtualStepClock clock(1000000 / kStepsASecond);
    const int probeAt = int(kSilentSeconds * kStepsASecond), lostAt = probeAt + int(kProbeSeconds * kStepsASecond);
    // The peer sends the character, then a text message's header that
    // announces 65,535 bytes, and its first bytes a second apart until the
    // game has given up; what came meanwhile is recorded.
    const char* character =
        R"({"Type":"ResChar","character":{"type":1,"entityId":9,"worldInd":0,"x":1,"y":1},)"
        R"("taskCollection":[],"dailyTasks":[],"forgeItems":[],"formulaVariation":{},"maxAtrDefense":1,)"
        R"("movementFactor":1,"timezone":0,"items":[{"name":"a"}],"spells":[{"name":"b"}]})";
    const std::string neverWhole = std::string("\x81\x7e\xff\xff", 4) + R"({"Type":"Ping","Time":-1000000,"x":")" +
                                   std::string(4000, 'x');
    peer.Play({Peer_Expect(R"({"Type":"ReqAccount"})"), Peer_Send(character), Peer_Drip(neverWhole, kStepsASecond)});
    Compiled_SetGlobal(v_Account, CallBuiltin("json_parse", {ScriptVar(kRows)}));
    Compiled_SetGlobal(v_LOBBY_PORT, ScriptVar(double(peer.WsPort())));
    Compiled_CallMethod(Compiled_GetMember(Client(), v_gotoGameroom), Client(), Client());
    // Without the game's pings of every second, the probe is the only one.
    Compiled_CallBuiltin(b_alarm_set, Client(), Client(), ScriptVar(0.0), ScriptVar(-1.0));
    // Each step begins once the bytes due by then are in (the peer's frame
    // returns once they are).
    const auto step = [&] {
        Frame();
        peer.Frame();
    };
    // The character is in once the local player stands.
    ASSERT_TRUE(Await([] { return CallBuiltin("instance_exists", {G("playerIns")}).Bool(); }, step));
    const int room = Run_CurrentRoomIndex();

    // Messages a second short of the probe's time apart keep the session
    // (a message comes in the second step of Receive).
    for (int message = 0; message < 3; ++message) {
        for (int frame = 0; frame < probeAt - kStepsASecond - 2; ++frame) step();
        Receive(kFarPing);
    }
    EXPECT_EQ(Run_CurrentRoomIndex(), room);
    EXPECT_TRUE(Boxes().empty());
    // One step longer than the whole wait (the machine suspended, a long
    // load): the probe goes, but what came meanwhile, taken in later in
    // that step, keeps the session.
    VirtualStepClock::Set(int64_t((kSilentSeconds + kProbeSeconds + 1) * 1e6));
    Socket(kNetData, kFarPing, false);
    VirtualStepClock::Set(1000000 / kStepsASecond);
    EXPECT_EQ(Run_CurrentRoomIndex(), room);
    EXPECT_TRUE(Boxes().empty());
    // One such step with nothing at all in it: the probe goes, and its
    // answer has its whole time from the probe on (a message in the last
    // step before that time keeps the session).
    VirtualStepClock::Set(int64_t((kSilentSeconds + kProbeSeconds + 1) * 1e6));
    step();
    VirtualStepClock::Set(1000000 / kStepsASecond);
    for (int frame = 0; frame < int(kProbeSeconds * kStepsASecond) - 3; ++frame) step();
    EXPECT_EQ(Run_CurrentRoomIndex(), room) << "the probe's answer has its time";
    Receive(kFarPing);
    EXPECT_EQ(Run_CurrentRoomIndex(), room);
    EXPECT_TRUE(Boxes().empty());

    // Then silence, but for the drip.
    int frames = 0;
    for (; frames < 2 * lostAt && Run_CurrentRoomIndex() == room; ++frames) step();
    EXPECT_EQ(frames, lostAt) << "the end once the clock has run " << kSilentSeconds + kProbeSeconds << " s";
    EXPECT_EQ(Run_CurrentRoomIndex(), 1);
    EXPECT_EQ(G("playerIns").Real(), kNoone);
    EXPECT_EQ(G("clientSocket").Real(), -1);
    EXPECT_TRUE(Await([&] { return peer.Finished(); }, step));
    peer.Join();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "[System Message]\nThe connection to the server was lost.");
    // ReqAccount and the three probes; then the connection ended.
    ASSERT_EQ(peer.Received().size(), 4u);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_TRUE(Peer_JsonMatches(R"({"Type":"Ping"})", peer.Received()[i])) << peer.Received()[i];
    EXPECT_EQ(peer.Failures(), std::vector<std::string>{"the connection ended while dripping"});
}

// A server that closes and is back at once: the parts of a split message
// the lost connection left are forgotten with it, so the next
// connection's message of the same key joins on its own.
TEST_F(SessionTest, SplitPartsOfALostConnectionDoNotJoinTheNextConnections)
{
    ASSERT_TRUE(Begin()) << Log();
    OpenGate();
    const std::vector<std::string> parts = Peer_ChunkParts("k", Peer_ChunkText(kFarPing, false), 2);
    Receive(parts[0]);
    Socket(kNetDisconnected);
    ResetPing();
    Traces().clear();
    for (const std::string& part : parts) Receive(part);
    EXPECT_TRUE(Pinged()) << Traces();
    EXPECT_EQ(Traces().find("dropped"), std::string::npos) << Traces();
}

TEST_F(SessionTest, TheGateAdmitsOnlyResCharUntilTheItemsArrive)
{
    ASSERT_TRUE(Begin()) << Log();
    Receive(kFarPing);
    EXPECT_EQ(G("Ping").Real(), 0);
    // The connection notices are dropped before the items like everything else.
    for (const char* notice : {R"({"Type":"AlreadyIn"})", R"({"Type":"WrongVersion"})",
                               R"({"Type":"CharacterBanned","reason":"x","time":0})"})
        Receive(notice);
    EXPECT_TRUE(Boxes().empty());
    Receive(R"({"Type":"Deltas","deltas":[{"nothing":1}]})");
    EXPECT_EQ(Traces().find("UNSPECIFIED"), std::string::npos);

    Receive(R"({"Type":"ResChar","character":{"type":1,"entityId":9,"worldInd":0,"x":1,"y":1},)"
            R"("taskCollection":[],"dailyTasks":[],"forgeItems":[],"formulaVariation":{},"maxAtrDefense":1,)"
            R"("movementFactor":1,"timezone":0,"items":[{"name":"a"}],"spells":[{"name":"b"}]})");
    EXPECT_EQ(G("items").Kind(), VALUE_ARRAY);
    EXPECT_EQ(G("spells").Kind(), VALUE_ARRAY);
    const double before = Compiled_GetGlobal(v_current_time).Real();
    const double time = before - 250;
    Receive(R"({"Type":"Ping","Time":)" + std::to_string(time) + "}");
    const double after = Compiled_GetGlobal(v_current_time).Real();
    EXPECT_GE(G("Ping").Real(), 250);
    EXPECT_LE(G("Ping").Real(), 250 + (after - before));
}

TEST_F(SessionTest, TheDispatcherMatchesTypesExactlyAndDropsMistypedMembersWithOneTrace)
{
    ASSERT_TRUE(Begin()) << Log();
    OpenGate();
    for (const char* other : {R"({"Type":"ping","Time":-1000000})", R"({"Type":"Ping ","Time":-1000000})",
                              R"({"Type":"Unknown"})"}) {
        Traces().clear();
        Receive(other);
        EXPECT_EQ(G("Ping").Real(), 0) << other;
        EXPECT_TRUE(Traces().empty()) << other << ": " << Traces();
    }
    struct Case {
        const char* message;
        const char* trace;
    } cases[] = {
        {R"({"Type":"Ping"})", "Server message Ping dropped: member missing or mistyped: Time"},
        {R"({"Type":"Ping","Time":"5"})", "Server message Ping dropped: member missing or mistyped: Time"},
        {R"({"Type":"CharacterBanned","reason":"x"})", "CharacterBanned dropped: member missing or mistyped: time"},
        {R"({"Type":"CharacterBanned","time":5})", "CharacterBanned dropped: member missing or mistyped: reason"},
        {R"({"Type":"Close"})", "Close dropped: member missing or mistyped: reason"},
        {R"({"Type":"World","entities":5})", "World dropped: member missing or mistyped: entities"},
        {R"({"Type":"WorldEntities"})", "WorldEntities dropped: member missing or mistyped: entities"},
        {R"({"Type":"Deltas","deltas":{}})", "Deltas dropped: member missing or mistyped: deltas"},
        {R"({"Type":"ResChar","items":5,"spells":[]})", "ResChar dropped: member missing or mistyped: character"},
        {R"({"Typo":"Ping"})", "dropped: member missing or mistyped: Type"},
        {R"({"Type":4})", "dropped: member missing or mistyped: Type"},
    };
    for (const Case& c : cases) {
        Traces().clear();
        Receive(c.message);
        EXPECT_NE(Traces().find(c.trace), std::string::npos) << c.message << ": " << Traces();
    }
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Run_PendingRoom(), kRoomNothingPending);
}

TEST_F(SessionTest, NoticesShowTheServersTextAsTextAndCloseRestarts)
{
    ASSERT_TRUE(Begin()) << Log();
    OpenGate();
    const double now = Compiled_CallScript(dvl_Script_get_ms_now, nullptr, nullptr).Real();
    const double ahead = now + 86400000.0 + 2 * 3600000.0 + 3 * 60000.0 + 30000.0;
    Receive(R"({"Type":"CharacterBanned","reason":"%s {0} <b>","time":)" + std::to_string(ahead) + "}");
    Receive(R"({"Type":"CharacterBanned","reason":7,"time":0})");
    // A ban for ever: the time left is clamped, the long reason goes to the
    // box whole (the box fits it).
    const std::string reason(100000, 'r');
    Receive(R"({"Type":"CharacterBanned","reason":")" + reason + R"(","time":1e308})");
    ASSERT_EQ(Boxes().size(), 3u);
    EXPECT_EQ(Boxes()[0], "[System Message]\n\nYour character is banned.\nReason: %s {0} <b>\nTime Left: 1d 2h");
    EXPECT_EQ(Boxes()[1], "[System Message]\n\nYour character is banned.\nReason: 7\nTime Left: ");
    EXPECT_EQ(Boxes()[2], "[System Message]\n\nYour character is banned.\nReason: " + reason + "\nTime Left: 100000d");
    EXPECT_EQ(Run_PendingRoom(), kRoomNothingPending);
    // Close runs here, not from a frame, which would carry out the restart.
    Frame();
    const ScriptVar close = CallBuiltin("json_parse", {ScriptVar(R"({"Type":"Close","reason":"maintenance"})")});
    Compiled_CallScript(dvl_Script_scrClientJson, Client(), Client(), close);
    EXPECT_EQ(Run_PendingRoom(), kRoomRestartGame);
    ASSERT_EQ(Boxes().size(), 4u);
    EXPECT_EQ(Boxes()[3], "[System Message]\nYou have been disconnected. Reason: maintenance");
}

TEST_F(SessionTest, CloseBeforeTheItemsIsDropped)
{
    ASSERT_TRUE(Begin()) << Log();
    const ScriptVar msg = CallBuiltin("json_parse", {ScriptVar(R"({"Type":"Close","reason":"bye"})")});
    Compiled_CallScript(dvl_Script_scrClientJson, Client(), Client(), msg);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Run_PendingRoom(), kRoomNothingPending);
}

TEST_F(SessionTest, WorldGoesToThePlayersWorldRoomAndWorldEntitiesWaitsForIt)
{
    ASSERT_TRUE(Begin()) << Log();
    OpenGate();
    ConnectSink();  // the world room's start reports the cleared target
    Receive(R"({"Type":"World","entities":[]})");
    EXPECT_NE(Traces().find("the player is in no world of ROOM_LIST"), std::string::npos);
    EXPECT_EQ(Run_CurrentRoomIndex(), 1);

    const ScriptVar player = CallBuiltin("instance_create_depth", {ScriptVar(0.0), ScriptVar(0.0), ScriptVar(0.0),
                                                                   ScriptVar(47.0)});
    Compiled_SetGlobal(v_playerIns, player);
    for (const ScriptVar& bad : {ScriptVar(35.0), ScriptVar(-1.0), ScriptVar(1.5), ScriptVar("2")}) {
        CallBuiltin("variable_instance_set", {player, ScriptVar("worldInd"), bad});
        Traces().clear();
        Receive(R"({"Type":"World","entities":[],"worldInd":2})");
        EXPECT_NE(Traces().find("no world of ROOM_LIST"), std::string::npos);
        EXPECT_EQ(Run_CurrentRoomIndex(), 1);
    }
    // worldInd 7 is room 22 (ROOM_LIST), whatever the message says.
    CallBuiltin("variable_instance_set", {player, ScriptVar("worldInd"), ScriptVar(7.0)});
    Receive(R"({"Type":"WorldEntities","entities":[{"entityId":5}]})");
    Receive(R"({"Type":"World","entities":[],"worldInd":2})");
    EXPECT_EQ(Run_CurrentRoomIndex(), 22);
    Receive(R"({"Type":"WorldEntities","entities":[]})");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SessionTest, DeltasTraceARecordWithoutEventAndGoOnWithTheRest)
{
    ASSERT_TRUE(Begin()) << Log();
    OpenGate();
    Receive(R"({"Type":"Deltas","deltas":[]})");
    EXPECT_EQ(Traces().find("UNSPECIFIED"), std::string::npos) << Traces();
    Receive(R"({"Type":"Deltas","deltas":[{"event":"Create"},{"x":1},{"event":"someday"},7,{"event":"create"}]})");
    const std::string line = "#########    ERROR!!! RECEIVED AN UNSPECIFIED EVENT    ";
    size_t count = 0;
    for (size_t at = Traces().find(line); at != std::string::npos; at = Traces().find(line, at + 1)) ++count;
    EXPECT_EQ(count, 2u) << Traces();
    EXPECT_NE(Traces().find("        ##########################"), std::string::npos);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SessionTest, ScrSendSendsOneMessagePerStructAndFailsByWhereThePlayerIs)
{
    GamePeer peer({});
    ASSERT_TRUE(Begin()) << Log();
    Compiled_SetGlobal(v_Account, CallBuiltin("json_parse", {ScriptVar(kRows)}));
    Compiled_SetGlobal(v_LOBBY_PORT, ScriptVar(double(peer.WsPort())));
    peer.Play({Peer_Expect(R"({"Type":"ReqAccount"})"), Peer_Expect(R"({"Type":"Chat","textual":"hello"})")});
    Compiled_CallMethod(Compiled_GetMember(Client(), v_gotoGameroom), Client(), Client());
    ASSERT_TRUE(Await([&] { return G("clientSocket").Real() < 0 || !peer.Received().empty(); }));
    const ScriptVar chat = CallBuiltin("json_parse", {ScriptVar(R"({"Type":"Chat","textual":"hello"})")});
    const ScriptVar sent = Compiled_CallScript(dvl_Script_scrSend, Client(), Client(), chat);
    EXPECT_GT(sent.Real(), 0);
    EXPECT_EQ(CallBuiltin("variable_instance_get", {ScriptVar(double(Client()->id)), ScriptVar("res")}).Real(),
              sent.Real());
    EXPECT_TRUE(Await([&] { return peer.Finished(); }));
    peer.Join();
    EXPECT_TRUE(peer.Failures().empty()) << peer.Failures()[0];
    const auto received = peer.Received();
    ASSERT_FALSE(received.empty());
    // Binary messages, one per struct: exactly the struct's two members.
    for (int opcode : peer.Opcodes()) EXPECT_EQ(opcode, 2);
    json_object* sentJson = json_tokener_parse(received.back().c_str());
    ASSERT_NE(sentJson, nullptr) << received.back();
    EXPECT_EQ(json_object_object_length(sentJson), 2) << received.back();
    json_object_put(sentJson);
    EXPECT_TRUE(Peer_JsonMatches(R"({"Type":"Chat","textual":"hello"})", received.back())) << received.back();

    // Without a session object: silent on the account screens, a notice
    // and a restart in the world (unless told not to show errors).
    Compiled_CallBuiltin(b_instance_destroy, Client(), Client());
    Frame();
    ASSERT_EQ(Client(), nullptr);
    CInstance* caller = FirstInstance(kObjController);
    ASSERT_NE(caller, nullptr);
    EXPECT_EQ(Compiled_CallScript(dvl_Script_scrSend, caller, caller, chat).Real(), -1);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Run_PendingRoom(), kRoomNothingPending);
    Compiled_SetGlobal(v_playerIns, ScriptVar(100001.0));
    EXPECT_EQ(Compiled_CallScript(dvl_Script_scrSend, caller, caller, chat, ScriptVar(false)).Real(), -1);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Compiled_CallScript(dvl_Script_scrSend, caller, caller, chat).Real(), -1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "Failed to send data to the server. You are disconnected");
    EXPECT_EQ(Run_PendingRoom(), kRoomRestartGame);
}

TEST_F(SessionTest, WebApiRepliesShowTheirNoticeByStatusAndType)
{
    ASSERT_TRUE(Begin()) << Log();
    const std::string S = "[System Message]\n";
    struct Row {
        double status;
        const char* body;
        std::string box;  // "" for none
    } rows[] = {
        {200, R"({"Type":"PasswordReset"})", S + "If your email was correct, please check your email for the new password"},
        {200, R"({"Type":"PasswordUpdated"})", S + "Password update successful. Please use the new password for now on"},
        {200, R"({"Type":"WrongVersion"})",
         S + "\nYour client version is too old.\nPlease update it.\n\nIf you keep seeing this warning, contact "
             "administration via email:\n support@rpgonline.example\nFurther more, feel free to open a support ticket "
             "in our discord:\nhttps://community.rpgonline.example"},
        {200, R"({"Type":"Whatever"})", ""},
        {200, R"({"Type":"GotAccount","accountId":[],"lobbyPort":2083})", ""},
        {400, R"({"Type":"MissingBody"})", S + "Please fill in all fields"},
        {400, R"({"Type":"WrongCredential"})", ""},
        {401, R"({"Type":"NotVerified"})",
         S + "Please verify your email by clicking the link inside the email that was sent to you at the time of "
             "registration.\nCheck SPAM folder."},
        {401, R"({"Type":"WrongCredential"})", S + "Username / Password is incorrect"},
        {402, R"({"Type":"WrongRegUsrName"})",
         S + "\nYour character name must meet the following:\n-Minimum 1 capital letter.\n-No symbols, numbers or "
             "spaces.\n-Minimum 3 characters.\n-Maximum 10 characters.\n\nIf everything seems fine and you keep seeing "
             "this message, try clicking 'OK' onto the pop-up window."},
        {403, R"({"Type":"WrongRegUsrEmail"})",
         S + "\nYour email must meet the following:\n-No spaces.\nNo symbols.\n\nIf your email seems to be correct, "
             "try clicking button 'OK' onto the pop-up window."},
        {409, R"({"Type":"UsernameExists"})", S + "Username already exists. Please pick another name"},
        {409, R"({"Type":"EmailExists"})", S + "Email already exists. Maybe you want to login instead?"},
        {404, R"({"Type":"EmailExists"})", S + "Unspecified error code (404) has occured"},
        {500, R"({"Type":"Anything"})", S + "Internal error from server occured"},
        {500, "<html><body>Internal Server Error</body></html>", S + "Internal error from server occured"},
        {502, "", S + "The server is undergoing maintenance. Please check back in 5 mins"},
        {504, "{}", S + "Could not reach the server. Please make sure you are connected to the internet"},
        {418, "{}", S + "Unspecified error code (418) has occured"},
    };
    for (const Row& r : rows) {
        dialogs.asked.clear();
        Traces().clear();
        HttpEvent(r.status, r.body);
        if (r.box.empty()) {
            EXPECT_TRUE(Boxes().empty()) << r.body;
        } else {
            ASSERT_EQ(Boxes().size(), 1u) << r.body;
            EXPECT_EQ(Boxes()[0], r.box) << r.body;
        }
        EXPECT_NE(Traces().find("status_code: " + std::to_string(int(r.status))), std::string::npos);
        EXPECT_NE(Traces().find(std::string("http response: ") + r.body), std::string::npos);
    }
    EXPECT_EQ(Run_CurrentRoomIndex(), 1);
    // The HTML body: its parse failure is traced before the status decides.
    dialogs.asked.clear();
    Traces().clear();
    HttpEvent(500, "<html>");
    EXPECT_NE(Traces().find("Failed to parse json: "), std::string::npos);
    EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(SessionTest, WebApiEventsInProgressOnlyReactivateTheLoginButtonAndNoResponseGoesBackToLogin)
{
    ASSERT_TRUE(Begin()) << Log();
    CallBuiltin("instance_deactivate_object", {ScriptVar(double(kObjBtnLogin))});
    ASSERT_FALSE(CallBuiltin("instance_exists", {ScriptVar(double(kObjBtnLogin))}).Bool());
    HttpEvent(500, nullptr, 1);
    EXPECT_TRUE(CallBuiltin("instance_exists", {ScriptVar(double(kObjBtnLogin))}).Bool());
    CallBuiltin("instance_deactivate_object", {ScriptVar(double(kObjBtnLogin))});
    HttpEvent(500, R"({"Type":"x"})", 1);
    EXPECT_TRUE(CallBuiltin("instance_exists", {ScriptVar(double(kObjBtnLogin))}).Bool());
    EXPECT_TRUE(Boxes().empty());

    // GotAccount in another room changes the account but not the room.
    CallBuiltin("room_goto", {ScriptVar(3.0)});
    Frame();
    ASSERT_EQ(Run_CurrentRoomIndex(), 3);
    HttpEvent(200, (std::string(R"({"Type":"GotAccount","lobbyPort":2083,"accountId":)") + kRows + "}").c_str());
    EXPECT_EQ(Run_CurrentRoomIndex(), 3);
    EXPECT_EQ(G("clientSocket").Real(), -1);
    EXPECT_EQ(G("LOBBY_PORT").Real(), 2083);
    // Mistyped members are dropped with a trace.
    for (const char* bad : {R"({"Type":"GotAccount","lobbyPort":2083,"accountId":5})",
                            R"({"Type":"GotAccount","lobbyPort":70000,"accountId":[]})",
                            R"({"Type":"CharacterBanned","reason":"x"})"}) {
        Traces().clear();
        HttpEvent(200, bad);
        EXPECT_NE(Traces().find("Web API reply dropped: "), std::string::npos) << bad;
    }
    EXPECT_TRUE(Boxes().empty());

    // No response at all: the notice, the socket gone, the login room.
    const ScriptVar socket = CallBuiltin("network_create_socket", {ScriptVar(6.0)});
    Compiled_SetGlobal(v_clientSocket, socket);
    ASSERT_NE(Network_Get(socket.Int()), nullptr);
    HttpEvent(-1, nullptr, -1);
    EXPECT_EQ(Network_Get(socket.Int()), nullptr);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0],
              "[System Message]\nNo response from server. Please make sure you are connected to the internet and have "
              "no firewall rules that prevent connection to the server");
    Frame();
    EXPECT_EQ(Run_CurrentRoomIndex(), 1);
}

TEST_F(SessionTest, ProductionTalksHttpsToAVerifiedPeerOnly)
{
    GamePeer web({{"POST", "/login", 401, R"({"Type":"WrongCredential"})"}}, true);
    ASSERT_TRUE(Begin()) << Log();
    // A "Prod" build (the game file is loaded again for every test).
    g_GameFile.header.configName = "Prod";
    // The host setting may carry a port; production's address has none of
    // its own.
    Compiled_SetGlobal(v_SERVER_HOST, ScriptVar(("localhost:" + std::to_string(web.HttpPort())).c_str()));
    const ScriptVar body = CallBuiltin("json_parse", {ScriptVar(R"({"E":"a@b.c","P":"pw","V":"4.1.11"})")});
    for (bool trusted : {true, false}) {
        Http_Settings().caFile = trusted ? HttpPeer_Ca().caFile : HttpPeer_Ca().otherFile;
        dialogs.asked.clear();
        Compiled_CallScript(dvl_Script_scrHttpSend, Client(), Client(), ScriptVar("POST"), ScriptVar("/login"), body);
        ASSERT_TRUE(Await([&] { return !Boxes().empty(); })) << trusted;
        ASSERT_EQ(Boxes().size(), 1u) << trusted;
        EXPECT_EQ(Boxes()[0].find(trusted ? "Username / Password is incorrect" : "No response from server"), 17u)
            << Boxes()[0] << Traces();
    }
    const auto requests = web.HttpRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Host"), "localhost:" + std::to_string(web.HttpPort()));
}

TEST_F(SessionTest, TheDevelopmentServerLogsInAndSendsTheStartUpDataCompressedAndSplit)
{
    DevServer server;
    ASSERT_GT(server.web, 0);
    ASSERT_TRUE(Begin()) << Log();
    ASSERT_TRUE(EnterTheWorld(server, 130)) << Traces();
    // World took the character to its world (0: room 5) and made the
    // entities of that world around it.
    EXPECT_EQ(Run_CurrentRoomIndex(), 5);
    ASSERT_TRUE(CallBuiltin("instance_exists", {G("playerIns")}).Bool());
    // Five monsters and the Warlock around the start, one of another world.
    EXPECT_EQ(CallBuiltin("instance_number", {ScriptVar(49.0)}).Real(), 7);
    EXPECT_EQ(G("LOBBY_PORT").Real(), server.lobby);
    ASSERT_EQ(G("items").Kind(), VALUE_ARRAY) << Traces();
    EXPECT_EQ(G("items").Length(), 255);
    EXPECT_EQ(G("spells").Length(), 38);
    // Two echoed pings came through the open gate after the split message
    // (its parts and World counted on by seq).
    EXPECT_TRUE(StepUntil(server, [] { return G("packetSeq").Real() >= 3; })) << G("packetSeq").Real();
    EXPECT_EQ(Traces().find("seq difference"), std::string::npos) << Traces();
    EXPECT_EQ(Traces().find("Chunked message dropped"), std::string::npos) << Traces();
    EXPECT_EQ(Traces().find("Server message dropped"), std::string::npos) << Traces();
    EXPECT_TRUE(Boxes().empty());
}

// In the world the character beside the start (Cedric) speaks: his line
// shows as a bubble over him and enters the HUD's history; a Chat line
// comes back as the player's own; an Attack on the practice monster (the
// rat) removes it and raises the player one level, with its notice.
// The development server stopped in the middle of the world (its
// connection open, nothing said): one lost-connection notice and the login
// screen, once the silence and the probe have had their time on the game's
// clock (five steps a second here).
TEST_F(SessionTest, TheDevelopmentServerStoppedInTheWorldIsALostConnection)
{
    DevServer server;
    ASSERT_GT(server.web, 0);
    ASSERT_TRUE(Begin()) << Log();
    ASSERT_TRUE(EnterTheWorld(server, 130)) << Traces();
    ASSERT_TRUE(CallBuiltin("instance_exists", {G("playerIns")}).Bool());
    Compiled_SetGlobal(dev_server_names::v_SERVER_SILENT_SECONDS, ScriptVar(kSilentSeconds));
    constexpr int kStepsASecond = 5;
    const VirtualStepClock clock(1000000 / kStepsASecond);
    server.Pause(true);
    const int lostAt = int((kSilentSeconds + kProbeSeconds) * kStepsASecond);
    int frames = 0;
    for (; frames < 4 * lostAt && Run_CurrentRoomIndex() != 1; ++frames) Frame();
    server.Pause(false);
    EXPECT_EQ(Run_CurrentRoomIndex(), 1);
    // What the server sent just before it stopped comes in the first steps.
    EXPECT_GE(frames, lostAt);
    EXPECT_LE(frames, lostAt + kStepsASecond);
    for (int frame = 0; frame < kStepsASecond; ++frame) Frame();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "[System Message]\nThe connection to the server was lost.");
    EXPECT_EQ(G("clientSocket").Real(), -1);
}

TEST_F(SessionTest, TheDevelopmentServerSpeaksEchoesChatAndLevelsUpAfterThePracticeMonster)
{
    DevServer server({"--chat-every", "0.1"});
    ASSERT_GT(server.web, 0);
    ASSERT_TRUE(Begin()) << Log();
    ASSERT_TRUE(EnterTheWorld(server, 5)) << Traces();
    const ScriptVar player = G("playerIns");
    ASSERT_TRUE(CallBuiltin("instance_exists", {player}).Bool()) << Traces();
    const auto find = [&](double entityId) {
        return Compiled_CallScript(dvl_Script_EntityFind, Client(), Client(), ScriptVar(entityId));
    };
    const ScriptVar cedric = find(5003);
    ASSERT_TRUE(CallBuiltin("instance_exists", {cedric}).Bool());
    const auto member = [](const ScriptVar& target, const char* name) {
        return CallBuiltin("variable_instance_get", {target, ScriptVar(name)});
    };

    // His bubble, over him, with one of his lines.
    CInstance* bubble = nullptr;
    ASSERT_TRUE(StepUntil(server, [&] { return (bubble = FirstInstance(94)) != nullptr; })) << Traces();
    const ScriptVar bubbleId(double(bubble->id));
    EXPECT_EQ(member(bubbleId, "owner"), member(cedric, "id"));
    EXPECT_TRUE(member(bubbleId, "sameWorld").Bool());
    const std::string said = member(bubbleId, "text").Text();
    EXPECT_TRUE(said == "Welcome to the village!" || said == "Mind the rats by the well." ||
                said == "[c_red]This is not red.")
        << said;
    CInstance* gui = FirstInstance(137);
    ASSERT_TRUE(gui);
    const auto heard = [&](const ScriptVar& speaker, const std::string& line) {
        const ScriptVar history = member(ScriptVar(double(gui->id)), "chatMessages");
        for (int32_t i = 0; i < history.Length(); ++i) {
            const ScriptVar entry = history[i];
            if (CallBuiltin("variable_struct_get", {entry, ScriptVar("owner")}) == member(speaker, "id") &&
                std::string(CallBuiltin("variable_struct_get", {entry, ScriptVar("msgs")}).Text()) == line)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(StepUntil(server, [&] { return heard(cedric, "Mind the rats by the well."); })) << Traces();

    // The player's own line comes back, markup and all.
    const ScriptVar chat = CallBuiltin("json_parse", {ScriptVar(R"({"Type":"Chat","textual":"hello [c_red]x"})")});
    ASSERT_GT(Compiled_CallScript(dvl_Script_scrSend, Client(), Client(), chat).Real(), 0);
    EXPECT_TRUE(StepUntil(server, [&] { return heard(player, "hello [c_red]x"); })) << Traces();

    // The rat falls and the player rises a level (Brenna enters the world at
    // 31, the level her list row shows), with a notice.
    ASSERT_TRUE(CallBuiltin("instance_exists", {find(5001)}).Bool());
    const double level = member(player, "level").Real();
    EXPECT_EQ(level, 31);
    const ScriptVar attack = CallBuiltin("json_parse", {ScriptVar(R"({"Type":"Attack","id":5001})")});
    ASSERT_GT(Compiled_CallScript(dvl_Script_scrSend, Client(), Client(), attack).Real(), 0);
    ASSERT_TRUE(StepUntil(server, [&] { return member(player, "level").Real() == level + 1; })) << Traces();
    EXPECT_FALSE(CallBuiltin("instance_exists", {find(5001)}).Bool());
    CInstance* notices = FirstInstance(46);
    ASSERT_TRUE(notices);
    const ScriptVar list = member(ScriptVar(double(notices->id)), "textList");
    bool noticed = false;
    for (int32_t i = 0; i < list.Length(); ++i)
        noticed |= std::string(CallBuiltin("variable_struct_get", {list[i], ScriptVar("text")}).Text()) ==
                   "You advanced from level 31 to level 32";
    EXPECT_TRUE(noticed);
    EXPECT_EQ(Traces().find("dropped"), std::string::npos) << Traces();
}

// The development server's hotkey bar of a new account reaches the HUD,
// counted against the inventory. (The bar the server keeps and its pushes:
// tests/tools/test_devserver_hotkeys.py, as a client of its socket.)
TEST_F(SessionTest, TheDevelopmentServerGivesTheHotkeyBarOfANewAccount)
{
    DevServer server({"--walk-every", "1000", "--respawn-every", "1000"});
    ASSERT_GT(server.web, 0);
    ASSERT_TRUE(Begin()) << Log();
    ASSERT_TRUE(EnterTheWorld(server, 5)) << Traces();
    const auto member = [](const ScriptVar& target, const char* name) {
        return CallBuiltin("variable_instance_get", {target, ScriptVar(name)});
    };
    const auto text = [](const ScriptVar& v) { return std::string(CallBuiltin("string", {v}).Text()); };
    ASSERT_TRUE(StepUntil(server, [&] { return FirstInstance(137) != nullptr; })) << Traces();
    // The bar of a new account, as the HUD holds it once counted ("runes"
    // slots counted as "inv" ones).
    EXPECT_EQ(text(member(ScriptVar(double(FirstInstance(137)->id)), "hotkeys")),
              R"([ [ "inv",7,5 ],[ "inv",11,10 ],[ "spells",0,1 ],[ "inv",13,5 ],[ "runes",11,10 ],-4,-4,-4,-4,-4,-4,-4 ])");
}

}  // namespace
