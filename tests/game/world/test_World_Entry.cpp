// Entering the world on the game's own data file: the character's start-up
// data (ResChar), the World message, the entity registry and the events
// that bring entities in, move, turn, teleport and hide them. Messages are
// handed to the dispatcher as the receive path hands them, with the session
// object as self; frames are stepped where the game's own steps matter
// (room changes, the drawn position, culling).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Game_Fixture.h"
#include "foundation/Session.h"
#include "foundation/World.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "file/Async_Request.h"
#include "host/Console.h"
#include "host/Timing.h"
#include "instance/CInstance.h"
#include "io/Dialog_Host.h"
#include "io/Dialog_Queue.h"
#include "room/Run_Room.h"
#include "script/Compiled_Api.h"
#include "script/Script_Exception.h"

namespace {

CompiledVariable v_items{"items"};
CompiledVariable v_guild{"guild"};
CompiledVariable v_playerIns{"playerIns"};
CompiledVariable v_Ping{"Ping"};
CompiledVariable v_sprite{"sprite"};
CompiledVariable v_x{"x"};
CompiledVariable v_y{"y"};
CompiledVariable v_draw_x{"draw_x"};
CompiledVariable v_draw_y{"draw_y"};
CompiledVariable v_face{"face"};
CompiledVariable v_movePath{"movePath"};
CompiledVariable v_movePathSize{"movePathSize"};
CompiledVariable v_worldInd{"worldInd"};
CompiledVariable v_action{"action"};
CompiledVariable v_visible{"visible"};
CompiledVariable v_override_visible{"override_visible"};
CompiledVariable v_path{"path"};
CompiledVariable v_entityId{"entityId"};
CompiledVariable v_name{"name"};
CompiledVariable v_object_index{"object_index"};
CompiledVariable v_applyMoveAnimate{"applyMoveAnimate"};
CompiledVariable v_applyMoveForce{"applyMoveForce"};
CompiledVariable v_ROOM_LIST{"ROOM_LIST"};
CompiledVariable v_deltas{"deltas"};

std::string& Traces()
{
    static std::string text;
    return text;
}


constexpr double kPlayerId = 1001;

// Definitions as the server sends them: structs with an id and a name.
std::string Defs(int n, const char* kind)
{
    std::string out = "[";
    for (int k = 0; k < n; ++k)
        out += (k ? "," : "") + std::string(R"({"id":)") + std::to_string(k) + R"(,"name":")" + kind + "\"}";
    return out + "]";
}

std::string Character(const std::string& world = "3", const std::string& more = "")
{
    return R"({"type":1,"entityId":1001,"worldInd":)" + world + R"(,"x":10,"y":7,"name":"Brenna","level":31)" + more +
           "}";
}

std::string ResChar(int items, int spells, int timezone = 0, const std::string& character = Character())
{
    return R"({"Type":"ResChar","character":)" + character + R"(,"taskCollection":[{"id":1}],"dailyTasks":[],)" +
           R"("forgeItems":{"a":1},"spells":)" + Defs(spells, "spell") + R"(,"items":)" + Defs(items, "item") +
           R"(,"maxAtrDefense":100,"movementFactor":1.5,"formulaVariation":{"k":2},"timezone":)" +
           std::to_string(timezone) + "}";
}

std::string Monster(int id, int x, int y, int world = 3, const std::string& more = "")
{
    return R"({"type":5,"entityId":)" + std::to_string(id) + R"(,"worldInd":)" + std::to_string(world) +
           R"(,"x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) + R"(,"name":"Rat")" + more + "}";
}

std::string Deltas(const std::string& events) { return R"({"Type":"Deltas","deltas":[)" + events + "]}"; }

class WorldTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        Dialog_SetHost(&dialogs);
        for (int i = 0; i < 16; ++i) dialogs.Expect({DialogKind::Message, "", true, "", "", 0});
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

    // The game in the login room.
    bool Begin()
    {
        FrameTimer::SetFPS(60);
        if (!StartGame()) return false;
        ConnectSink();
        m_clock.emplace();
        ScriptException_InstallErrorHooks();
        Frame();
        return Run_CurrentRoomIndex() == 1;
    }
    // The login room's status panel stays away: its polls are not this test's.
    bool Frame()
    {
        CallBuiltin("instance_deactivate_object", {ScriptVar(double(kObjOnline))});
        return GameTest::Frame();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) Frame();
    }
    // One message, as the receive path hands it to the dispatcher.
    void Dispatch(const std::string& json)
    {
        const ScriptVar msg = CallBuiltin("json_parse", {ScriptVar(json.c_str())});
        DispatchValue(msg);
    }
    void DispatchValue(const ScriptVar& msg)
    {
        CInstance* client = FirstInstance(kObjClient);
        ASSERT_NE(client, nullptr);
        VXObjectBase* self = client;
        Compiled_CallScript(dvl_Script_scrClientJson, self, self, msg);
    }
    // The character in world 3 (room 8) at tile (10, 7), with the room
    // entered and the world's entities made.
    bool Enter(const std::string& entities = "[]")
    {
        Dispatch(ResChar(255, 38));
        Dispatch(R"({"Type":"World","entities":)" + entities + "}");
        Frame();
        return Run_CurrentRoomIndex() == 8;
    }

    static ScriptVar G(const char* name)
    {
        const RValue* v = Global(name);
        return v ? ScriptVar(*v) : ScriptVar();
    }
    static ScriptVar Player() { return Compiled_GetGlobal(v_playerIns); }
    static ScriptVar Find(double id)
    {
        return Compiled_CallScript(dvl_Script_EntityFind, nullptr, nullptr, ScriptVar(id));
    }
    static bool Exists(const ScriptVar& ins) { return CallBuiltin("instance_exists", {ins}).Bool(); }
    static int Count(double object) { return CallBuiltin("instance_number", {ScriptVar(object)}).Int(); }
    static double M(const ScriptVar& ins, const CompiledVariable& v) { return Compiled_GetMember(ins, v).Real(); }
    static std::string S(const ScriptVar& ins, const CompiledVariable& v)
    {
        return Text(Compiled_GetMember(ins, v).Value());
    }
    // The last queued point of the instance, or its position when none is.
    static std::pair<double, double> Last(const ScriptVar& ins)
    {
        if (M(ins, v_movePathSize) == 0) return {M(ins, v_x), M(ins, v_y)};
        const ScriptVar tail = CallBuiltin("ds_queue_tail", {Compiled_GetMember(ins, v_movePath)});
        return {M(tail, v_x), M(tail, v_y)};
    }

    ScriptedDialogHost dialogs;

private:
    void (*m_savedHook)(const char*) = nullptr;
    // 60 steps a second, whatever the machine does (from the game's start,
    // which installs the loop's own clock).
    std::optional<VirtualStepClock> m_clock;
};

