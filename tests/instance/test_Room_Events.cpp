// Rooms running writer-made games: the order of the creation, start and end
// events, room changes with persistent instances and rooms, restart and
// end, the step passes and the event recursion guard.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Bcasm.h"
#include "RoomGame_Fixture.h"
#include "ds/DS_Table.h"
#include "file/Async_Request.h"
#include "function/Function_Types.h"
#include "function/Function_Variable.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Event_Perform.h"
#include "instance/Collision.h"
#include "instance/Collision_RTree.h"
#include "instance/Instance_Builtins.h"
#include "instance/Instance_Commands.h"
#include "instance/Instance_Queries.h"
#include "instance/Object_Table.h"
#include "io/Gamepad_Slots.h"
#include "io/IO_WindowInput.h"
#include "room/Camera.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Room_ActiveWalk.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "data/Script_Table.h"
#include "run/Run_Globals.h"
#include "run/Run_Main.h"
#include "script/Builtin_TestCall.h"
#include "sequence/Timeline_Table.h"
#include "script/Builtin_Table.h"
#include "script/Code_Frame.h"
#include "script/GameData_View.h"
#include "script/Object_Family.h"
#include "script/Script_Static.h"
#include "script/Script_Exception.h"
#include "script/Script_Var.h"
#include "sprite/Sprite_Table.h"

namespace {

CInstance* Self(VXObjectBase* self) { return Instance_Cast(self); }

// The instance's x as its name in the log.
std::string X(VXObjectBase* self) { return std::to_string(int(Self(self)->x)); }

GameDataInstance At(int x, const char* object, std::string creationCode = {})
{
    GameDataInstance i;
    i.x = x;
    i.y = 0;
    i.object = object;
    i.creationCode = std::move(creationCode);
    return i;
}

// Logs "<what><x>" for the instance.
EventHandler LogX(std::vector<std::string>* log, std::string what)
{
    return [log, what](VXObjectBase* self) { log->push_back(what + X(self)); };
}

class RoomEventsTest : public RoomGameTest {
protected:
    // obj_a with the creation, start and end events logged; rooms given by
    // the caller.
    GameDataBuilder Game(std::vector<GameDataRoom> rooms, bool persistentA = false)
    {
        GameDataBuilder game;
        GameDataObject a;
        a.name = "obj_a";
        a.persistent = persistentA;
        for (auto [type, sub] : {std::pair{14, 0}, {0, 0}, {1, 0}, {12, 0}, {3, 0}, {7, 2}, {7, 3}, {7, 4}, {7, 5}})
            a.events.push_back({type, sub, EventName("obj_a", type, sub)});
        game.objects.push_back(a);
        game.rooms = std::move(rooms);
        return game;
    }

    std::map<std::string, EventHandler> Handlers()
    {
        return {
            {EventName("obj_a", 14, 0), LogX(&log, "pre")},
            {EventName("obj_a", 0, 0), LogX(&log, "create")},
            {EventName("obj_a", 1, 0), LogX(&log, "destroy")},
            {EventName("obj_a", 12, 0), LogX(&log, "cleanup")},
            {EventName("obj_a", 3, 0), nullptr},
            {EventName("obj_a", 7, 2), LogX(&log, "gamestart")},
            {EventName("obj_a", 7, 3), LogX(&log, "gameend")},
            {EventName("obj_a", 7, 4), LogX(&log, "roomstart")},
            {EventName("obj_a", 7, 5), LogX(&log, "roomend")},
        };
    }
};

GameDataRoom Room(const char* name, std::vector<GameDataInstance> instances, std::string code = {})
{
    GameDataRoom room;
    room.name = name;
    room.instances = std::move(instances);
    room.creationCode = std::move(code);
    return room;
}

TEST_F(RoomEventsTest, GameStartRunsCreationEventsPerInstanceThenGameStartRoomCodeRoomStart)
{
    auto game = Game({Room("r0", {At(10, "obj_a", "cc_10"), At(20, "obj_a", "cc_20")}, "room_code")});
    auto handlers = Handlers();
    handlers["cc_10"] = LogX(&log, "code");
    handlers["cc_20"] = LogX(&log, "code");
    handlers["room_code"] = Note(&log, "roomcode");
    ASSERT_TRUE(Start(game, handlers));
    EXPECT_EQ(Joined(),
              "pre10 create10 code10 pre20 create20 code20 gamestart10 gamestart20 roomcode roomstart10 roomstart20");
    for (CInstance* i = Room_Current()->activeHead; i; i = i->next) EXPECT_TRUE(i->Has(INSTANCE_CREATE_DONE));
}

TEST_F(RoomEventsTest, RoomChangeEndsTheOldRoomAfterTheFrameAndStartsTheNew)
{
    auto game = Game({Room("r0", {At(10, "obj_a")}), Room("r1", {At(30, "obj_a")}, "r1_code")});
    auto handlers = Handlers();
    handlers[EventName("obj_a", 3, 0)] = [this](VXObjectBase* self) {
        log.push_back("step" + X(self));
        if (Run_CurrentRoomIndex() == 0) Room_Goto(1);
    };
    handlers["r1_code"] = Note(&log, "roomcode");
    ASSERT_TRUE(Start(game, handlers));
    log.clear();
    ASSERT_TRUE(Frame());
    // The instance of the non-persistent first room gets its Clean Up when
    // the room is let go.
    EXPECT_EQ(Joined(), "step10 roomend10 cleanup10 pre30 create30 roomcode roomstart30");
    EXPECT_EQ(Run_CurrentRoomIndex(), 1);
    EXPECT_EQ(Instance_Number(kTargetAll), 1);
}

// Input starts afresh in every room, not only the first: a key held and a
// button down across a room change, and the typed text, are gone in the
// room entered, in its Create events already.
TEST_F(RoomEventsTest, ARoomChangeClearsTheInputHeldAcrossIt)
{
    auto game = Game({Room("r0", {At(10, "obj_a")}), Room("r1", {At(30, "obj_a")})});
    auto handlers = Handlers();
    handlers[EventName("obj_a", 0, 0)] = [this](VXObjectBase* self) {
        log.push_back("create" + X(self) + (IO_KeyDown('A') ? "+key" : ""));
    };
    ASSERT_TRUE(Start(game, handlers));
    // Fresh input, seeded by a first snapshot as the first frame does.
    IO_ResetAll();
    IO_UpdateKeyboardMouse();
    IO_OnKeyDown('A', false);
    IO_OnMouseButtonDown(1, 5, 5);
    IO_OnChar('q');
    IO_UpdateKeyboardMouse();
    ASSERT_TRUE(IO_KeyDown('A'));
    ASSERT_TRUE(IO_MouseButtonDown(1, 0));
    log.clear();
    Room_Goto(1);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Run_CurrentRoomIndex(), 1);
    EXPECT_EQ(Joined(), "roomend10 cleanup10 pre30 create30 roomstart30");
    EXPECT_FALSE(IO_KeyDown('A'));
    EXPECT_FALSE(IO_MouseButtonDown(1, 0));
    EXPECT_EQ(IO_InputStringLength(), 0);
    // Nothing of it comes back with the next frame's update either.
    IO_UpdateKeyboardMouse();
    EXPECT_FALSE(IO_KeyDown('A'));
    IO_OnMouseButtonUp(1, 5, 5);
    IO_OnKeyUp('A');
}

