// A hostile game server on the game's own data file: coordinates no world
// holds, and the mutation run, in which every member of every message kind
// (nested members too) is swapped in turn for each hostile value and the
// message handed to the dispatcher, then a frame is stepped. No record may
// raise past the dispatcher or the frame, and none may reach the engine as
// a depth or a place it cannot hold (the sanitizer build would stop).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "Game_Fixture.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "file/Async_Request.h"
#include "foundation/Session.h"
#include "foundation/World.h"
#include "game/peer/Peer_Events.h"
#include "host/Console.h"
#include "host/Timing.h"
#include "instance/CInstance.h"
#include "io/Dialog_Host.h"
#include "io/Dialog_Queue.h"
#include "room/Run_Room.h"
#include "script/Compiled_Api.h"
#include "script/IBuffer.h"
#include "script/Script_Exception.h"
#include "session/scrClient/scrClient_World.h"

namespace {

CompiledVariable v_playerIns{"playerIns"};

std::string& Traces()
{
    static std::string text;
    return text;
}

constexpr int kPlayer = 1001, kOther = 2001, kRat = 2005;
CompiledVariable v_hostile_room_height{"room_height"};
constexpr int32_t kNetworkingEvent = 68;

// An entity record of world 3 on the tile x, y (JSON numbers).
std::string Entity(int type, int id, const char* x, const char* y, const char* name, const std::string& more = "")
{
    return R"({"type":)" + std::to_string(type) + R"(,"entityId":)" + std::to_string(id) + R"(,"worldInd":3,"x":)" +
           x + R"(,"y":)" + y + R"(,"name":")" + name + "\"" + more + "}";
}

std::string ResChar()
{
    return R"({"Type":"ResChar","character":)" +
           Entity(1, kPlayer, "10", "7", "Brenna",
                  R"(,"level":5,"experience":100,"hp":50,"mp":20,"inv":[],"bank":{"coins":3,"deposited":40},)"
                  R"("skills":{"melee":{"level":10,"tick":7,"old":1}},"premium":{"expires":1})") +
           R"(,"taskCollection":[{"id":1}],"dailyTasks":[{"g":1}],"forgeItems":{},"spells":[{"id":0}],)"
           R"("items":[{"id":0},{"id":1},{"id":2},{"id":3}],"maxAtrDefense":100,"movementFactor":1,)"
           R"("formulaVariation":{},"timezone":0})";
}

std::string Entities()
{
    return "[" + Entity(1, kOther, "8", "7", "Arvid", R"(,"level":12)") + "," +
           Entity(5, kRat, "20", "7", "Rat", R"(,"experience":10,"hp":30,"maxHp":30)") + "," +
           Entity(3, 2007, "12", "9", "Wall", R"(,"properties":{"sprite":"sprWall","collision":1})") + "]";
}

class HostileServerTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        Dialog_SetHost(&dialogs);
        for (int i = 0; i < 8; ++i) dialogs.Expect({DialogKind::Message, "", true, "", "", 0});
        Traces().clear();
        m_savedHook = Console_Settings().overlayLogHook;
        Console_Settings().overlayLogHook = [](const char* text) { Traces() += text; };
    }
    void TearDown() override
    {
        Console_Settings().overlayLogHook = m_savedHook;
        Dialog_FreePending();
        Dialog_SetHost(nullptr);
        Run_PendingRoom() = kRoomNothingPending;
        GameTest::TearDown();
    }

    // A runtime error escaping a frame or the dispatcher is recorded with
    // what caused it.
    void Frame(const std::string& cause = "")
    {
        CallBuiltin("instance_deactivate_object", {ScriptVar(double(kObjOnline))});
        try {
            GameTest::Frame();
        } catch (const VXDVLException& e) {
            escaped.insert("frame after " + cause + ": " + Json(ScriptVar(e.Value())).substr(0, 200));
        }
    }
    void Dispatch(const ScriptVar& msg, const std::string& cause)
    {
        CInstance* client = FirstInstance(kObjClient);
        if (!client) {
            escaped.insert("no session object after " + cause);
            return;
        }
        VXObjectBase* self = client;
        try {
            Compiled_CallScript(dvl_Script_scrClientJson, self, self, msg);
        } catch (const VXDVLException& e) {
            escaped.insert(cause + ": " + Json(ScriptVar(e.Value())).substr(0, 200));
        }
    }
    void Dispatch(const std::string& json) { Dispatch(Parse(json), json.substr(0, 120)); }
    // A socket event as the engine posts it (the next frame hands it out).
    static void Post(double type, const std::string& bytes = "")
    {
        const int32_t map = CreateDsMap(0);
        DsMap_AddRealByIndex(map, "type", type);
        DsMap_AddRealByIndex(map, "id", 0);
        if (type != kNetData) {
            Async_PostMapEvent(map, kNetworkingEvent);
            return;
        }
        const int32_t buffer = Buffer_Create(std::max(int32_t(bytes.size()), 1), 1, 1);
        std::memcpy(Buffer_Get(buffer)->Data(), bytes.data(), bytes.size());
        DsMap_AddRealByIndex(map, "buffer", buffer);
        DsMap_AddRealByIndex(map, "size", double(bytes.size()));
        Async_PostMapEventWithBuffer(map, buffer, kNetworkingEvent);
    }
    std::vector<std::string> Boxes()
    {
        for (int k = 0; k < 8; ++k) Frame();
        std::vector<std::string> out;
        for (const DialogRequest& r : dialogs.asked) out.push_back(r.prompt);
        return out;
    }

    // Into world 3 (room 8) with another player, a monster and a wall.
    bool Enter()
    {
        FrameTimer::SetFPS(60);
        if (!StartGame()) return false;
        ConnectSink();
        ScriptException_InstallErrorHooks();
        Frame();
        return Join();
    }
    // The character and its world, on a session socket.
    bool Join()
    {
        if (G("clientSocket") < 0) ConnectSink();
        Dispatch(ResChar());
        Dispatch(R"({"Type":"World","entities":)" + Entities() + "}");
        Frame();
        return Run_CurrentRoomIndex() == 8 && escaped.empty();
    }
    static double G(const char* name) { return CallBuiltin("variable_global_get", {ScriptVar(name)}).Real(); }

    static ScriptVar Parse(const std::string& json) { return CallBuiltin("json_parse", {ScriptVar(json.c_str())}); }
    static std::string Json(const ScriptVar& v) { return Text(CallBuiltin("json_stringify", {v}).Value()); }
    static int Count(double object) { return CallBuiltin("instance_number", {ScriptVar(object)}).Int(); }

    ScriptedDialogHost dialogs;
    std::set<std::string> escaped;

private:
    void (*m_savedHook)(const char*) = nullptr;
};

// A member's place in a message: names of struct members and indexes of
// array elements, from the top.
struct Step {
    std::string name;
    int32_t index = -1;
};
using Path = std::vector<Step>;

std::string Describe(const Path& path)
{
    std::string out;
    for (const Step& s : path) out += s.index >= 0 ? "[" + std::to_string(s.index) + "]" : "." + s.name;
    return out;
}

// Every member of a parsed message down to `depth` levels; of an array the
// first two elements.
void Members(const ScriptVar& v, Path& at, std::vector<Path>& out, int depth)
{
    if (depth == 0) return;
    if (CallBuiltin("is_struct", {v}).Bool()) {
        const ScriptVar names = CallBuiltin("variable_struct_get_names", {v});
        for (int32_t k = 0; k < names.Length(); ++k) {
            at.push_back({names[k].Text()});
            out.push_back(at);
            Members(CallBuiltin("variable_struct_get", {v, names[k]}), at, out, depth - 1);
            at.pop_back();
        }
    } else if (CallBuiltin("is_array", {v}).Bool()) {
        for (int32_t k = 0; k < std::min<int32_t>(v.Length(), 2); ++k) {
            at.push_back({"", k});
            out.push_back(at);
            Members(v[k], at, out, depth - 1);
            at.pop_back();
        }
    }
}

void SetAt(const ScriptVar& root, const Path& path, const ScriptVar& value)
{
    ScriptVar parent = root;
    for (size_t k = 0; k + 1 < path.size(); ++k)
        parent = path[k].index >= 0 ? parent[path[k].index]
                                    : CallBuiltin("variable_struct_get", {parent, ScriptVar(path[k].name.c_str())});
    const Step& last = path.back();
    if (last.index >= 0)
        CallBuiltin("array_set", {parent, ScriptVar(double(last.index)), value});
    else
        CallBuiltin("variable_struct_set", {parent, ScriptVar(last.name.c_str()), value});
}

