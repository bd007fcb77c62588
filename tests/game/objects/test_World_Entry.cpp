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

// The same handle type serves both lookups: v_guild and v_playerIns go to the calls for globals,
// v_x or v_face to the calls for instance members. G() below takes a plain name instead and needs
// no handle.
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

// The log hook is a plain function pointer, so its lambda cannot capture the fixture; the text has
// to live where a function without captures can reach it. Traces are appended one after another,
// so tests search for a substring and clear the text before the step they want to judge.
std::string& Traces()
{
    static std::string text;
    return text;
}


// Must stay equal to the entityId written out in Character(), and to the 1001 in the event texts
// of the tests below; otherwise Find(kPlayerId) and those events would mean different entities.
constexpr double kPlayerId = 1001;

// Definitions as the server sends them: structs with an id and a name.
std::string Defs(int n, const char* kind)
{
    // Ids run from 0 and match the position in the array. Defs(2, "item") gives
    // [{"id":0,"name":"item"},{"id":1,"name":"item"}], and n = 0 gives an empty array, since the
    // comma is written only before the second and later entries.
    std::string out = "[";
    for (int k = 0; k < n; ++k)
        out += (k ? "," : "") + std::string(R"({"id":)") + std::to_string(k) + R"(,"name":")" + kind + "\"}";
    return out + "]";
}

// The world is passed as text, not as an int, so that a test can put in values such as 1.5 that
// the game must refuse. Whatever goes into more lands just before the closing brace and so has to
// begin with a comma.
std::string Character(const std::string& world = "3", const std::string& more = "")
{
    return R"({"type":1,"entityId":1001,"worldInd":)" + world + R"(,"x":10,"y":7,"name":"Brenna","level":31)" + more +
           "}";
}

// Builds a complete message that passes the checks with its default arguments. The character is
// inserted as raw JSON, which lets a test replace the whole record, even with an array, while the
// other members stay sound.
std::string ResChar(int items, int spells, int timezone = 0, const std::string& character = Character())
{
    return R"({"Type":"ResChar","character":)" + character + R"(,"taskCollection":[{"id":1}],"dailyTasks":[],)" +
           R"("forgeItems":{"a":1},"spells":)" + Defs(spells, "spell") + R"(,"items":)" + Defs(items, "item") +
           R"(,"maxAtrDefense":100,"movementFactor":1.5,"formulaVariation":{"k":2},"timezone":)" +
           std::to_string(timezone) + "}";
}

// x and y are tiles, while the instances hold pixels at the middle of a 32-pixel tile: tile * 32 +
// 16. Tile (13, 7) therefore becomes (432, 240). As with Character(), more must begin with a
// comma.
std::string Monster(int id, int x, int y, int world = 3, const std::string& more = "")
{
    return R"({"type":5,"entityId":)" + std::to_string(id) + R"(,"worldInd":)" + std::to_string(world) +
           R"(,"x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) + R"(,"name":"Rat")" + more + "}";
}

// The events are given as one text with commas between them and no brackets. They travel in a
// single message, so a test can see how one event affects those after it.
std::string Deltas(const std::string& events) { return R"({"Type":"Deltas","deltas":[)" + events + "]}"; }