// The room's virtual keys are there for its end events and go with the
// room, also one an end event adds.
TEST_F(RoomEventsTest, VirtualKeysLastThroughTheRoomsEndEvents)
{
    auto game = Game({Room("r0", {At(10, "obj_a")}), Room("r1", {At(30, "obj_a")})});
    auto handlers = Handlers();
    int added = -1;
    handlers[EventName("obj_a", 7, 5)] = [this, &added](VXObjectBase*) {
        const VirtualKey* first = IO_VirtualKey(0);
        log.push_back(std::string("roomend") + (first && (first->flags & kVirtualKeyInUse) ? "+key" : ""));
        added = IO_VirtualKeyAdd(0, 0, 8, 8, 'B');
    };
    ASSERT_TRUE(Start(game, handlers));
    // The handle is the slot + 1.
    ASSERT_EQ(IO_VirtualKeyAdd(0, 0, 8, 8, 'A'), 1);
    log.clear();
    Room_Goto(1);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "roomend+key cleanup10 pre30 create30 roomstart30");
    ASSERT_EQ(added, 2);
    EXPECT_EQ(IO_VirtualKey(0)->flags & kVirtualKeyInUse, 0);
    EXPECT_EQ(IO_VirtualKey(1)->flags & kVirtualKeyInUse, 0);
}

// A game of a version-1 data file runs no Clean Up when a room is let go.
TEST_F(RoomEventsTest, VersionOneRoomsLetGoWithoutCleanUp)
{
    auto game = Game({Room("r0", {At(10, "obj_a")}), Room("r1", {At(30, "obj_a")})});
    game.header.majorVersion = 1;
    auto handlers = Handlers();
    handlers[EventName("obj_a", 3, 0)] = [](VXObjectBase*) {
        if (Run_CurrentRoomIndex() == 0) Room_Goto(1);
    };
    ASSERT_TRUE(Start(game, handlers));
    log.clear();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "roomend10 pre30 create30 roomstart30");
    EXPECT_EQ(Run_CurrentRoomIndex(), 1);
}

TEST_F(RoomEventsTest, RestartEndsTheGameAndStartsTheFirstRoomWithGameStart)
{
    auto game = Game({Room("r0", {At(10, "obj_a")}), Room("r1", {At(30, "obj_a")})}, true);
    ASSERT_TRUE(Start(game, Handlers()));
    Room_Goto(1);
    ASSERT_TRUE(Frame());
    log.clear();
    Game_RequestRestart();
    ASSERT_TRUE(Frame());
    // Persistent: 10 travelled into r1 after r1's own 30; both get Room
    // End, Game End, and Clean Up as persistent instances; then r0 starts
    // again.
    EXPECT_EQ(Joined(), "roomend30 roomend10 gameend30 gameend10 cleanup30 cleanup10 pre10 create10 gamestart10 "
                        "roomstart10");
    EXPECT_EQ(Run_CurrentRoomIndex(), 0);
    // The persistent instances did not survive the restart.
    EXPECT_EQ(Instance_Number(kTargetAll), 1);
}

// A start held for a debugger enters no room: nothing runs and the first
// room stays pending, also across a frame's room change. Once the hold is
// lifted the room is entered as a start enters it, Game Start included.
TEST_F(RoomEventsTest, AStartHeldForADebuggerEntersTheFirstRoomWithGameStartOnceLetGo)
{
    static bool held;
    held = true;
    Run_SetFirstRoomHold([] { return held; });
    struct Unhold {
        ~Unhold() { Run_SetFirstRoomHold(nullptr); }
    } unhold;
    auto game = Game({Room("r0", {At(10, "obj_a")}), Room("r1", {At(30, "obj_a")})});
    ASSERT_TRUE(Start(game, Handlers()));
    EXPECT_EQ(Joined(), "");
    EXPECT_EQ(Room_Current(), nullptr);
    EXPECT_EQ(Run_PendingRoom(), 0);
    EXPECT_FALSE(Run_EnterHeldFirstRoom());
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "");
    EXPECT_EQ(Run_PendingRoom(), 0);

    held = false;
    EXPECT_TRUE(Run_EnterHeldFirstRoom());
    EXPECT_EQ(Joined(), "pre10 create10 gamestart10 roomstart10");
    EXPECT_EQ(Run_CurrentRoomIndex(), 0);
    EXPECT_FALSE(Run_EnterHeldFirstRoom());
}

// A restart announces the pads already attached, so that the restarted game
// hears of them: one "gamepad discovered" system event per connected slot.
TEST_F(RoomEventsTest, RestartAnnouncesTheAttachedPads)
{
    struct OnePad final : GamepadBackend {
        bool Running() override { return true; }
        std::vector<PlatformGamepadDevice> Scan(bool) override
        {
            PlatformGamepadDevice d;
            d.id = 1;
            d.xinput = true;
            return {d};
        }
        bool ReadXInput(int32_t, PlatformXInputState* out) override
        {
            *out = {};
            return true;
        }
        bool ReadRaw(int32_t, PlatformRawState*) override { return false; }
        void Rumble(int32_t, float, float) override {}
    } pad;
    struct Restore {
        ~Restore()
        {
            Gamepad_Shutdown();
            Gamepad_SetBackend(nullptr);
        }
    } restore;
    Gamepad_SetBackend(&pad);
    Gamepad_Start();
    static int s_announced;
    const auto handOut = [] {
        s_announced = 0;
        Async_HandOut([](int32_t kind, int32_t map) {
            if (kind == 75) ++s_announced;
            DsMap_DestroyIndex(map);
        });
    };
    handOut();
    EXPECT_EQ(s_announced, 1);  // the discovery itself
    auto game = Game({Room("r0", {At(10, "obj_a")})});
    ASSERT_TRUE(Start(game, Handlers()));
    handOut();
    Game_RequestRestart();
    ASSERT_TRUE(Frame());
    handOut();
    EXPECT_EQ(s_announced, 1);
}

// The legacy joystick events come from the game controllers read raw:
// joystick 1 pushed left with button 2 down raises Mouse events 16 and 22;
// a second controller pushed right and down raises 32 and 34. A controller
// unplugged raises nothing more, and controllers plugged in again are found
// once the device change asks the pass to look again.
TEST_F(RoomEventsTest, JoystickEventsFollowTheRawControllers)
{
    struct TwoSticks final : GamepadBackend {
        bool attached = true;
        bool Running() override { return true; }
        std::vector<PlatformGamepadDevice> Scan(bool) override
        {
            if (!attached) return {};
            PlatformGamepadDevice a, b;
            a.id = 1;
            b.id = 2;
            a.guid[0] = 1;
            b.guid[0] = 2;
            return {a, b};
        }
        bool ReadXInput(int32_t, PlatformXInputState*) override { return false; }
        bool ReadRaw(int32_t id, PlatformRawState* out) override
        {
            if (!attached) return false;
            out->buttons.assign(8, 0.0f);
            if (id == 1) {
                out->axes = {-1.0f, 0.0f};
                out->buttons[1] = 1;
            } else {
                out->axes = {0.9f, 0.8f};
            }
            return true;
        }
        void Rumble(int32_t, float, float) override {}
    } sticks;
    struct Restore {
        ~Restore()
        {
            Gamepad_Shutdown();
            Gamepad_SetBackend(nullptr);
        }
    } restore;
    Gamepad_SetBackend(&sticks);
    Gamepad_Start();
    auto game = Game({Room("r0", {At(10, "obj_a")})});
    for (int sub : {16, 17, 18, 19, 21, 22, 31, 32, 33, 34, 37})
        game.objects[0].events.push_back({6, sub, EventName("obj_a", 6, sub)});
    auto handlers = Handlers();
    for (int sub : {16, 17, 18, 19, 21, 22, 31, 32, 33, 34, 37})
        handlers[EventName("obj_a", 6, sub)] = Note(&log, "joy" + std::to_string(sub));
    ASSERT_TRUE(Start(game, handlers));
    Joystick_Scan();
    log.clear();
    Gamepad_Update(true);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "joy16 joy22 joy32 joy34");

    sticks.attached = false;
    Gamepad_NoteDeviceChange();
    Gamepad_Update(true);
    log.clear();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "");

    // The slot table hands its pads out again last freed first: the two
    // controllers come back as joysticks 2 and 1.
    sticks.attached = true;
    Gamepad_NoteDeviceChange();
    Joystick_Scan();
    Gamepad_Update(true);
    log.clear();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "joy17 joy19 joy31 joy37");
}