// The hostile values, each made fresh.
constexpr int kHostileValues = 13;
const char* const kHostileNames[kHostileValues] = {"\"str\"", "\"\"",  "1e308", "-1e308",         "NaN",
                                                   "Infinity", "-Infinity", "null",  "true", "[]", "{}",
                                                   "200-deep array", "2^64+7"};
ScriptVar Hostile(int k)
{
    switch (k) {
    case 0: return ScriptVar("str");
    case 1: return ScriptVar("");
    case 2: return ScriptVar(1e308);
    case 3: return ScriptVar(-1e308);
    case 4: return ScriptVar(std::numeric_limits<double>::quiet_NaN());
    case 5: return ScriptVar(std::numeric_limits<double>::infinity());
    case 6: return ScriptVar(-std::numeric_limits<double>::infinity());
    default: break;
    }
    if (k == 11) {
        // Deeper than the JSON reader goes (it refuses such text): built.
        ScriptVar deep = CallBuiltin("array_create", {ScriptVar(0.0)});
        for (int d = 1; d < 200; ++d) {
            const ScriptVar outer = CallBuiltin("array_create", {ScriptVar(1.0)});
            CallBuiltin("array_set", {outer, ScriptVar(0.0), deep});
            deep = outer;
        }
        return deep;
    }
    return CallBuiltin("json_parse", {ScriptVar("[null,true,[],{},0,18446744073709551623]")})[k - 7];
}

// Server coordinates beyond any world: the records go with one trace each,
// nothing reaches the engine as a depth, and the room starts again cleanly.
TEST_F(HostileServerTest, TilesOutsideTheWorldRoomAreDroppedWithATrace)
{
    ASSERT_TRUE(Enter()) << Log() << Traces();
    const int monsters = Count(kObjMonster), decor = Count(kObjDecor);
    Traces().clear();
    Dispatch(R"({"Type":"WorldEntities","entities":[)" + Entity(5, 3001, "4", "1e20", "Far") + "," +
             Entity(3, 3002, "64", "4", "Edge", R"(,"properties":{"sprite":"sprWall"})") + "," +
             Entity(5, 3003, "-1", "4", "West") + "]}");
    Dispatch(Peer_Deltas({R"({"event":"create","entity":)" + Entity(5, 3004, "-3e38", "5", "Deep") + "}",
                          R"({"event":"move","entityId":2005,"x":1e300})",
                          R"({"event":"teleportEntity","entityId":2005,"x":3,"y":64,"worldInd":3})",
                          R"({"event":"rejectMove","entityId":2005,"y":-1})",
                          R"({"event":"playerDied","character":)" + Entity(5, 2005, "2", "1e20", "Rat") + "}"}));
    EXPECT_EQ(Count(kObjMonster), monsters);
    EXPECT_EQ(Count(kObjDecor), decor);
    for (const char* trace : {"Entity record dropped: tile outside the world room: y",
                              "Entity record dropped: tile outside the world room: x",
                              "Deltas event move dropped: tile outside the world room: x",
                              "Deltas event teleportEntity dropped: tile outside the world room: y",
                              "Deltas event rejectMove dropped: tile outside the world room: y",
                              "Deltas event playerDied dropped: tile outside the world room: y"})
        EXPECT_NE(Traces().find(trace), std::string::npos) << trace << "\n" << Traces();
    // The rat stands where it stood; the room starts again with every depth
    // in range.
    const ScriptVar rat = Compiled_CallScript(dvl_Script_EntityFind, nullptr, nullptr, ScriptVar(double(kRat)));
    EXPECT_EQ(CallBuiltin("variable_instance_get", {rat, ScriptVar("x")}).Real(), 20 * kTile + kTile / 2);
    CallBuiltin("room_restart", {});
    Frame();
    Frame();
    EXPECT_TRUE(escaped.empty()) << *escaped.begin();
}