// Tests build JSON text with the helpers above, Begin() starts the game, Enter() brings the
// character into its world, and Dispatch() feeds in further messages. Results are then read from
// script globals and instance members through G, M and S, and from the collected log text.
class WorldTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        Dialog_SetHost(&dialogs);
        // Answers for message dialogs are queued ahead of the test. Having them ready does not
        // mean a dialog is expected: tests that must run without one check that dialogs.asked is
        // empty.
        for (int i = 0; i < 16; ++i) dialogs.Expect({DialogKind::Message, "", true, "", "", 0});
        Traces().clear();
        // The console settings outlive the fixture, so the previous hook is kept here and put back
        // in TearDown().
        m_savedHook = Console_Settings().overlayLogHook;
        Console_Settings().overlayLogHook = [](const char* text) { Traces() += text; };
    }
    void TearDown() override
    {
        Console_Settings().overlayLogHook = m_savedHook;
        // Pending dialogs are freed while the host is still set. The host must then be cleared,
        // because it is a member of this fixture and is destroyed with it.
        Dialog_FreePending();
        Dialog_SetHost(nullptr);
        // A teleport may have asked for a room that no frame has entered yet. The request is
        // global state and would otherwise reach the next test.
        Run_PendingRoom() = kRoomNothingPending;
        GameTest::TearDown();
    }

    // The game in the login room.
    bool Begin()
    {
        // The frame counts in the tests rest on this rate: half a second is 30 steps, and one tile
        // a second takes about 60 frames.
        FrameTimer::SetFPS(60);
        if (!StartGame()) return false;
        m_clock.emplace();
        ScriptException_InstallErrorHooks();
        Frame();
        return Run_CurrentRoomIndex() == 1;
    }
    // The login room's status panel stays away: its polls are not this test's.
    bool Frame()
    {
        // Repeated before each step, not done once, so that a panel created or activated since the
        // last frame is put away again. Tests should step through this method or Frames(), not
        // through the base class directly.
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
        // The session object is looked up for each message, so no pointer is held across room
        // changes. A failed ASSERT leaves only this helper, not the calling test, and it also
        // requires the helper to return void.
        CInstance* client = FirstInstance(kObjClient);
        ASSERT_NE(client, nullptr);
        VXObjectBase* self = client;
        Compiled_CallScript(dvl_Script_scrClientJson, self, self, msg);
    }
    // The character in world 3 (room 8) at tile (10, 7), with the room
    // entered and the world's entities made.
    bool Enter(const std::string& entities = "[]")
    {
        // The order matters: ResChar creates the player, World then asks for the room and holds
        // the entities, and the frame carries out the room change that makes them. 255 items and
        // 38 spells are just enough to use each sprite list to its end without the fallback
        // sprite.
        Dispatch(ResChar(255, 38));
        Dispatch(R"({"Type":"World","entities":)" + entities + "}");
        Frame();
        return Run_CurrentRoomIndex() == 8;
    }

    static ScriptVar G(const char* name)
    {
        // A global that does not exist yet gives a default ScriptVar instead of a null pointer, so
        // tests can ask for its Kind() without a check of their own.
        const RValue* v = Global(name);
        return v ? ScriptVar(*v) : ScriptVar();
    }
    static ScriptVar Player() { return Compiled_GetGlobal(v_playerIns); }
    static ScriptVar Find(double id)
    {
        // The lookup goes through the game's own registry script, with no self or other. An
        // unknown id gives noone, which Exists() reports as false.
        return Compiled_CallScript(dvl_Script_EntityFind, nullptr, nullptr, ScriptVar(id));
    }
    // instance_exists is also false for a deactivated instance, so false here does not prove that
    // the instance was destroyed.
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
        // The size is read first because an empty queue has no tail point whose x and y could be
        // read.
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

// 300 items and 40 spells are more than the sprite lists cover. Items from 255 on and spells from
// 38 on must therefore get the fallback 466, while spell 37, the last one covered, still has its
// own 703.
TEST_F(WorldTest, ResCharMakesThePlayerStoresTheDatabasesAndGivesSpritesByPosition)
{
    ASSERT_TRUE(Begin()) << Log();
    Compiled_SetGlobal(v_guild, ScriptVar(7.0));
    // The gate is shut: a ping before ResChar is not measured.
    Dispatch(R"({"Type":"Ping","Time":-1000000})");
    // Zero shows that the first ping was ignored. Had it been measured against a clock that is not
    // negative, the Time of -1000000 would have given at least 1000000, as it does at the end of
    // this test.
    EXPECT_EQ(G("Ping").Real(), 0);

    Dispatch(ResChar(300, 40, -180, Character("3", R"(,"premium":{"expires":1700000000000})")));
    const ScriptVar player = Player();
    ASSERT_TRUE(Exists(player)) << Traces();
    EXPECT_EQ(M(player, v_object_index), kObjPlayer);
    // Tile (10, 7) in pixels: 10 * 32 + 16 = 336 and 7 * 32 + 16 = 240.
    EXPECT_EQ(M(player, v_x), 336);
    EXPECT_EQ(M(player, v_y), 240);
    EXPECT_EQ(M(player, v_entityId), kPlayerId);
    EXPECT_EQ(M(player, v_worldInd), 3);
    EXPECT_EQ(S(player, v_name), "Brenna");
    // Persistence is what carries the player through the room change that the World message
    // brings; an ordinary instance would be left behind in the login room.
    EXPECT_TRUE(CallBuiltin("variable_instance_get", {player, ScriptVar("persistent")}).Bool());
    EXPECT_TRUE(Compiled_GetMember(player, v_override_visible).Bool());
    EXPECT_TRUE(Exists(Find(kPlayerId)));

    EXPECT_EQ(G("items").Length(), 300);
    EXPECT_EQ(G("spells").Length(), 40);
    EXPECT_EQ(G("tasksLists").Length(), 1);
    EXPECT_EQ(G("maxAtrDefense").Real(), 100);
    EXPECT_EQ(G("movementFactor").Real(), 1.5);
    // The message carries no guild, so the 7 set above must be replaced by undefined and not
    // survive from before.
    EXPECT_EQ(G("guild").Kind(), VALUE_UNDEFINED);
    // The message gives minutes and the global holds milliseconds: -180 * 60 * 1000 = -10800000.
    // The sign is kept.
    EXPECT_EQ(G("timezone_server").Real(), -10800000);
    EXPECT_NE(Traces().find("Server timezone: -10800000"), std::string::npos) << Traces();

    const ScriptVar items = G("items"), spells = G("spells");
    // Both sides of each edge are sampled, along with pairs that share a sprite at different
    // positions: items 4 and 160 both have 967, items 131 and 137 both have 671. The defs
    // references are bound to the two locals above, which must outlive the table.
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
    // The fallback must not appear before the list runs out, so a gap anywhere in positions 0 to
    // 254 is caught here.
    for (int k = 0; k < 255; ++k) EXPECT_NE(M(items[k], v_sprite), 466) << k;
    // Every sprite given is one of the game's (the art generator draws them).
    for (const ScriptVar* defs : {&items, &spells})
        for (int k = 0; k < defs->Length(); ++k)
            EXPECT_TRUE(CallBuiltin("sprite_exists", {Compiled_GetMember((*defs)[k], v_sprite)}).Bool()) << k;

    // The gate is open: the ping after it is measured.
    Dispatch(R"({"Type":"Ping","Time":-1000000})");
    EXPECT_GE(G("Ping").Real(), 1000000);
}