TEST_F(RoomEventsTest, GameEndPrintsTheLineAndEndsTheLoop)
{
    // Called twice in the step: the line once, with the first code; the
    // process exits with the last code given.
    auto game = Game({Room("r0", {At(10, "obj_a")})});
    auto handlers = Handlers();
    handlers[EventName("obj_a", 3, 0)] = [](VXObjectBase* self) {
        int id;
        ASSERT_TRUE(Function_Find("game_end", &id));
        for (double value : {3.0, 5.0}) {
            ScriptVar result;
            RValue code = RValue_Undefined();
            code.InitReal(value);
            RValue* args[1] = {&code};
            Builtin_Call(self, self, result.Value(), 1, id, args);
        }
    };
    ASSERT_TRUE(Start(game, handlers));
    EXPECT_FALSE(Frame());
    const std::string log = Log();
    const size_t line = log.find("###game_end###");
    ASSERT_NE(line, std::string::npos);
    EXPECT_EQ(log.compare(line, 16, "###game_end###3\n"), 0);
    EXPECT_EQ(log.find("###game_end###", line + 1), std::string::npos);
    EXPECT_EQ(Runner_ExitCode(), 5);
    Runner_ExitCode() = 0;
}

TEST_F(RoomEventsTest, StepCountEqualsFrameCountAndNewInstancesWaitForTheNextPass)
{
    auto game = Game({Room("r0", {At(10, "obj_a")})});
    auto handlers = Handlers();
    int steps = 0;
    handlers[EventName("obj_a", 3, 0)] = [&](VXObjectBase* self) {
        ++steps;
        log.push_back("step" + X(self));
        if (Self(self)->x == 10 && steps == 1) Instance_CreateAtDepth(0, 50, 0, 0, nullptr);
    };
    game.objects[0].events.push_back({3, 2, EventName("obj_a", 3, 2)});
    handlers[EventName("obj_a", 3, 2)] = LogX(&log, "endstep");
    ASSERT_TRUE(Start(game, handlers));
    log.clear();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "step10 pre50 create50 endstep10 endstep50");
    for (int f = 0; f < 9; ++f) ASSERT_TRUE(Frame());
    EXPECT_EQ(steps, 10 + 9);
}

TEST_F(RoomEventsTest, DestroyTwiceRunsDestroyAndCleanUpOnce)
{
    auto game = Game({Room("r0", {At(10, "obj_a")})});
    auto handlers = Handlers();
    handlers[EventName("obj_a", 3, 0)] = [](VXObjectBase* self) {
        Instance_Destroy(self);
        Instance_Destroy(self);
    };
    ASSERT_TRUE(Start(game, handlers));
    log.clear();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "destroy10 cleanup10");
    EXPECT_EQ(Room_Current()->activeCount, 0);
    EXPECT_EQ(CInstance_Find(100001), nullptr);
}

TEST_F(RoomEventsTest, RoomGotoInTheFirstCreateSwitchesBeforeTheFirstFrame)
{
    auto game = Game({Room("r0", {At(10, "obj_a")}, "r0_code"), Room("r1", {At(30, "obj_a")})});
    auto handlers = Handlers();
    handlers[EventName("obj_a", 0, 0)] = [this](VXObjectBase* self) {
        log.push_back("create" + X(self));
        if (Run_CurrentRoomIndex() == 0) Room_Goto(1);
    };
    handlers["r0_code"] = Note(&log, "roomcode");
    ASSERT_TRUE(Start(game, handlers));
    // While the change is pending, Game Start and Room Start of the first
    // room are filtered out; its creation code still runs.
    EXPECT_EQ(Joined(), "pre10 create10 roomcode roomend10 cleanup10 pre30 create30 roomstart30");
    EXPECT_EQ(Run_CurrentRoomIndex(), 1);
}

// The room order's neighbours: none past either end or for a number that
// is no room. A request past either end is reported and ends the game;
// room requests after it are refused with a console line.
TEST_F(RoomEventsTest, RoomOrderNeighboursAndRequestsPastTheEnds)
{
    auto game = Game({Room("r0", {At(10, "obj_a")}), Room("r1", {}), Room("r2", {})});
    ASSERT_TRUE(Start(game, Handlers()));
    struct Case {
        const char* name;
        double room, answer;
    } const cases[] = {
        {"room_next", 0, 1},      {"room_next", 1, 2},      {"room_next", 2, -1},     {"room_next", 7, -1},
        {"room_next", -1, -1},    {"room_previous", 2, 1},  {"room_previous", 0, -1}, {"room_previous", 7, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Builtin_TestCall(c.name, {ScriptVar(c.room)}).Real(), c.answer) << c.name << " " << c.room;
    {
        ErrorSuppressScope guard;
        Builtin_TestCall("room_goto_previous", {});
        EXPECT_TRUE(guard.Failed());
    }
    EXPECT_EQ(Run_PendingRoom(), kRoomEndAfterError);
    Builtin_TestCall("room_goto", {ScriptVar(1.0)});
    EXPECT_EQ(Run_PendingRoom(), kRoomEndAfterError);
    EXPECT_NE(Log().find("Unable to change room when exiting the game\n"), std::string::npos);
    Run_PendingRoom() = kRoomNothingPending;
    Builtin_TestCall("room_goto", {ScriptVar(2.0)});
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Run_CurrentRoomIndex(), 2);
    {
        ErrorSuppressScope guard;
        Builtin_TestCall("room_goto_next", {});
        EXPECT_TRUE(guard.Failed());
    }
    EXPECT_EQ(Run_PendingRoom(), kRoomEndAfterError);
    Run_PendingRoom() = kRoomNothingPending;
}

TEST_F(RoomEventsTest, PersistentInstanceCrossesThreeRoomsWithItsLayerName)
{
    GameDataBuilder game = Game({Room("r0", {At(10, "obj_p")}), Room("r1", {}), Room("r2", {At(70, "obj_a")})});
    game.objects.push_back({.name = "obj_p", .depth = 5, .persistent = true,
                            .events = {{0, 0, EventName("obj_p", 0, 0)}}});
    game.rooms[0].instanceLayerName = "Front";
    game.rooms[0].instanceLayerDepth = 5;
    game.rooms[0].instanceLayerId = 7;
    game.rooms[2].instanceLayerName = "Front";
    game.rooms[2].instanceLayerId = 9;
    game.rooms[2].instanceLayerDepth = -100;
    auto handlers = Handlers();
    handlers[EventName("obj_p", 0, 0)] = LogX(&log, "pcreate");
    ASSERT_TRUE(Start(game, handlers));
    CInstance* p = CInstance_Find(100001);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(CLayerManager::GetLayerFromID(Room_Current(), p->layer)->name, "Front");

    Room_Goto(1);
    ASSERT_TRUE(Frame());
    ASSERT_EQ(CInstance_Find(100001), p);
    CLayer* made = CLayerManager::GetLayerFromID(Room_Current(), p->layer);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name, "Front");
    EXPECT_EQ(made->depth, 5);  // made at the instance's depth

    Room_Goto(2);
    ASSERT_TRUE(Frame());
    ASSERT_EQ(CInstance_Find(100001), p);
    CLayer* front = CLayerManager::GetLayerFromID(Room_Current(), p->layer);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->id, 9);  // the room's own layer of that name
    EXPECT_EQ(Instance_Number(kTargetAll), 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "pcreate10"), 1);
}