// The running room bounds the tiles of its own world only: an entity of
// another world may stand beyond it, and a teleport into another world may
// land there.
TEST_F(HostileServerTest, TilesOfAnotherWorldGoBeyondTheRunningRoom)
{
    ASSERT_TRUE(Enter()) << Log() << Traces();
    const int beyond = int(Compiled_GetGlobal(v_hostile_room_height).Real() / kTile) + 3;
    const std::string far = std::to_string(beyond);
    Traces().clear();
    Dispatch(Peer_Deltas({R"({"event":"create","entity":{"type":5,"entityId":3010,"worldInd":4,"x":2,"y":)" + far +
                              R"(,"name":"Bat","hp":5,"maxHp":5}})",
                          R"({"event":"rejectMove","entityId":3010,"x":4,"y":)" + std::to_string(beyond + 1) + "}",
                          R"({"event":"teleportEntity","entityId":2005,"x":3,"y":)" + far + R"(,"worldInd":4})"}));
    EXPECT_EQ(Traces().find("dropped"), std::string::npos) << Traces();
    const ScriptVar bat = Compiled_CallScript(dvl_Script_EntityFind, nullptr, nullptr, ScriptVar(3010.0));
    ASSERT_TRUE(CallBuiltin("instance_exists", {bat}).Bool());
    EXPECT_EQ(CallBuiltin("variable_instance_get", {bat, ScriptVar("x")}).Real(), 4 * kTile + kTile / 2);
    EXPECT_EQ(CallBuiltin("variable_instance_get", {bat, ScriptVar("y")}).Real(), (beyond + 1) * kTile + kTile / 2);
    const ScriptVar rat = Compiled_CallScript(dvl_Script_EntityFind, nullptr, nullptr, ScriptVar(double(kRat)));
    EXPECT_EQ(CallBuiltin("variable_instance_get", {rat, ScriptVar("y")}).Real(), beyond * kTile + kTile / 2);
    EXPECT_EQ(CallBuiltin("variable_instance_get", {rat, ScriptVar("worldInd")}).Real(), 4);
    // In the running world the room still bounds them.
    Dispatch(Peer_Deltas({R"({"event":"rejectMove","entityId":2001,"y":)" + far + "}"}));
    EXPECT_NE(Traces().find("Deltas event rejectMove dropped: tile outside the world room: y"), std::string::npos);
}

// A flood: one frame handles at most its budget, the rest waits in order
// and drains over the next frames; seq numbers show the order kept.
TEST_F(HostileServerTest, AFloodDrainsInOrderWithinTheFrameBudget)
{
    ASSERT_TRUE(Enter()) << Log() << Traces();
    CallBuiltin("variable_global_set", {ScriptVar("packetSeq"), ScriptVar(-1.0)});
    const int flood = 2 * kReceivePerFrame + 500;
    for (int k = 0; k < flood; ++k)
        Post(kNetData, R"({"Type":"Ping","Time":1,"seq":)" + std::to_string(k) + "}");
    Traces().clear();
    Frame();
    const size_t left = scrClient_Queued();
    EXPECT_GE(left, size_t(flood - kReceivePerFrame));
    EXPECT_LT(left, size_t(flood));
    int frames = 1;
    while (scrClient_Queued() > 0 && frames < flood) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(scrClient_Queued(), 0u);
    EXPECT_GE(frames, 3);
    EXPECT_EQ(G("packetSeq"), flood - 1);
    EXPECT_EQ(Traces().find("seq difference"), std::string::npos) << Traces().substr(0, 400);
    EXPECT_EQ(Run_CurrentRoomIndex(), 8);
    EXPECT_TRUE(escaped.empty()) << *escaped.begin();
}

// More waiting than the queue's bound ends the session: one notice, the
// login room, no player, no socket, nothing left waiting. A lost
// connection in the world ends it the same way with its own notice.
TEST_F(HostileServerTest, PastTheQueueBoundAndOnALostConnectionTheSessionEndsWithOneNotice)
{
    ASSERT_TRUE(Enter()) << Log() << Traces();
    // The frame's budget goes on small messages (by count or by time);
    // then big ones wait until their bytes pass the bound.
    for (int k = 0; k < kReceivePerFrame; ++k) Post(kNetData, R"({"Type":"Ping","Time":1})");
    const std::string big = R"({"Type":"Ping","Time":1,"pad":")" + std::string(size_t(kMaxMessageBytes) - 64, 'x') + "\"}";
    for (size_t bytes = 0; bytes <= kMaxQueuedBytes; bytes += big.size()) Post(kNetData, big);
    Frame();
    EXPECT_EQ(scrClient_Queued(), 0u);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"[System Message]\nYou have been disconnected. Reason: the server "
                                                 "sent more than the client can take in."}));
    EXPECT_EQ(Run_CurrentRoomIndex(), 1);
    EXPECT_EQ(G("playerIns"), kNoone);
    EXPECT_EQ(G("clientSocket"), -1);

    dialogs.asked.clear();
    ASSERT_TRUE(Join()) << Traces();
    Post(kNetDisconnected);
    Frame();
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"[System Message]\nThe connection to the server was lost."}));
    EXPECT_EQ(Run_CurrentRoomIndex(), 1);
    EXPECT_EQ(G("playerIns"), kNoone);
}