TEST_F(WorldTest, ResCharMakesThePlayerStoresTheDatabasesAndGivesSpritesByPosition)
{
    ASSERT_TRUE(Begin()) << Log();
    Compiled_SetGlobal(v_guild, ScriptVar(7.0));
    // The gate is shut: a ping before ResChar is not measured.
    Dispatch(R"({"Type":"Ping","Time":-1000000})");
    EXPECT_EQ(G("Ping").Real(), 0);

    Dispatch(ResChar(300, 40, -180, Character("3", R"(,"premium":{"expires":1700000000000})")));
    const ScriptVar player = Player();
    ASSERT_TRUE(Exists(player)) << Traces();
    EXPECT_EQ(M(player, v_object_index), kObjPlayer);
    EXPECT_EQ(M(player, v_x), 336);
    EXPECT_EQ(M(player, v_y), 240);
    EXPECT_EQ(M(player, v_entityId), kPlayerId);
    EXPECT_EQ(M(player, v_worldInd), 3);
    EXPECT_EQ(S(player, v_name), "Brenna");
    EXPECT_TRUE(CallBuiltin("variable_instance_get", {player, ScriptVar("persistent")}).Bool());
    EXPECT_TRUE(Compiled_GetMember(player, v_override_visible).Bool());
    EXPECT_TRUE(Exists(Find(kPlayerId)));

    EXPECT_EQ(G("items").Length(), 300);
    EXPECT_EQ(G("spells").Length(), 40);
    EXPECT_EQ(G("tasksLists").Length(), 1);
    EXPECT_EQ(G("maxAtrDefense").Real(), 100);
    EXPECT_EQ(G("movementFactor").Real(), 1.5);
    EXPECT_EQ(G("guild").Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(G("timezone_server").Real(), -10800000);
    EXPECT_NE(Traces().find("Server timezone: -10800000"), std::string::npos) << Traces();

    const ScriptVar items = G("items"), spells = G("spells");
    struct {
        const ScriptVar& defs;
        int k;
        double sprite;
    } const sprites[] = {
        {items, 0, 582},   {items, 11, 762},  {items, 4, 967},    {items, 160, 967},  {items, 131, 671},
        {items, 137, 671}, {items, 255, 466}, {items, 299, 466},  {spells, 0, 77},    {spells, 37, 703},
        {spells, 38, 466}, {spells, 39, 466},
    };
    for (const auto& s : sprites) EXPECT_EQ(M(s.defs[s.k], v_sprite), s.sprite) << s.k;
    // Items 153 to 165 repeat sprites of 4..13 and 100..106.
    for (int k = 153; k <= 165; ++k) {
        bool repeated = false;
        for (int j : {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 100, 101, 102, 103, 104, 105, 106})
            repeated = repeated || M(items[k], v_sprite) == M(items[j], v_sprite);
        EXPECT_TRUE(repeated) << k;
    }
    for (int k = 0; k < 255; ++k) EXPECT_NE(M(items[k], v_sprite), 466) << k;
    // Every sprite given is one of the game's (the art generator draws them).
    for (const ScriptVar* defs : {&items, &spells})
        for (int k = 0; k < defs->Length(); ++k)
            EXPECT_TRUE(CallBuiltin("sprite_exists", {Compiled_GetMember((*defs)[k], v_sprite)}).Bool()) << k;

    // The gate is open: the ping after it is measured.
    Dispatch(R"({"Type":"Ping","Time":-1000000})");
    EXPECT_GE(G("Ping").Real(), 1000000);
}

TEST_F(WorldTest, AShortDatabaseTakesTheListsAsFarAsItGoes)
{
    ASSERT_TRUE(Begin()) << Log();
    Dispatch(ResChar(6, 2));
    ASSERT_EQ(G("items").Length(), 6) << Traces();
    EXPECT_EQ(M(G("items")[4], v_sprite), 967);
    EXPECT_EQ(M(G("items")[5], v_sprite), 228);
    EXPECT_EQ(M(G("spells")[1], v_sprite), 257);
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(WorldTest, AResCharThatFailsItsChecksIsDroppedWithOneTraceAndTheGateStaysShut)
{
    ASSERT_TRUE(Begin()) << Log();
    struct Case {
        std::string message;
        const char* member;
    } const cases[] = {
        {ResChar(3, 3, 0, Character("35")), "character"},
        {ResChar(3, 3, 0, Character("-1")), "character"},
        {ResChar(3, 3, 0, Character("1.5")), "character"},
        {ResChar(3, 3, 0, R"({"type":1,"entityId":1.5,"worldInd":3,"x":1,"y":1})"), "character"},
        {ResChar(3, 3, 0, R"({"type":1,"entityId":3000000000,"worldInd":3,"x":1,"y":1})"), "character"},
        {ResChar(3, 3, 0, R"({"type":1,"entityId":"7","worldInd":3,"x":1,"y":1})"), "character"},
        {ResChar(3, 3, 0, "[1]"), "character"},
        {R"({"Type":"ResChar","character":)" + Character() +
             R"(,"taskCollection":[],"dailyTasks":[],"forgeItems":[],"formulaVariation":{},"spells":[],)"
             R"("items":[{"id":1},7],"maxAtrDefense":1,"movementFactor":1,"timezone":0})",
         "items"},
        {R"({"Type":"ResChar","character":)" + Character() +
             R"(,"taskCollection":[],"dailyTasks":[],"forgeItems":[],"formulaVariation":{},"spells":["x"],)"
             R"("items":[],"maxAtrDefense":1,"movementFactor":1,"timezone":0})",
         "spells"},
        {R"({"Type":"ResChar","character":)" + Character() +
             R"(,"taskCollection":[],"dailyTasks":[],"forgeItems":[],"formulaVariation":{},"spells":[],)"
             R"("items":[],"maxAtrDefense":1,"movementFactor":1,"timezone":"UTC"})",
         "timezone"},
        {R"({"Type":"ResChar","character":)" + Character() +
             R"(,"dailyTasks":[],"forgeItems":[],"formulaVariation":{},"spells":[],)"
             R"("items":[],"maxAtrDefense":1,"movementFactor":1,"timezone":0})",
         "taskCollection"},
    };
    for (const Case& c : cases) {
        Traces().clear();
        Dispatch(c.message);
        EXPECT_NE(Traces().find(std::string("ResChar dropped: member missing or mistyped: ") + c.member),
                  std::string::npos)
            << c.message << "\n" << Traces();
        EXPECT_EQ(G("items").Kind(), VALUE_UNDEFINED) << c.message;
        EXPECT_FALSE(Exists(Player())) << c.message;
        EXPECT_EQ(Count(kObjEntity), 0) << c.message;
    }
}

TEST_F(WorldTest, WorldEntersThePlayersRoomWithThePlayerAndMakesItsEntitiesThere)
{
    ASSERT_TRUE(Begin()) << Log();
    Frame();
    // (Two tiles from the player: a monster beside it would report to a
    // server this test does not run.)
    ASSERT_TRUE(Enter("[" + Monster(2001, 13, 7) + "," + Monster(2002, 14, 9, 5) + "]")) << Traces();
    // The player lived through the room change; the entities were made in
    // the world room, not in the room left behind.
    ASSERT_TRUE(Exists(Player()));
    EXPECT_EQ(M(Player(), v_x), 336);
    const ScriptVar rat = Find(2001);
    ASSERT_TRUE(Exists(rat)) << Traces();
    EXPECT_EQ(M(rat, v_x), 432);
    EXPECT_EQ(M(rat, v_y), 240);
    EXPECT_EQ(S(rat, v_name), "Rat");
    // Made visible by its world; the one of world 5 is hidden, and culling
    // keeps it so from the next step on.
    EXPECT_TRUE(Compiled_GetMember(rat, v_visible).Bool());
    EXPECT_FALSE(Compiled_GetMember(Find(2002), v_visible).Bool());
    Frame();
    EXPECT_TRUE(Compiled_GetMember(rat, v_visible).Bool());
    EXPECT_FALSE(Compiled_GetMember(Find(2002), v_visible).Bool());
    EXPECT_EQ(Count(kObjMonster), 2);
    // The entities are made once: a later room start makes none again.
    CallBuiltin("room_restart", {});
    Frame();
    EXPECT_EQ(Count(kObjMonster), 0);
}

// The presence and movement events, one row each, on the local player
// (tile 10, 7: pixels 336, 240) or on a fresh monster (tile 12, 7: 400,
// 240), registered as $ID.
TEST_F(WorldTest, MovementEventsTurnStepCorrectTeleportAndHide)
{
    ASSERT_TRUE(Begin()) << Log();
    ASSERT_TRUE(Enter()) << Traces();
    struct Row {
        const char* record;
        bool onPlayer;
        const char* face;
        int queue;
        double x, y;  // the last queued step, or the position without one
        double room;  // the room requested, or -1
    } const rows[] = {
        {R"({"event":"move","entityId":$ID,"x":1})", true, "S", 0, 336, 240, -1},
        {R"({"event":"moveSelf","entityId":$ID,"x":1})", true, "S", 1, 368, 240, -1},
        {R"({"event":"updateFace","entityId":$ID,"face":2})", false, "N", 0, 400, 240, -1},
        {R"({"event":"updateFace","entityId":$ID,"face":7})", false, "E", 0, 400, 240, -1},
        {R"({"event":"updateFace","entityId":$ID,"face":5,"y":1})", false, "W", 1, 400, 272, -1},
        {R"({"event":"moveSelf","entityId":$ID,"x":0,"y":-1})", false, "S", 1, 400, 208, -1},
        {R"({"event":"moveSelf","entityId":$ID,"y":1})", false, "S", 1, 400, 272, -1},
        {R"({"event":"move","entityId":$ID,"face":4,"x":-1,"y":1})", false, "W", 1, 368, 272, -1},
        {R"({"event":"move","entityId":$ID,"face":6})", false, "S", 0, 400, 240, -1},
        {R"({"event":"rejectMove","entityId":$ID})", false, "S", 0, 400, 240, -1},
        {R"({"event":"rejectMove","entityId":$ID,"x":3,"y":4})", false, "S", 1, 112, 144, -1},
        {R"({"event":"rejectMove","entityId":$ID,"x":3})", false, "S", 1, 112, 240, -1},
        {R"({"event":"teleportEntity","entityId":$ID,"x":1,"y":2,"worldInd":5})", false, "S", 1, 48, 80, -1},
        {R"({"event":"teleportEntity","entityId":$ID,"x":1,"y":2,"worldInd":5})", true, "S", 1, 48, 80, 10},
        {R"({"event":"move","entityId":999999,"x":1})", false, "S", 0, 400, 240, -1},
    };
    int next = 3000;
    for (const Row& row : rows) {
        Run_PendingRoom() = kRoomNothingPending;
        ScriptVar ins;
        double id = kPlayerId;
        if (row.onPlayer) {
            ins = Player();
            Compiled_CallMethod(Compiled_GetMember(ins, v_applyMoveForce), nullptr, nullptr,
                                ScriptVar(10.0), ScriptVar(7.0));
            Compiled_SetMember(ins, v_movePathSize, ScriptVar(0.0));
            CallBuiltin("ds_queue_clear", {Compiled_GetMember(ins, v_movePath)});
            Compiled_SetMember(ins, v_face, ScriptVar("S"));
        } else {
            id = ++next;
            Dispatch(Deltas(R"({"event":"create","entity":)" + Monster(int(id), 12, 7) + "}"));
            ins = Find(id);
            ASSERT_TRUE(Exists(ins)) << Traces();
        }
        std::string record = row.record;
        const size_t at = record.find("$ID");
        if (at != std::string::npos) record.replace(at, 3, std::to_string(int(id)));
        Traces().clear();
        Dispatch(Deltas(record));
        EXPECT_EQ(S(ins, v_face), row.face) << record;
        EXPECT_EQ(M(ins, v_movePathSize), row.queue) << record;
        const auto last = Last(ins);
        EXPECT_EQ(last.first, row.x) << record;
        EXPECT_EQ(last.second, row.y) << record;
        EXPECT_EQ(double(Run_PendingRoom()), row.room == -1 ? double(kRoomNothingPending) : row.room) << record;
        EXPECT_TRUE(Traces().empty()) << record << ": " << Traces();
    }
}

TEST_F(WorldTest, TeleportPathVisibilityAndDeleteWriteTheirInstance)
{
    ASSERT_TRUE(Begin()) << Log();
    ASSERT_TRUE(Enter("[" + Monster(2001, 12, 7) + "]")) << Traces();
    const ScriptVar rat = Find(2001);
    ASSERT_TRUE(Exists(rat));
    Compiled_SetMember(rat, v_action, ScriptVar("Walk"));
    Dispatch(Deltas(R"({"event":"teleportEntity","entityId":2001,"x":20,"y":21,"worldInd":4},)"
                    R"({"event":"path","entityId":2001,"path":[1,2]},)"
                    R"({"event":"playerVisible","entityId":2001,"visible":false})"));
    EXPECT_EQ(M(rat, v_x), 656);
    EXPECT_EQ(M(rat, v_draw_y), 688);
    EXPECT_EQ(M(rat, v_worldInd), 4);
    EXPECT_EQ(S(rat, v_action), "Stand");
    // Half a second of steps at the game's 60.
    ASSERT_NE(CInstance_Find(rat.Int()), nullptr);
    EXPECT_EQ(CInstance_Find(rat.Int())->GetAlarm(1), 30);
    EXPECT_EQ(Run_PendingRoom(), kRoomNothingPending);
    EXPECT_EQ(Compiled_GetMember(rat, v_path).Length(), 2);
    EXPECT_FALSE(Compiled_GetMember(rat, v_visible).Bool());
    EXPECT_FALSE(Compiled_GetMember(rat, v_override_visible).Bool());

    // The local player's teleport changes the room even when its instance
    // is not found (deactivated here).
    CallBuiltin("instance_deactivate_object", {Player()});
    Dispatch(Deltas(R"({"event":"teleportEntity","entityId":1001,"x":2,"y":2,"worldInd":7})"));
    EXPECT_EQ(Run_PendingRoom(), 22);
    Run_PendingRoom() = kRoomNothingPending;
    CallBuiltin("instance_activate_all", {});

    // delete: gone with its registry entry; an unknown id does nothing.
    Dispatch(Deltas(R"({"event":"delete","entityId":2001},{"event":"delete","entityId":424242})"));
    Frame();
    EXPECT_FALSE(Exists(Find(2001)));
    EXPECT_EQ(Count(kObjMonster), 0);
    EXPECT_TRUE(Exists(Player()));
    EXPECT_TRUE(Traces().find("dropped") == std::string::npos) << Traces();
}

TEST_F(WorldTest, TheDrawnPositionGlidesToTheQueuedPointAndALongQueueCatchesUp)
{
    ASSERT_TRUE(Begin()) << Log();
    ASSERT_TRUE(Enter()) << Traces();
    const ScriptVar player = Player();
    Dispatch(Deltas(R"({"event":"moveSelf","entityId":1001,"y":-1})"));
    Frame();
    // The logical position is on the next tile at once; the drawn one glides.
    EXPECT_EQ(M(player, v_y), 208);
    EXPECT_LT(M(player, v_draw_y), 240);
    EXPECT_GT(M(player, v_draw_y), 238);
    EXPECT_EQ(S(player, v_action), "Walk");
    EXPECT_EQ(S(player, v_face), "N");
    int frames = 1;
    while (frames < 100 && M(player, v_movePathSize) > 0) {
        Frame();
        ++frames;
    }
    // 1 tile a second at 60 steps a second: about 60 frames.
    EXPECT_GE(frames, 59);
    EXPECT_LE(frames, 61);
    EXPECT_EQ(M(player, v_draw_y), 208);
    EXPECT_EQ(M(player, v_draw_x), 336);
    EXPECT_EQ(S(player, v_action), "Stand");

    // A flood of steps: every frame skips one point until two are left.
    std::string flood;
    for (int i = 0; i < 150; ++i) flood += std::string(i ? "," : "") + R"({"event":"moveSelf","entityId":1001,"x":1})";
    Dispatch(Deltas(flood));
    EXPECT_EQ(M(player, v_movePathSize), 150);
    EXPECT_EQ(Last(player).first, 336 + 150 * 32);
    Frames(148);
    EXPECT_EQ(M(player, v_movePathSize), 2);
    EXPECT_EQ(M(player, v_x), 336 + 149 * 32);
}

TEST_F(WorldTest, HostileRecordsAreDroppedWithOneTraceAndTheLoopGoesOn)
{
    ASSERT_TRUE(Begin()) << Log();
    ASSERT_TRUE(Enter("[" + Monster(2001, 12, 7) + "]")) << Traces();
    struct Case {
        std::string event;
        const char* trace;
    } const cases[] = {
        {R"({"event":"create","entity":)" + Monster(2100, 1, 1, 35) + "}", "Entity record dropped: member missing or mistyped: worldInd"},
        {R"({"event":"create","entity":)" + Monster(2101, 1, 1, -1) + "}", "Entity record dropped: member missing or mistyped: worldInd"},
        {R"({"event":"create","entity":{"type":5,"entityId":2102.5,"worldInd":3,"x":1,"y":1}})", "member missing or mistyped: entityId"},
        {R"({"event":"create","entity":{"type":5,"entityId":2103,"worldInd":3,"x":"1","y":1}})", "member missing or mistyped: x"},
        {R"({"event":"create","entity":7})", "member missing or mistyped: record"},
        {R"({"event":"teleportEntity","entityId":1001,"x":1,"y":1,"worldInd":35})", "teleportEntity dropped: member missing or mistyped: worldInd"},
        {R"({"event":"teleportEntity","entityId":1001,"x":1,"y":1,"worldInd":-1})", "teleportEntity dropped: member missing or mistyped: worldInd"},
        {R"({"event":"teleportEntity","entityId":1001,"x":1,"worldInd":2})", "teleportEntity dropped: member missing or mistyped: y"},
        {R"({"event":"move","entityId":"2001","x":1})", "move dropped: member missing or mistyped: entityId"},
        {R"({"event":"move","entityId":2001,"x":"1"})", "move dropped: member missing or mistyped: x"},
        {R"({"event":"updateFace","entityId":2001,"face":8})", "updateFace dropped: member missing or mistyped: face"},
        {R"({"event":"updateFace","entityId":2001,"face":1.5})", "updateFace dropped: member missing or mistyped: face"},
        {R"({"event":"delete","entityId":1e300})", "delete dropped: member missing or mistyped: entityId"},
        {R"({"event":"playerVisible","entityId":2001,"visible":"no"})", "playerVisible dropped: member missing or mistyped: visible"},
        {R"({"event":"path","entityId":2001})", "path dropped: member missing or mistyped: path"},
    };
    const ScriptVar rat = Find(2001);
    for (const Case& c : cases) {
        Traces().clear();
        // The hostile event between two sound ones: both still apply.
        Dispatch(Deltas(R"({"event":"updateFace","entityId":2001,"face":2},)" + c.event +
                        R"(,{"event":"updateFace","entityId":2001,"face":6})"));
        EXPECT_NE(Traces().find(c.trace), std::string::npos) << c.event << "\n" << Traces();
        EXPECT_EQ(S(rat, v_face), "S") << c.event;
        EXPECT_EQ(Run_PendingRoom(), kRoomNothingPending) << c.event;
        EXPECT_EQ(Count(kObjMonster), 1) << c.event;
        EXPECT_EQ(M(Player(), v_x), 336) << c.event;
    }
    // An id that is not a number at all (NaN cannot be written in JSON).
    const ScriptVar nan = CallBuiltin("json_parse", {ScriptVar(R"({"event":"delete","entityId":0})")});
    CallBuiltin("variable_struct_set", {nan, ScriptVar("entityId"), ScriptVar(std::numeric_limits<double>::quiet_NaN())});
    const ScriptVar msg = CallBuiltin("json_parse", {ScriptVar(R"({"Type":"Deltas","deltas":[]})")});
    CallBuiltin("array_push", {Compiled_GetMember(msg, v_deltas), nan});
    Traces().clear();
    DispatchValue(msg);
    EXPECT_NE(Traces().find("delete dropped: member missing or mistyped: entityId"), std::string::npos) << Traces();
    EXPECT_FALSE(Exists(Find(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(WorldTest, RecordsCopyDataOnlyAndASecondCreateReplacesTheFirst)
{
    ASSERT_TRUE(Begin()) << Log();
    ASSERT_TRUE(Enter()) << Traces();
    Dispatch(Deltas(R"({"event":"create","entity":)" +
                    Monster(2001, 12, 7, 3, R"(,"applyMoveAnimate":5,"object_index":3,"id":7,"depth":-9,"hp":40)") +
                    "}"));
    const ScriptVar rat = Find(2001);
    ASSERT_TRUE(Exists(rat)) << Traces();
    EXPECT_TRUE(CallBuiltin("is_method", {Compiled_GetMember(rat, v_applyMoveAnimate)}).Bool());
    EXPECT_EQ(M(rat, v_object_index), kObjMonster);
    EXPECT_EQ(CallBuiltin("variable_instance_get", {rat, ScriptVar("hp")}).Real(), 40);
    EXPECT_NE(Traces().find("applyVariables: member skipped: applyMoveAnimate"), std::string::npos) << Traces();
    EXPECT_NE(Traces().find("applyVariables: member skipped: object_index"), std::string::npos) << Traces();
    EXPECT_NE(Traces().find("applyVariables: member skipped: id"), std::string::npos) << Traces();

    // The same id again: the new instance replaces the old one, with the
    // registry's warning.
    Traces().clear();
    Dispatch(Deltas(R"({"event":"create","entity":)" + Monster(2001, 2, 3, 3, R"(,"hp":12)") + "}"));
    EXPECT_EQ(Count(kObjMonster), 1);
    EXPECT_FALSE(Exists(rat));
    const ScriptVar again = Find(2001);
    EXPECT_EQ(CallBuiltin("variable_instance_get", {again, ScriptVar("hp")}).Real(), 12);
    EXPECT_EQ(M(again, v_x), 80);
    EXPECT_EQ(M(again, v_y), 112);
    EXPECT_NE(Traces().find("Warning! Entity 2001 already exists as instance objMonster:"), std::string::npos)
        << Traces();
    // A player record with the local player's id makes nothing.
    Dispatch(Deltas(R"({"event":"create","entity":)" + Character() + "}"));
    EXPECT_EQ(Count(kObjOtherPlayer), 0);
    EXPECT_EQ(Count(kObjPlayer), 1);
    // An unknown kind is a trace and makes nothing.
    Traces().clear();
    Dispatch(Deltas(R"({"event":"create","entity":{"type":7,"entityId":2200,"worldInd":3,"x":1,"y":1}})"));
    EXPECT_NE(Traces().find("[create]: unkown type for entity: "), std::string::npos) << Traces();
    // So is a type that is no number.
    Traces().clear();
    Dispatch(Deltas(R"({"event":"create","entity":{"type":"5","entityId":2200,"worldInd":3,"x":1,"y":1}})"));
    EXPECT_NE(Traces().find("[create]: unkown type for entity: "), std::string::npos) << Traces();
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_FALSE(Exists(Find(2200)));
}

// The local player walks with the session from room to room: a lost
// connection takes it away with the world, back on the login screen.
TEST_F(WorldTest, TheLocalPlayerEndsWithTheConnection)
{
    ASSERT_TRUE(Begin()) << Log();
    ASSERT_TRUE(Enter("[" + Monster(2001, 12, 7) + "]")) << Traces();
    const int32_t map = CreateDsMap(0);
    DsMap_AddRealByIndex(map, "type", kNetDisconnected);
    DsMap_AddRealByIndex(map, "id", 0);
    Async_PostMapEvent(map, 68);
    Frames(2);
    EXPECT_EQ(Run_CurrentRoomIndex(), 1);
    EXPECT_EQ(Count(kObjEntity), 0);
    EXPECT_EQ(G("playerIns").Real(), kNoone);
    EXPECT_FALSE(Exists(Find(kPlayerId)));
}

TEST_F(WorldTest, EntityFindSeesActiveInstancesOnlyAndTheRegistryFollowsDestruction)
{
    ASSERT_TRUE(Begin()) << Log();
    ASSERT_TRUE(Enter("[" + Monster(2001, 12, 7) + "," + Monster(2002, 14, 7) + "]")) << Traces();
    const ScriptVar rat = Find(2001);
    ASSERT_TRUE(Exists(rat));
    EXPECT_EQ(Find(777).Real(), kNoone);
    CallBuiltin("instance_deactivate_object", {rat});
    // Deactivated: found, but `with` visits nothing, so events skip it.
    Dispatch(Deltas(R"({"event":"updateFace","entityId":2001,"face":2})"));
    CallBuiltin("instance_activate_object", {rat});
    EXPECT_EQ(S(rat, v_face), "S");
    EXPECT_TRUE(Traces().find("dropped") == std::string::npos) << Traces();
    CallBuiltin("instance_destroy", {rat});
    EXPECT_EQ(Find(2001).Real(), kNoone);
    // A registry that is gone finds nothing and reports nothing.
    ASSERT_TRUE(Exists(Find(2002)));
    CallBuiltin("ds_map_destroy", {G("entityIdToInstanceIdMap")});
    EXPECT_EQ(Find(2002).Real(), kNoone);
}


// --- The registry, the records, the queries, the walk, the monsters' sprite
// sets and the item database, row by row.

CompiledVariable v_hp{"hp"};
CompiledVariable v_maxHp{"maxHp"};
CompiledVariable v_depth{"depth"};
CompiledVariable v_collider{"collider"};
CompiledVariable v_premium{"premium"};
CompiledVariable v_expires{"expires"};
CompiledVariable v_sprite_index{"sprite_index"};
CompiledVariable v_image_speed{"image_speed"};
CompiledVariable v_moveSpeed{"moveSpeed"};
CompiledVariable v_hopTime{"hopTime"};
CompiledVariable v_hopTimer{"hopTimer"};
CompiledVariable v_walking{"walking"};
CompiledVariable v_adjacent{"adjacent"};
CompiledVariable v_statusEffects{"statusEffects"};
CompiledVariable v_equip{"equip"};
CompiledVariable v_inv{"inv"};
CompiledVariable v_pvp{"pvp"};
CompiledVariable v_solid{"solid"};
CompiledVariable v_applySprites{"applySprites"};
CompiledVariable v_getSpeed{"getSpeed"};
CompiledVariable v_insCollide{"insCollide"};
CompiledVariable v_moveStep{"moveStep"};
CompiledVariable v_id{"id"};
CompiledVariable v_entityIdToInstanceIdMap{"entityIdToInstanceIdMap"};

ScriptVar Json(const std::string& text) { return CallBuiltin("json_parse", {ScriptVar(text.c_str())}); }
ScriptVar Method(const ScriptVar& ins, const CompiledVariable& name) { return Compiled_GetMember(ins, name); }

class EntityRowsTest : public WorldTest {
protected:
    static ScriptVar Map() { return G("entityIdToInstanceIdMap"); }
    static ScriptVar MapValue(double id) { return CallBuiltin("ds_map_find_value", {Map(), ScriptVar(id)}); }
    static int MapSize() { return CallBuiltin("ds_map_size", {Map()}).Int(); }
    static void Add(double id, const ScriptVar& ins)
    {
        Compiled_CallScript(dvl_Script_EntityAdd, nullptr, nullptr, ScriptVar(id), ins);
    }
    static void Remove(double id, const ScriptVar& ins)
    {
        Compiled_CallScript(dvl_Script_EntityRemove, nullptr, nullptr, ScriptVar(id), ins);
    }
    static void Sweep() { Compiled_CallScript(dvl_Script_EntitySweep, nullptr, nullptr); }
    // A created entity, found by its id.
    ScriptVar Create(const std::string& record)
    {
        Dispatch(Deltas(R"({"event":"create","entity":)" + record + "}"));
        const ScriptVar rec = Json(record);
        return Find(Compiled_GetMember(rec, v_entityId).Real());
    }
    // The id of an instance that no longer exists.
    static ScriptVar DeadInstance()
    {
        const ScriptVar ins = CallBuiltin("instance_create_depth",
                                          {ScriptVar(0.0), ScriptVar(0.0), ScriptVar(0.0), ScriptVar(kObjBlocker)});
        CallBuiltin("instance_destroy", {ins});
        return ins;
    }
    static double Speed(const ScriptVar& ins)
    {
        return Compiled_CallMethod(Method(ins, v_getSpeed), nullptr, nullptr).Real();
    }
    static bool Queue(const ScriptVar& ins, double dx, double dy, bool check)
    {
        return Compiled_CallMethod(Method(ins, v_applyMoveAnimate), nullptr, nullptr, ScriptVar(dx), ScriptVar(dy),
                                   ScriptVar(check))
            .Bool();
    }
    // One frame of the entity's walk, without the rest of the frame.
    static void Walk(const ScriptVar& ins) { Compiled_CallMethod(Method(ins, v_moveStep), nullptr, nullptr); }
    static ScriptVar Make(double object, double x, double y)
    {
        return CallBuiltin("instance_create_depth", {ScriptVar(x), ScriptVar(y), ScriptVar(0.0), ScriptVar(object)});
    }
};

TEST_F(EntityRowsTest, RegistryKeepsOneInstancePerIdProbesDeactivatedOnesAndSweepsOneEntryACall)
{
    ASSERT_TRUE(Begin()) << Log();
    ASSERT_TRUE(Enter("[" + Monster(2001, 13, 2) + "," + Monster(2002, 15, 2) + "," + Monster(2003, 17, 2) + "]"))
        << Traces();
    const ScriptVar a = Find(2001), b = Find(2002), c = Find(2003);
    ASSERT_TRUE(Exists(a) && Exists(b) && Exists(c));

    // The same instance again: nothing changes, nothing is written.
    Traces().clear();
    Add(2001, a);
    EXPECT_TRUE(Traces().empty()) << Traces();
    EXPECT_EQ(MapValue(2001), a);
    // Another instance under a held id: the warning, the holder destroyed
    // (its Clean Up took its own entry), the id on the newcomer.
    Add(2001, b);
    EXPECT_NE(Traces().find("Warning! Entity 2001 already exists as instance objMonster:" +
                            Text(CallBuiltin("string", {a}).Value())),
              std::string::npos)
        << Traces();
    EXPECT_FALSE(Exists(a));
    EXPECT_EQ(MapValue(2001), b);
    // The replaced instance's removal leaves the newcomer's entry.
    Remove(2001, a);
    EXPECT_EQ(MapValue(2001), b);
    Remove(2001, b);
    EXPECT_EQ(MapValue(2001).Kind(), VALUE_UNDEFINED);

    // A deactivated holder is found and stays deactivated, unless an active
    // entity carries its id.
    CallBuiltin("instance_deactivate_object", {c});
    EXPECT_EQ(Find(2003), c);
    EXPECT_FALSE(Exists(c));
    Compiled_SetMember(b, v_entityId, ScriptVar(2003.0));
    EXPECT_EQ(Find(2003), b);
    EXPECT_EQ(MapValue(2003), c);
    Compiled_SetMember(b, v_entityId, ScriptVar(2002.0));
    CallBuiltin("instance_activate_object", {c});

    // A vanished holder: noone, the entry kept until the sweep; an active
    // entity with the id is found instead.
    const ScriptVar dead = DeadInstance();
    CallBuiltin("ds_map_set", {Map(), ScriptVar(2004.0), dead});
    EXPECT_EQ(Find(2004).Real(), kNoone);
    EXPECT_EQ(MapValue(2004), dead);
    Compiled_SetMember(b, v_entityId, ScriptVar(2004.0));
    EXPECT_EQ(Find(2004), b);
    Compiled_SetMember(b, v_entityId, ScriptVar(2002.0));
    // A vanished holder's id given again is a missing key: no warning.
    Traces().clear();
    Add(2004, b);
    EXPECT_TRUE(Traces().empty()) << Traces();
    EXPECT_EQ(MapValue(2004), b);
    CallBuiltin("ds_map_delete", {Map(), ScriptVar(2004.0)});

    // The sweep, called as its time source calls it (no frame runs here),
    // over ids no entity carries (so that the fallback finds none).
    // Empty: nothing happens and its cursor is cleared.
    CallBuiltin("ds_map_clear", {Map()});
    Sweep();
    EXPECT_EQ(MapSize(), 0);
    for (double id : {3001.0, 3002.0, 3003.0}) CallBuiltin("ds_map_set", {Map(), ScriptVar(id), b});
    std::vector<ScriptVar> keys;
    for (ScriptVar k = CallBuiltin("ds_map_find_first", {Map()}); k.Kind() != VALUE_UNDEFINED;
         k = CallBuiltin("ds_map_find_next", {Map(), k}))
        keys.push_back(k);
    ASSERT_EQ(keys.size(), 3u);
    // One entry a call: the third key's vanished holder goes at the third.
    CallBuiltin("ds_map_set", {Map(), keys[2], dead});
    Sweep();
    Sweep();
    EXPECT_EQ(MapSize(), 3);
    Sweep();
    EXPECT_EQ(MapSize(), 2);
    EXPECT_EQ(CallBuiltin("ds_map_exists", {Map(), keys[2]}).Bool(), false);
    // After a deletion the next call starts again at the first key.
    const ScriptVar first = CallBuiltin("ds_map_find_first", {Map()});
    CallBuiltin("ds_map_set", {Map(), first, dead});
    Sweep();
    EXPECT_EQ(MapSize(), 1);
    // Live entries are walked round and kept.
    for (int i = 0; i < 5; ++i) Sweep();
    EXPECT_EQ(MapSize(), 1);
    // The last entry gone: the next call finds nothing and stops.
    const ScriptVar last = CallBuiltin("ds_map_find_first", {Map()});
    CallBuiltin("ds_map_set", {Map(), last, dead});
    Sweep();
    EXPECT_EQ(MapSize(), 0);
    Sweep();
    EXPECT_EQ(MapSize(), 0);
    // Frames sweep on their own: a vanished holder goes within frames.
    CallBuiltin("ds_map_set", {Map(), ScriptVar(2005.0), dead});
    Frames(2);
    EXPECT_EQ(MapSize(), 0);
}

TEST_F(EntityRowsTest, SpawnRowsPlaceCopyAndFinishEachKind)
{
    ASSERT_TRUE(Begin()) << Log();
    ASSERT_TRUE(Enter()) << Traces();
    // Tile (0, 0) is the pixel (16, 16).
    const ScriptVar corner = Create(Monster(2101, 0, 0));
    ASSERT_TRUE(Exists(corner)) << Traces();
    EXPECT_EQ(M(corner, v_x), 16);
    EXPECT_EQ(M(corner, v_y), 16);
    EXPECT_EQ(M(corner, v_movePathSize), 0);

    // An NPC: its record's hit points are replaced by -1; its sprite by name.
    const ScriptVar npc =
        Create(R"({"type":2,"entityId":2102,"worldInd":3,"x":4,"y":4,"hp":50,"maxHp":50,"sprite":"spr_entity_mask"})");
    ASSERT_TRUE(Exists(npc)) << Traces();
    EXPECT_EQ(M(npc, v_hp), -1);
    EXPECT_EQ(M(npc, v_maxHp), -1);
    EXPECT_EQ(M(npc, v_sprite_index), 21);
    const ScriptVar npc2 = Create(R"({"type":2,"entityId":2103,"worldInd":3,"x":4,"y":5,"sprite":"no_such_sprite"})");
    EXPECT_EQ(M(npc2, v_sprite_index), -1);

    // Decor: depth from the session object's y + 50, except the wall rune's;
    // a collision member makes one blocker at the tile's top-left corner.
    const double clientY = double(FirstInstance(kObjClient)->y);
    const int blockers = Count(kObjBlocker);
    const ScriptVar rune = Create(
        R"({"type":3,"entityId":2104,"worldInd":3,"x":2,"y":3,"properties":{"sprite":"sprMwallRune"}})");
    ASSERT_TRUE(Exists(rune)) << Traces();
    EXPECT_EQ(M(rune, v_depth), -80 - 112);
    const ScriptVar wall = Create(
        R"({"type":3,"entityId":2105,"worldInd":3,"x":6,"y":9,"properties":{"sprite":"spr_block","collision":0}})");
    ASSERT_TRUE(Exists(wall)) << Traces();
    EXPECT_EQ(M(wall, v_depth), clientY + 50);
    EXPECT_EQ(M(wall, v_sprite_index), CallBuiltin("asset_get_index", {ScriptVar("spr_block")}).Real());
    EXPECT_EQ(Count(kObjBlocker), blockers + 1);
    const ScriptVar collider = Compiled_GetMember(wall, v_collider);
    EXPECT_EQ(M(collider, v_object_index), kObjBlocker);
    EXPECT_EQ(M(collider, v_x), 6 * 32);
    EXPECT_EQ(M(collider, v_y), 9 * 32);
    // An update of the decor applies the record without a second blocker.
    Dispatch(R"({"Type":"WorldEntities","entities":[{"type":3,"entityId":2105,"worldInd":3,"x":6,"y":9,)"
             R"("properties":{"sprite":"spr_block","collision":0},"tag":"again"}]})");
    EXPECT_EQ(Count(kObjBlocker), blockers + 1);
    // An NPC has no update: its record is traced as of an unknown kind and
    // the NPC keeps what it had.
    Traces().clear();
    Dispatch(R"({"Type":"WorldEntities","entities":[{"type":2,"entityId":2102,"worldInd":3,"x":4,"y":4,)"
             R"("hp":50,"sprite":"no_such_sprite"}]})");
    EXPECT_NE(Traces().find("[update]: unknown type for entity: "), std::string::npos) << Traces();
    EXPECT_EQ(M(npc, v_hp), -1);
    EXPECT_EQ(M(npc, v_sprite_index), 21);

    // Premium: expires truncated to a 64-bit integer, the only member.
    const ScriptVar other = Create(
        R"({"type":1,"entityId":2106,"worldInd":3,"x":3,"y":3,"name":"Cedric","premium":{"expires":1700000000000.75,"tier":3}})");
    ASSERT_TRUE(Exists(other)) << Traces();
    const ScriptVar premium = Compiled_GetMember(other, v_premium);
    EXPECT_EQ(Compiled_GetMember(premium, v_expires).Kind(), VALUE_INT64);
    EXPECT_EQ(Compiled_GetMember(premium, v_expires).Real(), 1700000000000.0);
    EXPECT_EQ(CallBuiltin("variable_struct_names_count", {premium}).Int(), 1);

    // applyVariables: an instance without a queue takes the members; on an
    // entity the pending steps go first.
    const ScriptVar plain = CallBuiltin("instance_create_depth",
                                        {ScriptVar(0.0), ScriptVar(0.0), ScriptVar(0.0), ScriptVar(kObjBlocker)});
    Compiled_CallScript(dvl_Script_applyVariables, nullptr, nullptr, plain, Json(R"({"hp":3,"x":9})"));
    EXPECT_EQ(M(plain, v_hp), 3);
    EXPECT_EQ(M(plain, v_x), 0);
    Queue(corner, 1, 0, false);
    Queue(corner, 1, 0, false);
    ASSERT_EQ(M(corner, v_movePathSize), 2);
    Compiled_CallScript(dvl_Script_applyVariables, nullptr, nullptr, corner, Json(R"({"hp":7})"));
    EXPECT_EQ(M(corner, v_movePathSize), 0);
    EXPECT_EQ(CallBuiltin("ds_queue_size", {Compiled_GetMember(corner, v_movePath)}).Int(), 0);
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(EntityRowsTest, RangeAndFacingRows)
{
    ASSERT_TRUE(Begin()) << Log();
    ASSERT_TRUE(Enter()) << Traces();
    // Two monsters on one row, far from the player; the mask is 32 px wide.
    const ScriptVar a = Create(Monster(2201, 2, 20));
    const ScriptVar b = Create(Monster(2202, 3, 20));
    ASSERT_TRUE(Exists(a) && Exists(b)) << Traces();
    auto place = [](const ScriptVar& ins, double x, double y) {
        Compiled_SetMember(ins, v_x, ScriptVar(x));
        Compiled_SetMember(ins, v_y, ScriptVar(y));
    };
    auto test = [](CompiledFunction fn, const ScriptVar& subject, const ScriptVar& target) {
        return Compiled_CallScript(fn, nullptr, nullptr, subject, target);
    };
    auto point = [](double x, double y) {
        return Json("{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}");
    };
    place(a, 100, 656);
    // Box gaps in pixels (the boxes are 32 wide): b's x = 100 + 32 + gap.
    struct Row {
        CompiledFunction fn;
        double gap;
        bool in;
    } const rows[] = {
        {dvl_Script_inRangeEntity, 32, true},  {dvl_Script_inRangeEntity, 32.5, false},
        {dvl_Script_inRangeLoot, 32, true},    {dvl_Script_inRangeDepot, 33, false},
        {dvl_Script_inRangeShop, 64, true},    {dvl_Script_inRangeShop, 65, false},
        {dvl_Script_inRange, 192, true},       {dvl_Script_inRange, 193, false},
        {dvl_Script_inRangeElement, 0, true},  {dvl_Script_inRangeElement, 1, false},
        {dvl_Script_inRangeElement, -10, true},
    };
    for (const Row& row : rows) {
        place(b, 100 + 32 + row.gap, 656);
        const ScriptVar answer = test(row.fn, a, b);
        EXPECT_EQ(answer.Kind(), VALUE_BOOL) << row.gap;
        EXPECT_EQ(answer.Bool(), row.in) << row.gap;
        // The same instance is always in range.
        EXPECT_TRUE(test(row.fn, a, a).Bool());
        // A subject that names no instance gives undefined.
        EXPECT_EQ(test(row.fn, ScriptVar(kNoone), b).Kind(), VALUE_UNDEFINED);
        EXPECT_EQ(test(row.fn, DeadInstance(), b).Kind(), VALUE_UNDEFINED);
        // Every form of a's id answers alike, the int32 one resolved by the
        // with statement; so do targets that are gone, absent or a point.
        const ScriptVar forms[] = {a, ScriptVar(a.Real()), ScriptVar(int32_t(a.Real()))};
        const ScriptVar targets[] = {b, a, DeadInstance(), ScriptVar(kNoone), point(100 + row.gap, 656)};
        for (const ScriptVar& target : targets) {
            const ScriptVar byWith = test(row.fn, forms[2], target);
            for (const ScriptVar& form : forms) {
                const ScriptVar answer = test(row.fn, form, target);
                EXPECT_EQ(answer.Kind(), byWith.Kind()) << row.gap;
                EXPECT_EQ(answer.Bool(), byWith.Bool()) << row.gap;
            }
        }
        // A deactivated subject names no instance.
        CallBuiltin("instance_deactivate_object", {a});
        for (const ScriptVar& form : forms) EXPECT_EQ(test(row.fn, form, b).Kind(), VALUE_UNDEFINED) << row.gap;
        CallBuiltin("instance_activate_object", {a});
    }
    // Points: inRange floors the distance and writes both traces. The box
    // of a reaches x = 116.
    Traces().clear();
    EXPECT_TRUE(test(dvl_Script_inRange, a, point(116 + 128.4, 656)).Bool());
    EXPECT_NE(Traces().find("aim dist: 128"), std::string::npos) << Traces();
    EXPECT_NE(Traces().find("max aim dist: 128"), std::string::npos) << Traces();
    EXPECT_FALSE(test(dvl_Script_inRange, a, point(116 + 129, 656)).Bool());
    EXPECT_TRUE(test(dvl_Script_inRangeElement, a, point(100, 656)).Bool());
    EXPECT_FALSE(test(dvl_Script_inRangeElement, a, point(100, 700)).Bool());
    EXPECT_TRUE(test(dvl_Script_inRangeEntity, a, point(116 + 32, 656)).Bool());

    // Facing: vectors to direction numbers, numbers to letters.
    struct Face {
        double dx, dy;
        double dir;
        const char* letter;
    } const faces[] = {
        {1, 0, 0, "E"}, {1, -1, 1, "E"}, {0, -1, 2, "N"}, {-1, -1, 3, "W"}, {-1, 0, 4, "W"},
        {-1, 1, 5, "W"}, {0, 1, 6, "S"}, {1, 1, 7, "E"}, {0, 0, 0, "E"},   {5, -0.1, 0, "E"},
    };
    for (const Face& f : faces) {
        const ScriptVar dir =
            Compiled_CallScript(dvl_Script_faceDir, nullptr, nullptr, ScriptVar(f.dx), ScriptVar(f.dy));
        EXPECT_EQ(dir.Real(), f.dir) << f.dx << "," << f.dy;
        EXPECT_EQ(Text(Compiled_CallScript(dvl_Script_scrFaceToCompassStr, nullptr, nullptr, dir).Value()), f.letter)
            << f.dir;
    }
    // A facing index drops its fraction; one outside the table has no letter.
    const struct {
        double face;
        const char* letter;
    } indices[] = {{2.5, "N"}, {7.9, "E"}, {3.0, "W"}};
    for (const auto& row : indices)
        EXPECT_EQ(Text(Compiled_CallScript(dvl_Script_scrFaceToCompassStr, nullptr, nullptr, ScriptVar(row.face)).Value()),
                  row.letter)
            << row.face;
    for (const double face : {8.0, -1.0})
        EXPECT_EQ(Compiled_CallScript(dvl_Script_scrFaceToCompassStr, nullptr, nullptr, ScriptVar(face)).Kind(),
                  VALUE_UNDEFINED)
            << face;
    // Every vector faces as the builtins make it: point_direction from the
    // origin, divided into eighths, round, mod 8. Around the circle by half
    // degrees, on the ties between two eighths, at the ends of the float
    // range, signed zeros, and values that are not plain numbers.
    auto byBuiltins = [](const ScriptVar& dx, const ScriptVar& dy) {
        const ScriptVar d = CallBuiltin("point_direction", {ScriptVar(0.0), ScriptVar(0.0), dx, dy});
        return CallBuiltin("round", {d / ScriptVar(45.0)}) % ScriptVar(8.0);
    };
    std::vector<std::pair<ScriptVar, ScriptVar>> vectors;
    for (int k = 0; k < 720; ++k) {
        const double a = k * M_PI / 360;
        vectors.emplace_back(ScriptVar(std::cos(a) * 3), ScriptVar(-std::sin(a) * 3));
    }
    for (int k = 0; k < 8; ++k) {
        const double a = (22.5 + 45 * k) * M_PI / 180;
        vectors.emplace_back(ScriptVar(std::cos(a)), ScriptVar(-std::sin(a)));
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [dx, dy] : std::vector<std::pair<double, double>>{
             {1e40, 1}, {-1e40, -1e40}, {1, -1e300}, {-0.0, 0.0}, {0.0, -0.0}, {-0.0, -0.0}, {1e-45, 0}, {-1e-300, 5},
             {0, 1e-40}, {nan, 1}, {1, nan}})
        vectors.emplace_back(ScriptVar(dx), ScriptVar(dy));
    vectors.emplace_back(ScriptVar(true), ScriptVar(1.0));
    vectors.emplace_back(ScriptVar(-1.0), ScriptVar(false));
    for (const auto& [dx, dy] : vectors) {
        const ScriptVar got = Compiled_CallScript(dvl_Script_faceDir, nullptr, nullptr, dx, dy);
        const ScriptVar want = byBuiltins(dx, dy);
        SCOPED_TRACE(std::to_string(dx.Real()) + ", " + std::to_string(dy.Real()) + " (kinds " +
                     std::to_string(dx.Kind()) + ", " + std::to_string(dy.Kind()) + ")");
        EXPECT_EQ(got.Kind(), want.Kind());
        EXPECT_TRUE(got.Real() == want.Real() || (std::isnan(got.Real()) && std::isnan(want.Real())));
        EXPECT_EQ(std::signbit(got.Real()), std::signbit(want.Real()));
    }

    // Drops: only those of the player's world within 32 px of its box, by
    // tile column, then row, then instance order.
    const ScriptVar player = Player();
    EXPECT_EQ(Compiled_CallScript(dvl_Script_findDropsInRange, nullptr, nullptr, player).Length(), 0);
    auto drop = [&](int id, int x, int y, int world) {
        return Create(R"({"type":4,"entityId":)" + std::to_string(id) + R"(,"worldInd":)" + std::to_string(world) +
                      R"(,"x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) + R"(,"itemId":1})");
    };
    const ScriptVar below = drop(2301, 10, 8, 3);   // under the player (10, 7)
    const ScriptVar left = drop(2302, 9, 7, 3);     // left of it
    const ScriptVar here = drop(2303, 10, 7, 3);    // on its tile
    drop(2304, 10, 7, 4);                           // on its tile, another world
    drop(2305, 13, 7, 3);                           // three tiles off
    const ScriptVar here2 = drop(2306, 10, 7, 3);   // on its tile, made later
    const ScriptVar found = Compiled_CallScript(dvl_Script_findDropsInRange, nullptr, nullptr, player);
    ASSERT_EQ(found.Length(), 4) << Traces();
    EXPECT_EQ(found[0], left);
    EXPECT_EQ(found[3], below);
    // The two on the player's tile, in the engine's instance order.
    EXPECT_TRUE((found[1] == here && found[2] == here2) || (found[1] == here2 && found[2] == here));
}

TEST_F(EntityRowsTest, WalkRowsOnAVirtualClock)
{
    ASSERT_TRUE(Begin()) << Log();
    ASSERT_TRUE(Enter()) << Traces();
    const ScriptVar rat = Create(Monster(2401, 20, 20));  // (656, 656), far from the player
    ASSERT_TRUE(Exists(rat)) << Traces();
    auto reset = [&] {
        Compiled_CallMethod(Method(rat, v_applyMoveForce), nullptr, nullptr, ScriptVar(20.0), ScriptVar(20.0));
        Walk(rat);  // the forced point is an arrival
        VirtualStepClock::Set(16667);
    };

    // A forced move: placed at once, one point left, the next frame arrives.
    Compiled_CallMethod(Method(rat, v_applyMoveForce), nullptr, nullptr, ScriptVar(3.0), ScriptVar(4.0));
    EXPECT_EQ(M(rat, v_x), 112);
    EXPECT_EQ(M(rat, v_y), 144);
    EXPECT_EQ(M(rat, v_draw_x), 112);
    EXPECT_EQ(M(rat, v_draw_y), 144);
    EXPECT_EQ(M(rat, v_movePathSize), 1);
    Walk(rat);
    EXPECT_EQ(M(rat, v_movePathSize), 0);
    EXPECT_FALSE(Compiled_GetMember(rat, v_walking).Bool());
    EXPECT_TRUE(Compiled_GetMember(rat, v_adjacent).Bool());
    // An empty queue: only the hop timer moves.
    const double timer = M(rat, v_hopTimer);
    Walk(rat);
    EXPECT_EQ(M(rat, v_hopTimer), timer - 1);
    EXPECT_EQ(M(rat, v_draw_x), 112);

    // A diagonal step: each axis at half the straight speed, about 120 frames.
    reset();
    Queue(rat, 1, 1, false);
    Walk(rat);
    EXPECT_NEAR(M(rat, v_draw_x) - 656, 32.0 * 16667 / 1e6 / 2, 1e-6);
    EXPECT_NEAR(M(rat, v_draw_y) - 656, 32.0 * 16667 / 1e6 / 2, 1e-6);
    EXPECT_EQ(M(rat, v_x), 688);
    EXPECT_EQ(S(rat, v_face), "E");
    EXPECT_EQ(S(rat, v_action), "Walk");
    int frames = 1;
    while (frames < 200 && M(rat, v_movePathSize) > 0) {
        Walk(rat);
        ++frames;
    }
    EXPECT_GE(frames, 119);
    EXPECT_LE(frames, 121);
    EXPECT_EQ(M(rat, v_draw_x), 688);
    EXPECT_EQ(M(rat, v_draw_y), 688);

    // A hitch: the move per axis is at most what is left, and a step that
    // covers the distance arrives in that frame.
    reset();
    Queue(rat, -1, 0, false);
    VirtualStepClock::Set(16667 * 30);  // half a second: 16 px
    Walk(rat);
    EXPECT_NEAR(M(rat, v_draw_x), 656 - 16, 0.01);
    EXPECT_EQ(M(rat, v_movePathSize), 1);
    VirtualStepClock::Set(16667 * 100);
    Walk(rat);
    EXPECT_EQ(M(rat, v_draw_x), 624);
    EXPECT_EQ(M(rat, v_movePathSize), 0);
    EXPECT_EQ(S(rat, v_action), "Stand");

    // A horizontal walk leaves depth alone until the arrival; a vertical
    // one sets it at once.
    reset();
    Queue(rat, 1, 0, false);
    Compiled_SetMember(rat, v_depth, ScriptVar(77.0));
    Walk(rat);
    EXPECT_EQ(M(rat, v_depth), 77);
    VirtualStepClock::Set(16667 * 100);
    Walk(rat);
    EXPECT_EQ(M(rat, v_depth), -656 - 688);
    reset();
    Queue(rat, 0, 1, false);
    Compiled_SetMember(rat, v_depth, ScriptVar(77.0));
    Walk(rat);
    EXPECT_EQ(M(rat, v_depth), -688 - 656);

    // Five points, hop time 0: three frames skip a point each, then two
    // are walked.
    reset();
    for (int i = 0; i < 5; ++i) Queue(rat, 1, 0, false);
    const double sizes[] = {4, 3, 2, 2};
    for (double size : sizes) {
        Walk(rat);
        EXPECT_EQ(M(rat, v_movePathSize), size);
    }
    EXPECT_EQ(M(rat, v_x), 656 + 4 * 32);
    EXPECT_NEAR(M(rat, v_draw_x), 656 + 3 * 32 + 2 * 32.0 * 16667 / 1e6, 1e-6);
    // A hop time spaces the skips by hop time + 1 frames.
    reset();
    Compiled_SetMember(rat, v_hopTime, ScriptVar(2.0));
    for (int i = 0; i < 5; ++i) Queue(rat, 1, 0, false);
    const double spaced[] = {4, 4, 4, 3, 3, 3, 2};
    for (double size : spaced) {
        Walk(rat);
        EXPECT_EQ(M(rat, v_movePathSize), size);
    }
    Compiled_SetMember(rat, v_hopTime, ScriptVar(0.0));

    // Hidden: one point a frame, no glide; face, action and depth kept.
    reset();
    for (int i = 0; i < 3; ++i) Queue(rat, 0, -1, false);
    Compiled_SetMember(rat, v_visible, ScriptVar(false));
    Compiled_SetMember(rat, v_face, ScriptVar("W"));
    Compiled_SetMember(rat, v_action, ScriptVar("Walk"));
    Compiled_SetMember(rat, v_depth, ScriptVar(77.0));
    for (int i = 1; i <= 3; ++i) {
        Walk(rat);
        EXPECT_EQ(M(rat, v_movePathSize), 3 - i);
        EXPECT_EQ(M(rat, v_y), 656 - 32 * i);
        EXPECT_EQ(M(rat, v_draw_y), 656 - 32 * i);
    }
    EXPECT_EQ(S(rat, v_face), "W");
    EXPECT_EQ(S(rat, v_action), "Walk");
    EXPECT_EQ(M(rat, v_depth), 77);
    Compiled_SetMember(rat, v_visible, ScriptVar(true));
    // The local player hidden still glides.
    const ScriptVar player = Player();
    Compiled_SetMember(player, v_visible, ScriptVar(false));
    Queue(player, 1, 0, false);
    Walk(player);
    EXPECT_NEAR(M(player, v_draw_x), 336 + 32.0 * 16667 / 1e6, 1e-6);
    EXPECT_EQ(M(player, v_movePathSize), 1);
    Compiled_SetMember(player, v_visible, ScriptVar(true));

    // The speed rule: bonuses of effects and equipment tags, 0.25 to 9.
    Compiled_SetGlobal(v_items, Json(R"([{"tags":[{"id":"boots","action":{"statusEffect":{"moveSpeed":1}}},)"
                                     R"({"id":"x","action":{"statusEffect":{"moveSpeed":1}}}]},)"
                                     R"({"tags":[{"id":"ring","action":{"other":1}}]},{"tags":7}])"));
    struct SpeedRow {
        const char* record;
        double speed;
    } const speeds[] = {
        {R"({"moveSpeed":3})", 3},
        {R"({"moveSpeed":12})", 9},
        {R"({"moveSpeed":0.1})", 0.25},
        {R"({"moveSpeed":1,"statusEffects":[{"moveSpeed":-2}]})", 0.25},
        {R"({"moveSpeed":1,"statusEffects":[{"moveSpeed":0.5},{"id":3},{"moveSpeed":1}]})", 2.5},
        {R"({"moveSpeed":8,"equip":[{"id":0}]})", 9},
        {R"({"moveSpeed":2,"equip":[-4,{"id":0},{"id":1},{"id":2}]})", 4},
        {R"({"moveSpeed":2,"equip":[{"id":99}],"statusEffects":[]})", 2},
    };
    for (const SpeedRow& row : speeds) {
        const ScriptVar ins = Create(Monster(2402, 22, 22));
        Compiled_CallScript(dvl_Script_applyVariables, nullptr, nullptr, ins, Json(row.record));
        EXPECT_DOUBLE_EQ(Speed(ins), row.speed) << row.record;
    }
}

TEST_F(EntityRowsTest, StepChecksRefuseBlockedTilesAndUnfinishedSteps)
{
    ASSERT_TRUE(Begin()) << Log();
    ASSERT_TRUE(Enter()) << Traces();
    const ScriptVar rat = Create(Monster(2501, 20, 20));  // (656, 656)
    ASSERT_TRUE(Exists(rat)) << Traces();
    // What stands on the tile to the right (tile 21, 20), and the answer.
    struct Row {
        const char* what;
        double object;  // -1: none; an entity kind stands at the tile's centre, others at its corner
        const char* pvp;  // the mover's pvp member, or null for none
        bool solid, visible;
        bool accepted;
    } const rows[] = {
        {"nothing", -1, nullptr, false, true, true},
        {"blocker", kObjBlocker, nullptr, false, true, false},
        {"water", 21, nullptr, false, true, true},
        {"solid visible monster", kObjMonster, nullptr, true, true, false},
        {"solid hidden monster", kObjMonster, nullptr, true, false, true},
        {"monster not solid", kObjMonster, nullptr, false, true, true},
        {"PvP border, no pvp member", kObjPvpBlocker, nullptr, false, true, false},
        {"PvP border, timer running", kObjPvpBlocker, R"({"timer":{"pvp":1}})", false, true, false},
        {"PvP border, timer off", kObjPvpBlocker, R"({"timer":{"pvp":0}})", false, true, true},
    };
    for (const Row& row : rows) {
        ScriptVar thing;
        if (row.object == kObjMonster) {
            thing = Create(Monster(2502, 21, 20));
            Compiled_SetMember(thing, v_solid, ScriptVar(row.solid));
            Compiled_SetMember(thing, v_visible, ScriptVar(row.visible));
        } else if (row.object >= 0) {
            thing = Make(row.object, 21 * 32, 20 * 32);
        }
        // (Rows without a pvp member come before the first that sets one.)
        if (row.pvp) Compiled_SetMember(rat, v_pvp, Json(row.pvp));
        const bool accepted = Queue(rat, 1, 0, true);
        EXPECT_EQ(accepted, row.accepted) << row.what;
        EXPECT_EQ(M(rat, v_movePathSize), row.accepted ? 1 : 0) << row.what;
        // The server's steps are queued whatever stands there.
        EXPECT_TRUE(Queue(rat, 1, 0, false)) << row.what;
        if (thing.Kind() != VALUE_UNDEFINED) CallBuiltin("instance_destroy", {thing});
        Compiled_CallMethod(Method(rat, v_applyMoveForce), nullptr, nullptr, ScriptVar(20.0), ScriptVar(20.0));
        Walk(rat);
        ASSERT_EQ(M(rat, v_movePathSize), 0);
    }
    // A step checked while the drawn position is between tiles is refused;
    // two unchecked ones chain from the last queued point.
    EXPECT_TRUE(Queue(rat, 1, 0, false));
    Walk(rat);
    EXPECT_FALSE(Queue(rat, 0, 1, true));
    EXPECT_TRUE(Queue(rat, 0, 1, false));
    EXPECT_EQ(M(rat, v_movePathSize), 2);
    EXPECT_EQ(Last(rat), std::make_pair(688.0, 688.0));
}

TEST_F(EntityRowsTest, MonsterSpriteSetsFollowNameActionAndFace)
{
    ASSERT_TRUE(Begin()) << Log();
    ASSERT_TRUE(Enter()) << Traces();
    const ScriptVar m = Create(Monster(2601, 20, 20));
    ASSERT_TRUE(Exists(m)) << Traces();
    constexpr double kUnchanged = 21;  // the sprite set before each row
    struct Row {
        const char* name;  // null: a name that is no string
        const char* action;
        const char* face;
        double sprite;
    } const rows[] = {
        {"Rat", "Walk", "E", 330},           {"Rat", "Stand", "N", 222},        {"Rat", "Attack", "S", 1026},
        {"Rat", "Walk", "W", 412},           {"Target Dummy", "Walk", "W", 989}, {"Target Dummy", "Stand", "N", 989},
        {"Devourer", "Walk", "E", 2},        {"Devourer", "Stand", "E", 2},      {"Devourer", "Walk", "S", 654},
        {"Cave Beast", "Stand", "E", 44},    {"Beastinder", "Walk", "W", 49},    {"Behemoth", "Walk", "W", 49},
        {"Ron The Bone", "Walk", "N", 1008}, {"Gofnaf The Possesive", "Stand", "S", 144},
        {"Dragondouser", "Walk", "E", 1037}, {"Dwarf", "Stand", "E", 464},       {"Dwarf Guard", "Stand", "E", 821},
        {"Phantom", "Stand", "S", 1047},     {"Tarantula", "Walk", "S", 4},      {"Wolf", "Walk", "S", 123},
        {"dwarf", "Stand", "E", kUnchanged}, {"Rat ", "Stand", "E", kUnchanged}, {nullptr, "Stand", "E", kUnchanged},
        {"Rat", "Stand", "X", kUnchanged},
    };
    for (const Row& row : rows) {
        Compiled_SetMember(m, v_sprite_index, ScriptVar(kUnchanged));
        Compiled_SetMember(m, v_name, row.name ? ScriptVar(row.name) : ScriptVar(5.0));
        Compiled_SetMember(m, v_action, ScriptVar(row.action));
        Compiled_SetMember(m, v_face, ScriptVar(row.face));
        Compiled_CallMethod(Method(m, v_applySprites), nullptr, nullptr);
        EXPECT_EQ(M(m, v_sprite_index), row.sprite) << (row.name ? row.name : "5") << " " << row.action << " "
                                                    << row.face;
        if (row.sprite != kUnchanged) {
            EXPECT_TRUE(CallBuiltin("sprite_exists", {ScriptVar(row.sprite)}).Bool());
        }
    }
    // A numeric facing becomes its letter and stays one.
    Compiled_SetMember(m, v_name, ScriptVar("Rat"));
    Compiled_SetMember(m, v_action, ScriptVar("Stand"));
    Compiled_SetMember(m, v_face, ScriptVar(2.0));
    Compiled_CallMethod(Method(m, v_applySprites), nullptr, nullptr);
    EXPECT_EQ(S(m, v_face), "N");
    EXPECT_EQ(M(m, v_sprite_index), 222);
    // The animation follows the speed and the length of the last step.
    Compiled_SetMember(m, v_moveSpeed, ScriptVar(2.0));
    Compiled_CallMethod(Method(m, v_applySprites), nullptr, nullptr);
    EXPECT_NEAR(M(m, v_image_speed), 5.0, 0.001);
    VirtualStepClock::Set(2 * 16667);
    Compiled_CallMethod(Method(m, v_applySprites), nullptr, nullptr);
    EXPECT_NEAR(M(m, v_image_speed), 10.0, 0.001);
    VirtualStepClock::Set(16667);
    // Before its set-up and with no maximum the monster still draws.
    Compiled_SetMember(m, v_maxHp, ScriptVar(0.0));
    Compiled_SetMember(m, v_hp, ScriptVar(0.0));
    Frames(2);
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_TRUE(Exists(m));
}

TEST_F(EntityRowsTest, ItemDatabaseRows)
{
    ASSERT_TRUE(Begin()) << Log();
    ASSERT_TRUE(Enter()) << Traces();
    Compiled_SetGlobal(v_items, Json(R"([{"name":"Sword","sprite":5,"tags":[{"id":"melee","val":3}]},)"
                                     R"({"sprite":6,"tags":[]},)"
                                     R"({"sprite":7,"tags":[{"id":"potion"},{"id":"x"}]},)"
                                     R"({"sprite":8,"tags":[{"id":"rune"}]},)"
                                     R"({"sprite":9,"tags":[{"id":"potion"},{"id":"rune"}]},)"
                                     R"({"sprite":10,"tags":7}])"));
    auto call = [](CompiledFunction fn, std::vector<ScriptVar> args) {
        std::vector<RValue*> argv;
        for (ScriptVar& a : args) argv.push_back(&a.Value());
        ScriptVar out;
        fn(nullptr, nullptr, out.Value(), int(argv.size()), argv.data());
        return out;
    };
    // item_get by slot and by id alike; a missing member is undefined.
    EXPECT_EQ(call(dvl_Script_item_get, {Json(R"({"id":2,"amt":4})"), ScriptVar("sprite")}).Real(), 7);
    EXPECT_EQ(call(dvl_Script_item_get, {ScriptVar(2.0), ScriptVar("sprite")}).Real(), 7);
    EXPECT_EQ(Text(call(dvl_Script_item_get, {ScriptVar(0.0), ScriptVar("name")}).Value()), "Sword");
    EXPECT_EQ(call(dvl_Script_item_get, {ScriptVar(1.0), ScriptVar("name")}).Kind(), VALUE_UNDEFINED);
    // Ids that are no position: undefined and an empty tag list, one trace each.
    for (const ScriptVar& id : {ScriptVar(6.0), ScriptVar(-1.0), ScriptVar("3"), ScriptVar(kNoone)}) {
        Traces().clear();
        EXPECT_EQ(call(dvl_Script_item_get, {id, ScriptVar("sprite")}).Kind(), VALUE_UNDEFINED);
        EXPECT_EQ(call(dvl_Script_item_tag_get, {id}).Length(), 0);
        EXPECT_NE(Traces().find("Item id not in the item database"), std::string::npos) << Traces();
    }
    struct Has {
        double id;
        const char* tag;
        bool has;
    } const has[] = {
        {1, "potion", false}, {2, "potion", true}, {2, "x", true}, {3, "potion", false},
        {4, "rune", true},    {5, "potion", false}, {0, "melee", true},
    };
    for (const Has& h : has)
        EXPECT_EQ(call(dvl_Script_item_tag_has, {ScriptVar(h.id), ScriptVar(h.tag)}).Bool(), h.has) << h.id << h.tag;

    // The player's usable items: each id once, in the order of its first stack.
    Compiled_SetMember(Player(), v_inv,
                       Json(R"([{"id":2,"amt":1},{"id":0,"amt":1},{"id":3,"amt":1},{"id":2,"amt":5},{"id":4,"amt":1}])"));
    const ScriptVar list = call(dvl_Script_item_filter_tags, {ScriptVar("potion"), ScriptVar("rune")});
    ASSERT_EQ(CallBuiltin("ds_list_size", {list}).Int(), 3);
    EXPECT_EQ(CallBuiltin("ds_list_find_value", {list, ScriptVar(0.0)}).Real(), 2);
    EXPECT_EQ(CallBuiltin("ds_list_find_value", {list, ScriptVar(1.0)}).Real(), 3);
    EXPECT_EQ(CallBuiltin("ds_list_find_value", {list, ScriptVar(2.0)}).Real(), 4);
    CallBuiltin("ds_list_destroy", {list});
    const ScriptVar none = call(dvl_Script_item_filter_tags, {});
    EXPECT_EQ(CallBuiltin("ds_list_size", {none}).Int(), 0);
    CallBuiltin("ds_list_destroy", {none});

    // get_item_info: the record at the position, else -1.
    EXPECT_EQ(call(dvl_Script_get_item_info, {ScriptVar(-1.0)}).Real(), -1);
    EXPECT_EQ(call(dvl_Script_get_item_info, {ScriptVar(6.0)}).Real(), -1);
    EXPECT_EQ(call(dvl_Script_get_item_info, {ScriptVar("3")}).Real(), -1);
    EXPECT_EQ(M(call(dvl_Script_get_item_info, {ScriptVar(0.0)}), v_sprite), 5);
    // hasItem: nothing in an empty list; an id in the last slot is found.
    EXPECT_FALSE(call(dvl_Script_hasItem, {ScriptVar::NewArray(), ScriptVar(1.0)}).Bool());
    EXPECT_TRUE(call(dvl_Script_hasItem, {Compiled_GetMember(Player(), v_inv), ScriptVar(4.0)}).Bool());
    EXPECT_FALSE(call(dvl_Script_hasItem, {Compiled_GetMember(Player(), v_inv), ScriptVar(1.0)}).Bool());
}
}  // namespace