TEST_F(RoomEventsTest, RevisitingAPersistentRoomRunsRoomStartButNoCreate)
{
    GameDataBuilder game = Game({Room("r0", {At(10, "obj_a")}, "r0_code"), Room("r1", {})});
    game.rooms[0].persistent = true;
    auto handlers = Handlers();
    handlers["r0_code"] = Note(&log, "roomcode");
    ASSERT_TRUE(Start(game, handlers));
    CInstance* kept = CInstance_Find(100001);
    kept->x = 15;
    Room_Goto(1);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(CInstance_Find(100001), nullptr);  // stored with its room
    EXPECT_EQ(Instance_Number(0), 0);
    log.clear();
    Room_Goto(0);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "roomstart15");
    EXPECT_EQ(CInstance_Find(100001), kept);
    EXPECT_EQ(Instance_Number(0), 1);
}

TEST_F(RoomEventsTest, TheThirtyThirdNestedEventRaisesTheRecursionError)
{
    GameDataBuilder game = Game({Room("r0", {At(10, "obj_a")})});
    game.objects[0].events.push_back({7, 10, EventName("obj_a", 7, 10)});
    auto handlers = Handlers();
    int depth = 0, deepest = 0;
    handlers[EventName("obj_a", 7, 10)] = [&](VXObjectBase* self) {
        ++depth;
        deepest = std::max(deepest, depth);
        if (depth < 40) PerformEvent(self, self, 0, 7, 10);
        --depth;
    };
    ASSERT_TRUE(Start(game, handlers));
    Error_State().showDialogs = false;
    PerformEvent(CInstance_Find(100001), nullptr, 0, 7, 10);
    EXPECT_EQ(deepest, 32);
    EXPECT_EQ(Event_Depth(), 0);
    EXPECT_NE(Log().find("PerformEvent recursion depth failure - check for infinite loops, check objects for "
                         "parenting"),
              std::string::npos);
    Error_ResetRun();
    Error_State() = ErrorState{};
}

// What an event finds when it starts, and what it leaves behind on purpose
// (a location field, argument_relative, the error flag) to show that the
// next event of the pass starts clean all the same.
struct EventState {
    CurrentEvent current;
    int32_t depth;
    bool relative;
    ErrorLocation location;
    bool errorOccurred;
};

EventState Observe()
{
    return EventState{Event_Current(), Event_Depth(), Event_ArgumentRelative(), Error_Location(),
                      Error_State().errorOccurred};
}

void Litter()
{
    Event_ArgumentRelative() = true;
    Error_State().errorOccurred = true;
    Error_Location().action = 99;
}

TEST_F(RoomEventsTest, AStepPassHandsEachEventTheStateOfItsOwnDispatch)
{
    GameDataBuilder game;
    game.objects.push_back(
        {.name = "obj_a", .parent = {}, .events = {{3, 0, EventName("obj_a", 3, 0)}, {7, 10, EventName("obj_a", 7, 10)}}});
    game.objects.push_back({.name = "obj_b", .parent = {}, .events = {{3, 0, EventName("obj_b", 3, 0)}}});
    game.rooms = {Room("r0", {At(10, "obj_a"), At(20, "obj_a"), At(30, "obj_b")})};
    std::vector<std::pair<std::string, EventState>> seen;
    std::map<std::string, EventHandler> handlers;
    handlers[EventName("obj_a", 3, 0)] = [&](VXObjectBase* self) {
        seen.emplace_back("step" + X(self), Observe());
        Litter();
        if (Self(self)->x == 10) {
            PerformEvent(self, self, 0, 7, 10);
            seen.emplace_back("back" + X(self), Observe());
        }
    };
    handlers[EventName("obj_a", 7, 10)] = [&](VXObjectBase* self) { seen.emplace_back("user" + X(self), Observe()); };
    handlers[EventName("obj_b", 3, 0)] = [&](VXObjectBase* self) { seen.emplace_back("step" + X(self), Observe()); };
    ASSERT_TRUE(Start(game, handlers));

    const CurrentEvent outside{7, 8, 9};
    Event_Current() = outside;
    Event_ArgumentRelative() = true;
    Error_Location().action = 5;
    const ErrorLocation before = Error_Location();
    HandleStep(0);

    struct Expected {
        const char* who;
        CurrentEvent current;
        int32_t depth;
    };
    const Expected expected[] = {
        {"step10", {0, 3, 0}, 1}, {"user10", {0, 7, 10}, 2}, {"back10", {0, 3, 0}, 1},
        {"step20", {0, 3, 0}, 1}, {"step30", {1, 3, 0}, 1},
    };
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t k = 0; k < seen.size(); ++k) {
        SCOPED_TRACE(expected[k].who);
        const EventState& s = seen[k].second;
        EXPECT_EQ(seen[k].first, expected[k].who);
        EXPECT_EQ(s.current.object, expected[k].current.object);
        EXPECT_EQ(s.current.type, expected[k].current.type);
        EXPECT_EQ(s.current.subtype, expected[k].current.subtype);
        EXPECT_EQ(s.depth, expected[k].depth);
        EXPECT_EQ(s.location.objectIndex, expected[k].current.object);
        EXPECT_EQ(s.location.eventType, expected[k].current.type);
        EXPECT_EQ(s.location.eventNumber, expected[k].current.subtype);
        // What an event leaves behind reaches only the events it runs
        // itself (the location) and itself once they return; never the
        // next event of the pass.
        const bool nested = seen[k].first == "user10", back = seen[k].first == "back10";
        EXPECT_EQ(s.location.action, nested || back ? 99 : 5);
        EXPECT_EQ(s.relative, back);
        EXPECT_FALSE(s.errorOccurred);
    }
    // The pass leaves everything as it found it.
    EXPECT_EQ(Event_Current().object, outside.object);
    EXPECT_EQ(Event_Current().type, outside.type);
    EXPECT_EQ(Event_Current().subtype, outside.subtype);
    EXPECT_EQ(Event_Depth(), 0);
    EXPECT_TRUE(Event_ArgumentRelative());
    EXPECT_EQ(Error_Location().action, before.action);
    EXPECT_EQ(Error_Location().objectIndex, before.objectIndex);
    EXPECT_EQ(Error_Location().eventType, before.eventType);
    Event_Current() = CurrentEvent{};
    Event_ArgumentRelative() = false;
    Error_State() = ErrorState{};
}