// Sprites go by position, so a database shorter than the lists must simply stop early: item 5 and
// spell 1 are the last ones here and still get their own sprites, with no dialog raised on the
// way.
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

// Each message has one bad member and is sound otherwise. The worlds cover both ends of the range
// (35 and -1) and a fraction; the ids cover a fraction, a string and 3000000000, which is above
// the 32-bit limit of 2147483647. One game takes all cases in turn, so anything stored by one
// would show in the next.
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
        // Seven cases in a row name the same member. Without clearing, the trace of an earlier
        // case would satisfy the search even if the current message left none.
        Traces().clear();
        Dispatch(c.message);
        EXPECT_NE(Traces().find(std::string("ResChar dropped: member missing or mistyped: ") + c.member),
                  std::string::npos)
            << c.message << "\n" << Traces();
        // This holds also where items is sound and timezone or taskCollection is at fault: the
        // checks must finish before the first global is written, so a refused message leaves no
        // half-filled state.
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
    // The player is in world 3 and this monster in world 5. It is still created and registered, as
    // Find() shows, and only its visibility differs.
    EXPECT_FALSE(Compiled_GetMember(Find(2002), v_visible).Bool());
    Frame();
    EXPECT_TRUE(Compiled_GetMember(rat, v_visible).Bool());
    EXPECT_FALSE(Compiled_GetMember(Find(2002), v_visible).Bool());
    EXPECT_EQ(Count(kObjMonster), 2);
    // The entities are made once: a later room start makes none again.
    CallBuiltin("room_restart", {});
    Frame();
    // The restart discards both monsters, as they are not persistent. If the World message's
    // entity list were still kept, the new room start would bring the count back to 2.
    EXPECT_EQ(Count(kObjMonster), 0);
}