// The mutation run over every message kind and every event kind.
TEST_F(HostileServerTest, NoMutatedMessageRaisesPastTheDispatcherOrTheFrame)
{
    ASSERT_TRUE(Enter()) << Log() << Traces();
    std::vector<std::string> messages = {
        R"({"Type":"Ping","Time":5})",
        R"({"Type":"CharacterBanned","reason":"x","time":100})",
        R"({"Type":"WrongVersion"})",
        R"({"Type":"AlreadyIn"})",
        R"({"Type":"WorldEntities","entities":)" + Entities() + "}",
        R"({"Type":"Chunked","key":"k","i":1,"of":1,"subStr":"0{}"})",
    };
    for (const std::string& m : Peer_PeopleMessages(kPlayer)) messages.push_back(m);
    std::vector<std::string> events = Peer_ProgressEvents(kPlayer, 3);
    for (const std::string& e : Peer_BodyEvents(kRat, 3, kPlayer)) events.push_back(e);
    for (const std::string& e : Peer_BodyEvents(kPlayer, 3, kRat)) events.push_back(e);
    for (int k = 0; k < 10; ++k) events.push_back(Peer_FightEvent(k, kRat, 3, kPlayer));
    for (const std::string& e :
         {R"({"event":"create","entity":)" + Entity(5, 2009, "14", "9", "Bat", R"(,"hp":5,"maxHp":5)") + "}",
          std::string(R"({"event":"updateFace","entityId":2001,"face":3})"),
          std::string(R"({"event":"moveSelf","entityId":1001,"x":1,"y":0,"face":0})"),
          std::string(R"({"event":"move","entityId":2001,"x":0,"y":1})"),
          std::string(R"({"event":"rejectMove","entityId":1001,"x":10,"y":7})"),
          std::string(R"({"event":"path","entityId":2005,"path":[{"x":1,"y":2}]})"),
          std::string(R"({"event":"teleportEntity","entityId":2001,"x":9,"y":9,"worldInd":3})"),
          std::string(R"({"event":"playerVisible","entityId":2001,"visible":true})"),
          std::string(R"({"event":"delete","entityId":2009})")})
        events.push_back(e);
    for (const std::string& e : events) messages.push_back(Peer_Deltas({e}));
    messages.push_back(R"({"Type":"World","entities":)" + Entities() + "}");
    messages.push_back(ResChar());

    int runs = 0;
    for (const std::string& base : messages) {
        std::vector<Path> paths;
        Path at;
        Members(Parse(base), at, paths, 5);
        for (const Path& path : paths) {
            for (int k = 0; k < kHostileValues; ++k) {
                const std::string cause = base.substr(0, 60) + " " + Describe(path) + " = " + kHostileNames[k];
                try {
                    const ScriptVar msg = Parse(base);
                    SetAt(msg, path, Hostile(k));
                    Dispatch(msg, cause);
                } catch (...) {
                    escaped.insert("not a runtime error: " + cause);
                }
                ++runs;
            }
            Frame(base.substr(0, 60) + " " + Describe(path));
            // Back to the world with its people when a message took the
            // game elsewhere (a World of another world, a teleport).
            if (Run_CurrentRoomIndex() != 8 || !FirstInstance(kObjClient)) {
                Dispatch(ResChar());
                Dispatch(R"({"Type":"World","entities":)" + Entities() + "}");
                Frame();
            }
        }
        Dispatch(R"({"Type":"WorldEntities","entities":)" + Entities() + "}");
    }
    EXPECT_GT(runs, 5000);
    for (const std::string& e : escaped) ADD_FAILURE() << e;
}

}  // namespace