TEST_F(RoomEventsTest, ThePassesNestingCountsTowardsTheRecursionGuard)
{
    GameDataBuilder game = Game({Room("r0", {At(10, "obj_a")})});
    game.objects[0].events.push_back({7, 10, EventName("obj_a", 7, 10)});
    auto handlers = Handlers();
    int depth = 0, deepest = 0;
    handlers[EventName("obj_a", 3, 0)] = [&](VXObjectBase* self) { PerformEvent(self, self, 0, 7, 10); };
    handlers[EventName("obj_a", 7, 10)] = [&](VXObjectBase* self) {
        deepest = std::max(deepest, ++depth);
        if (depth < 40) PerformEvent(self, self, 0, 7, 10);
        --depth;
    };
    ASSERT_TRUE(Start(game, handlers));
    HandleStep(0);
    EXPECT_EQ(deepest, 31);  // the Step event is the first of the 32 levels
    EXPECT_EQ(Event_Depth(), 0);
    Error_ResetRun();
    Error_State() = ErrorState{};
}

TEST_F(RoomEventsTest, ARoomChangeFromAStepEventStopsThatPassForEveryOtherInstance)
{
    GameDataBuilder game = Game({Room("r0", {At(10, "obj_a"), At(20, "obj_a"), At(30, "obj_p")}), Room("r1", {})});
    game.objects.push_back(
        {.name = "obj_p", .persistent = true, .parent = {}, .events = {{3, 0, EventName("obj_p", 3, 0)}}});
    auto handlers = Handlers();
    handlers[EventName("obj_a", 3, 0)] = [&](VXObjectBase* self) {
        log.push_back("step" + X(self));
        Room_Goto(1);
    };
    handlers[EventName("obj_p", 3, 0)] = LogX(&log, "pstep");
    ASSERT_TRUE(Start(game, handlers));
    log.clear();
    HandleStep(0);
    EXPECT_EQ(Joined(), "step10");
}

std::vector<std::string>* g_wallpaperLog = nullptr;
void NoteWallpaper()
{
    if (g_wallpaperLog) g_wallpaperLog->push_back("wallpaper");
}

// The live-wallpaper link is the update's last phase: a room change that
// stops the update skips it with the End Step events.
TEST_F(RoomEventsTest, ARoomChangeStopsTheUpdateBeforeTheWallpaperLink)
{
    GameDataBuilder game = Game({Room("r0", {At(10, "obj_a")}), Room("r1", {})});
    game.objects[0].events.push_back({3, 2, EventName("obj_a", 3, 2)});
    auto handlers = Handlers();
    bool leave = false;
    handlers[EventName("obj_a", 3, 0)] = [&](VXObjectBase*) {
        if (leave) Room_Goto(1);
    };
    handlers[EventName("obj_a", 3, 2)] = LogX(&log, "endstep");
    ASSERT_TRUE(Start(game, handlers));
    Run_SetWallpaperPass(NoteWallpaper);
    g_wallpaperLog = &log;

    log.clear();
    Run_Update();
    EXPECT_EQ(Joined(), "endstep10 wallpaper");
    leave = true;
    log.clear();
    Run_Update();
    EXPECT_EQ(Joined(), "");
    g_wallpaperLog = nullptr;
}

// The animation walk reads the next instance before each visit: an instance
// made behind that one is walked to in the same walk, one made while the
// last instance is visited is not.
TEST_F(RoomEventsTest, InstancesMadeDuringTheAnimationWalkJoinItOnlyBehindTheNextOne)
{
    GameDataBuilder game = Game({Room("r0", {At(10, "obj_a"), At(20, "obj_a")})});
    game.objects[0].events.push_back({7, 7, EventName("obj_a", 7, 7)});
    auto handlers = Handlers();
    handlers[EventName("obj_a", 0, 0)] = nullptr;
    handlers[EventName("obj_a", 14, 0)] = nullptr;
    bool made = false;
    handlers[EventName("obj_a", 7, 7)] = [&](VXObjectBase* self) {
        log.push_back("anim" + X(self));
        const int x = int(Self(self)->x);
        if (!made && x == 10) Instance_CreateAtDepth(0, 30, 0, 0, nullptr);
        if (!made && x == 30) {
            Instance_CreateAtDepth(0, 40, 0, 0, nullptr);
            made = true;
        }
    };
    ASSERT_TRUE(Start(game, handlers));
    log.clear();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "anim10 anim20 anim30");
    log.clear();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "anim10 anim20 anim30 anim40");
}

// The walk over the room's active instances against the plain walk along
// the links, when visits unlink and append instances.
TEST_F(RoomEventsTest, TheActiveWalkVisitsWhatTheWalkAlongTheLinksVisits)
{
    GameDataBuilder game = Game({Room("r0", {At(10, "obj_a"), At(20, "obj_a"), At(30, "obj_a"), At(40, "obj_a")})});
    auto handlers = Handlers();
    ASSERT_TRUE(Start(game, handlers));
    CRoom* room = Room_Current();
    auto instance = [&](int x) {
        for (CInstance* i = room->activeHead; i; i = i->next)
            if (int(i->x) == x) return i;
        return static_cast<CInstance*>(nullptr);
    };
    CInstance* at30 = instance(30);
    CInstance* at40 = instance(40);
    ASSERT_TRUE(at30 && at40);
    std::vector<int> visited;
    auto record = [&](CInstance* i) { visited.push_back(int(i->x)); };

    // Visiting 20 unlinks 30 and appends it again: the walk goes on with
    // 30 (read before the visit) at its new place, the end.
    for (ActiveInstanceWalk walk(room, Instance_PrefetchPassFields); CInstance* i = walk.Next();) {
        record(i);
        if (int(i->x) == 20) {
            room->UnlinkInstance(at30);
            room->AppendActive(at30);
        }
    }
    EXPECT_EQ(visited, (std::vector<int>{10, 20, 30}));

    // Now 10 20 40 30. Visiting 20 unlinks 40, the next one: the walk still
    // visits 40 and, as the links walk does, stops there (unlinking cleared
    // its links).
    visited.clear();
    for (ActiveInstanceWalk walk(room, Instance_PrefetchPassFields); CInstance* i = walk.Next();) {
        record(i);
        if (int(i->x) == 20) room->UnlinkInstance(at40);
    }
    EXPECT_EQ(visited, (std::vector<int>{10, 20, 40}));
    room->AppendActive(at40);

    // The array stays in step with the links through the changes.
    visited.clear();
    for (ActiveInstanceWalk walk(room, Instance_PrefetchPassFields); CInstance* i = walk.Next();) record(i);
    std::vector<int> linked;
    for (CInstance* i = room->activeHead; i; i = i->next) linked.push_back(int(i->x));
    EXPECT_EQ(visited, linked);
    EXPECT_EQ(linked, (std::vector<int>{10, 20, 30, 40}));
}

TEST_F(RoomEventsTest, EventsWhileARoomChangeIsPendingOnlyRunForPersistentInstances)
{
    GameDataBuilder game = Game({Room("r0", {At(10, "obj_a"), At(20, "obj_p")}), Room("r1", {})});
    game.objects.push_back({.name = "obj_p", .persistent = true,
                            .events = {{7, 10, EventName("obj_p", 7, 10)}, {3, 0, EventName("obj_p", 3, 0)}}});
    game.objects[0].events.push_back({7, 10, EventName("obj_a", 7, 10)});
    auto handlers = Handlers();
    handlers[EventName("obj_a", 3, 0)] = [](VXObjectBase*) { Room_Goto(1); };
    handlers[EventName("obj_a", 7, 10)] = LogX(&log, "user");
    handlers[EventName("obj_p", 7, 10)] = LogX(&log, "user");
    handlers[EventName("obj_p", 3, 0)] = LogX(&log, "pstep");
    ASSERT_TRUE(Start(game, handlers));
    log.clear();
    Room_Goto(1);
    PerformEvent(CInstance_Find(100001), nullptr, 0, 7, 10);
    PerformEvent(CInstance_Find(100002), nullptr, 1, 7, 10);
    PerformEvent(CInstance_Find(100002), nullptr, 1, 3, 0);  // Step is not among the allowed types
    EXPECT_EQ(Joined(), "user20");
}