// The presence and movement events, one row each, on the local player
// (tile 10, 7: pixels 336, 240) or on a fresh monster (tile 12, 7: 400,
// 240), registered as $ID.
TEST_F(WorldTest, MovementEventsTurnStepCorrectTeleportAndHide)
{
    ASSERT_TRUE(Begin()) << Log();
    ASSERT_TRUE(Enter()) << Traces();
    // move and moveSelf give steps relative to the tile, so x = 1 turns 336 into 368; rejectMove
    // and teleportEntity give whole tiles, so x = 3 becomes 3 * 32 + 16 = 112. A coordinate that
    // is left out keeps the present one. The local player ignores move, which reports its own
    // steps back, and answers to moveSelf. Faces 2, 6 and 7 read as N, S and E, while 4 and 5 both
    // read as W.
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
        // No frame is stepped inside this loop, so a room request is only recorded and queued
        // points stay in the queue. The request has to be cleared for each row, or the teleport's
        // room 10 would show up in the row after it.
        Run_PendingRoom() = kRoomNothingPending;
        ScriptVar ins;
        double id = kPlayerId;
        if (row.onPlayer) {
            ins = Player();
            Compiled_CallMethod(Compiled_GetMember(ins, v_applyMoveForce), nullptr, nullptr,
                                ScriptVar(10.0), ScriptVar(7.0));
            // The length is kept in a member of its own beside the queue, so both must be reset
            // together. applyMoveForce first puts the player back on tile (10, 7), where the
            // previous row may have moved it from.
            Compiled_SetMember(ins, v_movePathSize, ScriptVar(0.0));
            CallBuiltin("ds_queue_clear", {Compiled_GetMember(ins, v_movePath)});
            Compiled_SetMember(ins, v_face, ScriptVar("S"));
        } else {
            // A new id for each row gives a monster with an empty queue, facing S, untouched by
            // the rows before it.
            id = ++next;
            Dispatch(Deltas(R"({"event":"create","entity":)" + Monster(int(id), 12, 7) + "}"));
            ins = Find(id);
            ASSERT_TRUE(Exists(ins)) << Traces();
        }
        std::string record = row.record;
        const size_t at = record.find("$ID");
        // The cast to int matters: std::to_string of a double would write 3001.000000. The last
        // row has no $ID, because it aims at an entity that does not exist and checks that this
        // row's monster stays as it was.
        if (at != std::string::npos) record.replace(at, 3, std::to_string(int(id)));
        Traces().clear();
        Dispatch(Deltas(record));
        EXPECT_EQ(S(ins, v_face), row.face) << record;
        EXPECT_EQ(M(ins, v_movePathSize), row.queue) << record;
        const auto last = Last(ins);
        EXPECT_EQ(last.first, row.x) << record;
        EXPECT_EQ(last.second, row.y) << record;
        EXPECT_EQ(double(Run_PendingRoom()), row.room == -1 ? double(kRoomNothingPending) : row.room) << record;
        // Sound events leave no log text, and neither does an event for an unknown id: it is
        // skipped in silence, not reported as dropped.
        EXPECT_TRUE(Traces().empty()) << record << ": " << Traces();
    }
}

TEST_F(WorldTest, TeleportPathVisibilityAndDeleteWriteTheirInstance)
{
    ASSERT_TRUE(Begin()) << Log();
    ASSERT_TRUE(Enter("[" + Monster(2001, 12, 7) + "]")) << Traces();
    const ScriptVar rat = Find(2001);
    ASSERT_TRUE(Exists(rat));
    // Set by hand so that the Stand expected below can only come from the teleport.
    Compiled_SetMember(rat, v_action, ScriptVar("Walk"));
    Dispatch(Deltas(R"({"event":"teleportEntity","entityId":2001,"x":20,"y":21,"worldInd":4},)"
                    R"({"event":"path","entityId":2001,"path":[1,2]},)"
                    R"({"event":"playerVisible","entityId":2001,"visible":false})"));
    // Both positions jump at once, without a glide: 20 * 32 + 16 = 656 and 21 * 32 + 16 = 688.
    EXPECT_EQ(M(rat, v_x), 656);
    EXPECT_EQ(M(rat, v_draw_y), 688);
    EXPECT_EQ(M(rat, v_worldInd), 4);
    EXPECT_EQ(S(rat, v_action), "Stand");
    // Half a second of steps at the game's 60.
    ASSERT_NE(CInstance_Find(rat.Int()), nullptr);
    EXPECT_EQ(CInstance_Find(rat.Int())->GetAlarm(1), 30);
    // World 4 is not the player's world, yet no room is requested: only a teleport of the local
    // player changes the room.
    EXPECT_EQ(Run_PendingRoom(), kRoomNothingPending);
    EXPECT_EQ(Compiled_GetMember(rat, v_path).Length(), 2);
    EXPECT_FALSE(Compiled_GetMember(rat, v_visible).Bool());
    EXPECT_FALSE(Compiled_GetMember(rat, v_override_visible).Bool());

    // The local player's teleport changes the room even when its instance
    // is not found (deactivated here).
    CallBuiltin("instance_deactivate_object", {Player()});
    Dispatch(Deltas(R"({"event":"teleportEntity","entityId":1001,"x":2,"y":2,"worldInd":7})"));
    EXPECT_EQ(Run_PendingRoom(), 22);
    // Cancelled before the Frame() below, which would otherwise carry out the change and take the
    // test out of the world room.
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
    // One frame covers a sixtieth of a tile, 32 / 60 or about 0.53 pixels, so the drawn position
    // should be near 239.47.
    EXPECT_LT(M(player, v_draw_y), 240);
    EXPECT_GT(M(player, v_draw_y), 238);
    EXPECT_EQ(S(player, v_action), "Walk");
    EXPECT_EQ(S(player, v_face), "N");
    // Starts at 1 for the frame already stepped above. The limit of 100 ends the loop if the queue
    // never empties, and the range check below then fails.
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
    // All 150 points arrive in one message with no frame between them, so none has been used up
    // yet. Each step builds on the last queued point, not on the present position, which puts the
    // end 150 tiles away.
    EXPECT_EQ(M(player, v_movePathSize), 150);
    EXPECT_EQ(Last(player).first, 336 + 150 * 32);
    Frames(148);
    EXPECT_EQ(M(player, v_movePathSize), 2);
    // With two points left, the logical position is already on the first of them, the 149th of
    // 150: 336 + 149 * 32 = 5104.
    EXPECT_EQ(M(player, v_x), 336 + 149 * 32);
}