TEST_F(RoomEventsTest, AlarmsOutsideRoomAndAnimationEndPasses)
{
    GameDataBuilder game = Game({Room("r0", {At(10, "obj_a"), At(20, "obj_a")})});
    for (auto [type, sub] : {std::pair{2, 0}, {2, 1}, {7, 0}, {7, 7}})
        game.objects[0].events.push_back({type, sub, EventName("obj_a", type, sub)});
    auto handlers = Handlers();
    handlers[EventName("obj_a", 0, 0)] = [](VXObjectBase* self) {
        CInstance* i = Self(self);
        if (i->x == 10) {
            i->SetAlarm(0, 3);
            i->SetAlarm(1, 0);
        }
    };
    int frame = 0;
    handlers[EventName("obj_a", 2, 0)] = [&](VXObjectBase* self) { log.push_back("alarm0@" + std::to_string(frame)); };
    handlers[EventName("obj_a", 2, 1)] = Note(&log, "alarm1");
    handlers[EventName("obj_a", 7, 0)] = [&](VXObjectBase* self) { log.push_back("outside@" + std::to_string(frame)); };
    int animationEnds = 0;
    handlers[EventName("obj_a", 7, 7)] = [&](VXObjectBase*) { ++animationEnds; };
    // The instance at 20 walks out of the room, comes back, and leaves
    // again.
    handlers[EventName("obj_a", 3, 0)] = [&](VXObjectBase* self) {
        CInstance* i = Self(self);
        if (i->x == 10) return;
        const float path[] = {20, -5, -6, 5, -5};
        i->SetPosition(frame < 5 ? path[frame] : -5, 0);
    };
    ASSERT_TRUE(Start(game, handlers));
    log.clear();
    for (frame = 0; frame < 6; ++frame) ASSERT_TRUE(Frame());
    // Alarm 0 set to 3 fires in the third alarm pass; alarm 1 set to 0
    // never fires. Outside Room runs once per leaving.
    EXPECT_EQ(Joined(), "outside@1 alarm0@2 outside@4");
    EXPECT_EQ(CInstance_Find(100001)->GetAlarm(0), -1);
    EXPECT_EQ(CInstance_Find(100001)->GetAlarm(1), -1);
    // Without a sprite the frame count is 0: every step wraps.
    EXPECT_EQ(animationEnds, 2 * 6);
}

// Outside View of a version-2 game follows the view's camera, not the
// view record: with the camera moved 1000 to the right, the instance at 100
// is outside view 0 and the one at 1200 inside. A point instance (no
// sprite) is outside when it lies outside the camera's rectangle.
TEST_F(RoomEventsTest, OutsideViewFollowsTheViewsCamera)
{
    GameDataRoom room = Room("r0", {At(100, "obj_a"), At(1200, "obj_a")});
    room.width = 2000;
    room.flags |= 1;  // views enabled
    room.views.resize(8);
    room.views[0].enabled = true;
    GameDataBuilder game = Game({room});
    game.objects[0].events.push_back({7, 40, EventName("obj_a", 7, 40)});
    auto handlers = Handlers();
    handlers[EventName("obj_a", 7, 40)] = LogX(&log, "outside");
    ASSERT_TRUE(Start(game, handlers));
    CCamera* camera = Camera_Manager().GetCamera(Room_Current()->views[0].cameraId);
    ASSERT_NE(camera, nullptr);
    log.clear();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "outside1200");
    camera->SetViewRect(1000, 0, 640, 480);
    log.clear();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "outside100");
}