// Each case sends three events in one message. Face 2 turns the rat to N and only the event after
// the bad one turns it back to S, so a loop that stopped at the bad event would leave N behind.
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
        // Still the one monster from Enter(): the refused create events must not leave an instance
        // behind, even one that is only partly filled in.
        EXPECT_EQ(Count(kObjMonster), 1) << c.event;
        EXPECT_EQ(M(Player(), v_x), 336) << c.event;
    }
    // An id that is not a number at all (NaN cannot be written in JSON).
    const ScriptVar nan = CallBuiltin("json_parse", {ScriptVar(R"({"event":"delete","entityId":0})")});
    CallBuiltin("variable_struct_set", {nan, ScriptVar("entityId"), ScriptVar(std::numeric_limits<double>::quiet_NaN())});
    const ScriptVar msg = CallBuiltin("json_parse", {ScriptVar(R"({"Type":"Deltas","deltas":[]})")});
    // The push has to reach the array inside msg itself; the message would otherwise arrive with
    // no events and leave no trace.
    CallBuiltin("array_push", {Compiled_GetMember(msg, v_deltas), nan});
    Traces().clear();
    DispatchValue(msg);
    EXPECT_NE(Traces().find("delete dropped: member missing or mistyped: entityId"), std::string::npos) << Traces();
    EXPECT_FALSE(Exists(Find(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(dialogs.asked.empty());
}

// A record may add plain data such as hp, but must not overwrite the instance's methods or
// built-in identity. applyMoveAnimate therefore has to remain a method although the record gives
// 5, and object_index remains that of the monster although it gives 3.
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
    // rat still holds the handle of the first instance, so this shows that the old one is really
    // gone and not merely missing from the registry. The count above is taken without a frame in
    // between.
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
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_FALSE(Exists(Find(2200)));
}

// The local player walks with the session from room to room: a lost
// connection takes it away with the world, back on the login screen.
TEST_F(WorldTest, TheLocalPlayerEndsWithTheConnection)
{
    // The player is persistent and would outlive the change to the login room by itself. It
    // therefore has to be removed explicitly, along with its registry entry and the playerIns
    // global, which must end up as noone.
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
    ASSERT_TRUE(Enter("[" + Monster(2001, 12, 7) + "]")) << Traces();
    const ScriptVar rat = Find(2001);
    ASSERT_TRUE(Exists(rat));
    EXPECT_EQ(Find(777).Real(), kNoone);
    CallBuiltin("instance_deactivate_object", {rat});
    // Deactivated: found, but `with` visits nothing, so events skip it.
    Dispatch(Deltas(R"({"event":"updateFace","entityId":2001,"face":2})"));
    CallBuiltin("instance_activate_object", {rat});
    EXPECT_EQ(S(rat, v_face), "S");
    EXPECT_TRUE(Traces().find("dropped") == std::string::npos) << Traces();
    // No frame follows, so the registry entry has to go together with the instance; a later lookup
    // must not return a handle to something destroyed.
    CallBuiltin("instance_destroy", {rat});
    EXPECT_EQ(Find(2001).Real(), kNoone);
}

}  // namespace