TEST_F(RoomEventsTest, TimelinesRunTheirMomentsByPositionAndSpeed)
{
    GameDataBuilder game = Game({Room("r0", {At(10, "obj_a")})});
    GameDataTimeline tl{"tl", {}};
    auto handlers = Handlers();
    int pass = 0;
    for (int t : {0, 5, 10}) {
        const std::string code = "dvl_Timeline_tl_" + std::to_string(t);
        tl.moments.push_back({t, code});
        // The moment's time is the current event's subtype while it runs.
        handlers[code] = [&](VXObjectBase*) {
            log.push_back(std::to_string(Event_Current().subtype) + "@" + std::to_string(pass));
            EXPECT_EQ(Event_Current().type, kTimelineEventType);
        };
    }
    game.timelines.push_back(tl);
    ASSERT_TRUE(Start(game, handlers)) << Log();
    const int32_t index = TimeLine_Find("tl");
    ASSERT_EQ(index, 0);
    CInstance* i = CInstance_Find(100001);

    struct Case {
        float start, speed;
        const char* expected;
    } const cases[] = {
        {0, 1, "0@1 5@6 10@11"},
        {0, 3, "0@1 5@2 10@4"},
        {10, -4, "10@1 5@2 0@3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        log.clear();
        i->SetTimelineIndex(index);
        i->SetTimelinePosition(c.start);
        i->SetTimelinePreviousPosition(c.start);
        i->SetTimelineSpeed(c.speed);
        i->instanceFlags |= INSTANCE_TIMELINE_RUNNING;
        for (pass = 1; pass <= 12; ++pass) ASSERT_TRUE(Frame());
        EXPECT_EQ(Joined(), c.expected);
    }
}

// An error inside a moment names the moment's time and the timeline; a
// moment that deletes its own timeline finishes its code, and the walk over
// the timeline's moments ends with it.
TEST_F(RoomEventsTest, MomentErrorsNameTheTimelineAndAMomentMayDeleteItsTimeline)
{
    GameDataBuilder game = Game({Room("r0", {At(10, "obj_a")})});
    game.timelines.push_back(GameDataTimeline{"tl_boom", {{1, "dvl_Timeline_tl_boom_1"}, {2, "dvl_Timeline_tl_boom_2"}}});
    auto handlers = Handlers();
    handlers["dvl_Timeline_tl_boom_1"] = [&](VXObjectBase*) {
        log.push_back("one");
        Error_Raise("boom");
        EXPECT_EQ(Builtin_TestCall("timeline_delete", {ScriptVar(0.0)}).Real(), 1);
    };
    handlers["dvl_Timeline_tl_boom_2"] = [&](VXObjectBase*) { log.push_back("two"); };
    ASSERT_TRUE(Start(game, handlers)) << Log();
    CInstance* i = CInstance_Find(100001);
    i->SetTimelineIndex(0);
    i->SetTimelineSpeed(2);
    i->instanceFlags |= INSTANCE_TIMELINE_RUNNING;
    log.clear();
    Frame();
    EXPECT_EQ(Joined(), "one");
    EXPECT_NE(Log().find("ERROR in\naction number 1\nat time step1\nof time line tl_boom:\n\n\nboom"),
              std::string::npos)
        << Log();
    EXPECT_FALSE(TimeLine_Exists(0));
}

TEST_F(RoomEventsTest, AnInstanceTheRoomLetGoNeverReentersTheCollisionTree)
{
    GameDataBuilder game = Game({Room("r0", {At(10, "obj_a")}), Room("r1", {At(30, "obj_a")})});
    game.objects[0].solid = true;
    ASSERT_TRUE(Start(game, Handlers()));
    CInstance* gone = CInstance_Find(100001);
    Room_Goto(1);
    ASSERT_TRUE(Frame());
    // Still reachable (a script value could hold it), but its room is gone.
    ASSERT_EQ(CInstance_Find(100001), nullptr);
    // Moving it or testing a place with it puts it on no collision list: the
    // lists would otherwise hold it after the collector frees it.
    gone->SetPosition(50, 50);
    Place_Free(gone, 60, 60);
    EXPECT_FALSE(gone->collisionDirtyLink.Linked());
    Place_Free(CInstance_Find(100002), 0, 0);
    EXPECT_FALSE(gone->Has(INSTANCE_IN_COLLISION_TREE));
}

// The number of entries the collision tree holds for the instance, after
// the pending box updates.
int TreeEntries(CInstance* instance)
{
    Collision_FlushDirty();
    struct Count {
        CInstance* of;
        int n = 0;
    } count{instance};
    RTree* tree = Collision_Tree();
    tree->Search(tree->RootCover(), [](CInstance* candidate, void* context) {
        auto* c = static_cast<Count*>(context);
        if (candidate == c->of) ++c->n;
        return true;
    }, &count);
    return count.n;
}

// Tests that give instances a box, so that they stand in the collision tree.
struct BoxSprite {
    int32_t index = Sprite_AddBox(16, 16, 0, 0, 1, 0);
    ~BoxSprite() { Sprite_Shutdown(); }
};

TEST_F(RoomEventsTest, ACarriedInstanceMergingIntoAStoredOneLeavesTheOthersCarriedIn)
{
    GameDataBuilder game =
        Game({Room("r0", {At(10, "obj_a"), At(20, "obj_p"), At(30, "obj_p")}), Room("r1", {})});
    game.objects[0].solid = true;
    game.objects.push_back({.name = "obj_p", .solid = true, .persistent = true, .events = {}});
    game.rooms[0].persistent = true;
    // A name too long to live inside the string object itself.
    game.rooms[0].instanceLayerName = "A layer name longer than the small-string buffer";
    ASSERT_TRUE(Start(game, Handlers()));
    CInstance* stored = CInstance_Find(100001);
    CInstance* first = CInstance_Find(100002);
    CInstance* second = CInstance_Find(100003);
    BoxSprite box;
    for (CInstance* i : {stored, first, second}) i->SetSprite(box.index);
    Room_Goto(1);
    ASSERT_TRUE(Frame());
    ASSERT_EQ(CInstance_Find(100002), first);
    // The stored instance of r0 stands for one with the first carried
    // instance's id (records of two rooms naming the same id).
    stored->id = first->id;
    Room_Goto(0);
    ASSERT_TRUE(Frame());
    // The stored instance took the first one's state; the second still
    // joined the room, on its layer.
    EXPECT_EQ(CInstance_Find(100002), stored);
    EXPECT_EQ(stored->objectIndex, 1);
    ASSERT_EQ(CInstance_Find(100003), second);
    const CLayer* layer = CLayerManager::GetLayerFromID(Room_Current(), second->layer);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->name, "A layer name longer than the small-string buffer");
    // Both stand in the persistent object's lists (step events, counts).
    EXPECT_EQ(Instance_Number(1), 2);
    EXPECT_EQ(Instance_Number(kTargetAll), 2);
    // The stored instance keeps one entry in the collision tree, moving with
    // it: an entry left behind would outlive the instance.
    EXPECT_EQ(TreeEntries(stored), 1);
    stored->SetPosition(300, 300);
    EXPECT_EQ(TreeEntries(stored), 1);
}

TEST_F(RoomEventsTest, ACarriedInstanceIsListedOnceInEveryRoom)
{
    GameDataBuilder game = Game({Room("r0", {At(20, "obj_p")}), Room("r1", {}), Room("r2", {})});
    game.objects.push_back(
        {.name = "obj_p", .solid = true, .persistent = true, .events = {{3, 0, EventName("obj_p", 3, 0)}}});
    auto handlers = Handlers();
    handlers[EventName("obj_p", 3, 0)] = LogX(&log, "step");
    ASSERT_TRUE(Start(game, handlers));
    BoxSprite box;
    CInstance* p = CInstance_Find(100001);
    p->SetSprite(box.index);
    for (int room : {1, 2, 0}) {
        SCOPED_TRACE(room);
        Room_Goto(room);
        ASSERT_TRUE(Frame());
        log.clear();
        ASSERT_TRUE(Frame());
        // One Step event per frame, one count, one tree entry that moves
        // with it (an entry left behind would outlive the instance).
        EXPECT_EQ(Joined(), "step20");
        EXPECT_EQ(Instance_Number(1), 1);
        EXPECT_EQ(TreeEntries(p), 1);
        p->SetPosition(p->x, p->y + 40);
        EXPECT_EQ(TreeEntries(p), 1);
        // Back in r0, whose layer names its id in the room record, the
        // layer lists it once.
        const CLayer* layer = CLayerManager::GetLayerFromID(Room_Current(), p->layer);
        ASSERT_NE(layer, nullptr);
        int held = 0;
        for (const CLayerElement* e = layer->first; e; e = e->next)
            held += e->kind == LAYER_ELEMENT_INSTANCE && static_cast<const CLayerInstanceElement*>(e)->instanceId == p->id;
        EXPECT_EQ(held, 1);
    }
}

TEST_F(RoomEventsTest, AnInstanceChangedAndDeactivatedInOneStepIsListedOnceWhenActivatedAgain)
{
    GameDataBuilder game = Game({Room("r0", {At(10, "obj_a")})});
    game.objects.push_back({.name = "obj_b", .events = {{3, 0, EventName("obj_b", 3, 0)}}});
    auto handlers = Handlers();
    handlers[EventName("obj_a", 3, 0)] = [](VXObjectBase* self) {
        Instance_Change(self, 1, false);
        Self(self)->Deactivate();
    };
    handlers[EventName("obj_b", 3, 0)] = LogX(&log, "bstep");
    ASSERT_TRUE(Start(game, handlers));
    CInstance* i = CInstance_Find(100001);
    ASSERT_TRUE(Frame());
    EXPECT_TRUE(i->Has(INSTANCE_IN_DEACTIVATED_LIST));
    EXPECT_EQ(Object_Data(1)->instances.count, 0);  // a deactivated instance is in no object list
    i->Activate();
    ASSERT_TRUE(Frame());
    log.clear();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "bstep10");
    EXPECT_EQ(Instance_Number(1), 1);
}

// The first instance a target names: all gives the room's first active
// instance; an id finds its instance even when deactivated; an object gives
// its listed instances first, then one changed into it this step, then one
// being activated this step, and never one that stays deactivated.
TEST_F(RoomEventsTest, TheFirstInstanceOfATargetFollowsTheTargetsWalk)
{
    GameDataBuilder game = Game({Room("r0", {At(10, "obj_a"), At(20, "obj_b")})});
    game.objects.push_back({.name = "obj_b"});
    ASSERT_TRUE(Start(game, Handlers()));
    CInstance* a = CInstance_Find(100001);
    CInstance* b = CInstance_Find(100002);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Instance_FindFirstById(nullptr, nullptr, -3), a);
    EXPECT_EQ(Instance_FindFirstById(nullptr, nullptr, 0), a);
    EXPECT_EQ(Instance_FindFirstById(nullptr, nullptr, -4), nullptr);

    a->Deactivate();
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(a->Has(INSTANCE_IN_DEACTIVATED_LIST));
    EXPECT_EQ(Instance_FindFirstById(nullptr, nullptr, 100001), a);
    EXPECT_EQ(Instance_FindFirstById(nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(Instance_FindFirstById(nullptr, nullptr, -3), b);

    a->Activate();
    EXPECT_EQ(Instance_FindFirstById(nullptr, nullptr, 0), a);
    b->ChangeObject(0);
    EXPECT_EQ(Instance_FindFirstById(nullptr, nullptr, 0), b);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Instance_FindFirstById(nullptr, nullptr, 0), Object_Data(0)->instancesWithDescendants.first->item);
}

}  // namespace

namespace {

int g_reportedExit = -1;

// event_perform and event_user run the event as the engine's own dispatches
// do: an exception the event throws goes to the uncaught-exception report
// and never reaches the calling script's try; event_perform_object leaves
// it to the caller.
TEST_F(RoomEventsTest, PerformedEventsReportTheirExceptionsAsUncaught)
{
    GameDataBuilder game = Game({Room("r0", {At(10, "obj_a")})});
    game.objects[0].events.push_back({7, 13, EventName("obj_a", 7, 13)});
    auto handlers = Handlers();
    handlers[EventName("obj_a", 7, 13)] = [&](VXObjectBase*) {
        log.push_back("user3");
        throw VXDVLException(ScriptVar(7.0).Value());
    };
    ASSERT_TRUE(Start(game, handlers));
    CInstance* a = CInstance_Find(100001);
    ASSERT_TRUE(a);
    ScriptException_SetExitAction([](int code) { g_reportedExit = code; });
    struct Case {
        const char* name;
        std::vector<ScriptVar> args;
        bool reported;
    };
    const Case cases[] = {
        {"event_user", {ScriptVar(3.0)}, true},
        {"event_perform", {ScriptVar(7.0), ScriptVar(13.0)}, true},
        {"event_perform_object", {ScriptVar(0.0), ScriptVar(7.0), ScriptVar(13.0)}, false},
    };
    for (const Case& c : cases) {
        log.clear();
        g_reportedExit = -1;
        Error_State() = ErrorState{};
        Error_State().showDialogs = false;
        bool caught = false;
        try {
            Builtin_TestCall(c.name, c.args, a);
        } catch (const VXDVLException& e) {
            caught = true;
            EXPECT_EQ(e.Value().val, 7.0) << c.name;
        }
        EXPECT_EQ(Joined(), "user3") << c.name;
        EXPECT_EQ(caught, !c.reported) << c.name;
        EXPECT_EQ(g_reportedExit, c.reported ? 1 : -1) << c.name;
    }
    ScriptException_SetExitAction(nullptr);
    Error_ResetRun();
    Error_State() = ErrorState{};
}

// event_inherited outside any object's event names no object to take the
// parent of: the builtin and the direct entry raise the dispatch error.
TEST_F(RoomEventsTest, EventInheritedWithoutARunningObjectEventRaises)
{
    GameDataBuilder game = Game({Room("r0", {At(10, "obj_a")})});
    ASSERT_TRUE(Start(game, Handlers()));
    CInstance* a = CInstance_Find(100001);
    ASSERT_TRUE(a);
    Error_State().showDialogs = false;
    ASSERT_EQ(Event_Current().object, -1);
    Builtin_TestCall("event_inherited", {}, a);
    EXPECT_NE(Log().find("Attempt to dispatch event on non-instance object"), std::string::npos);
    Error_ResetRun();
    Error_State() = ErrorState{};
}

}  // namespace

namespace {

// A script the game gives as bytecode is found from its methods as a
// compiled one is: its function number comes back, and `method` binds it
// anew (rather than handing the unbound method back).
TEST_F(RoomEventsTest, MethodsOfABytecodeScriptKnowTheirScript)
{
    GameDataBuilder game = Game({Room("r0", {At(10, "obj_a")})});
    GameDataBytecode body;
    body.name = "dvl_Script_scr_vm";
    std::string error;
    ASSERT_TRUE(Bcasm_Assemble("push.d 5\nconv.d.v\nret.v\n", &body.program, &error)) << error;
    game.bytecode.push_back(body);
    game.scripts.push_back({"scr_vm", "dvl_Script_scr_vm"});
    ASSERT_TRUE(Start(game, Handlers()));
    int id;
    if (!Function_Find("method_get_index", &id)) Function_Types_Init();
    const double script = kFunctionIdScript;
    ASSERT_EQ(Script_Count(), 1);
    ASSERT_NE(Script_Data(0), nullptr);
    ASSERT_EQ(GameData_Script(0), Script_Data(0));
    ASSERT_NE(Script_BytecodeEntry(Script_Data(0)), nullptr) << Log();
    ScriptVar unbound = Builtin_TestCall("method", {ScriptVar(), ScriptVar(script)});
    ASSERT_EQ(unbound.Kind(), VALUE_OBJECT);
    ASSERT_NE(static_cast<CScriptRef*>(unbound.Value().obj)->codeEntry, nullptr);
    EXPECT_EQ(Builtin_TestCall("method_get_index", {unbound}).Real(), script);
    EXPECT_EQ(Method_GetScriptIndex(static_cast<CScriptRef*>(unbound.Value().obj)), int32_t(script));

    CInstance* a = CInstance_Find(100001);
    ASSERT_TRUE(a);
    ScriptVar bound = Builtin_TestCall("method", {ScriptVar(100001.0), unbound});
    ASSERT_EQ(bound.Kind(), VALUE_OBJECT);
    EXPECT_NE(bound.Value().obj, unbound.Value().obj);
    EXPECT_EQ(Builtin_TestCall("method_get_self", {bound}).Real(), 100001.0);
    EXPECT_EQ(Builtin_TestCall("method_get_index", {bound}).Real(), script);
    Method_ForgetUnbound();
}

}  // namespace

namespace {

// variable_instance_exists by object or id passes over instances that are
// destroyed, being destroyed or deactivated.
TEST_F(RoomEventsTest, VariableInstanceExistsSkipsInstancesOnTheirWayOut)
{
    GameDataBuilder game = Game({Room("r0", {At(10, "obj_a")})});
    ASSERT_TRUE(Start(game, Handlers()));
    int id;
    if (!Function_Find("variable_instance_exists", &id)) Function_Variable_Init();
    CInstance* a = CInstance_Find(100001);
    ASSERT_TRUE(a);
    Builtin_TestCall("variable_instance_set", {ScriptVar(100001.0), ScriptVar("hp"), ScriptVar(3.0)});
    struct Case {
        uint32_t flag;
        bool exists;
    };
    for (const Case c : {Case{0, true}, Case{INSTANCE_DESTROY_PENDING, false}, Case{INSTANCE_DESTROYED, false},
                         Case{INSTANCE_DEACTIVATED, false}}) {
        a->instanceFlags |= c.flag;
        for (double target : {0.0, 100001.0, -3.0}) {
            ScriptVar r = Builtin_TestCall("variable_instance_exists", {ScriptVar(target), ScriptVar("hp")});
            EXPECT_EQ(r.Kind(), VALUE_BOOL);
            EXPECT_EQ(r.Value().val, c.exists ? 1.0 : 0.0) << c.flag << " " << target;
        }
        a->instanceFlags &= ~c.flag;
    }
}

}  // namespace
