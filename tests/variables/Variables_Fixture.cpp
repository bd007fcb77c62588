/*
 * Starts a small game for each test and turns variable names into table ids, so that tests can
 * read and write builtin variables as numbers or text. SetUp registers the variable table and
 * resets the run globals before the game starts, then keeps the room's instance in inst, on which
 * Num, Text and Write act. Reads and writes look the name up through Id before the by-id get or
 * set. TearDown resets the shared state, which would otherwise reach the next test.
 */
#include "Variables_Fixture.h"

#include <cmath>

#include "host/Error.h"
#include "host/Timing.h"
#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "run/Run_Globals.h"
#include "script/Builtin_Variables.h"
#include "script/RefString.h"
#include "sprite/Sprite_Table.h"

void VariablesTest::SetUp()
{
    RoomGameTest::SetUp();
    errors.clear();
    Error_State() = ErrorState{};
    // The hook captures nothing and can reach the error list only because that list is static,
    // which is also why SetUp has to empty it.
    Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                     const std::vector<std::string>&) { errors.emplace_back(message); });
    Variable_BuiltIn_Init();
    Run_InitGlobals();

    GameDataBuilder game;
    GameDataObject a;
    a.name = "obj_a";
    a.events = {{EVENT_OTHER, 6, EventName("obj_a", EVENT_OTHER, 6)},
                {EVENT_OTHER, 9, EventName("obj_a", EVENT_OTHER, 9)}};
    game.objects.push_back(a);
    GameDataRoom& room = game.rooms.emplace_back();
    room.name = "room_main";
    room.caption = "Main";
    room.instanceLayerId = 7;
    GameDataInstance& placed = room.instances.emplace_back();
    placed.x = 10;
    placed.y = 20;
    placed.object = "obj_a";
    ASSERT_TRUE(Start(game, {{EventName("obj_a", EVENT_OTHER, 6),
                              [this](VXObjectBase*) {
                                  log.push_back("no_more_lives");
                                  // Keeps the lives value as it stands while the event runs, so a
                                  // test can tell whether a write came before the event.
                                  livesSeenByEvent = Run_Globals().lives;
                              }},
                             {EventName("obj_a", EVENT_OTHER, 9), Note(&log, "no_more_health")}}));
    ASSERT_NE(Room_Current(), nullptr);
    // Only one instance is placed, so the head of the active list is that one.
    inst = Room_Current()->activeHead;
    ASSERT_NE(inst, nullptr);
}

void VariablesTest::TearDown()
{
    Variable_BuiltIn_Free();
    Error_SetScriptHooks(nullptr, nullptr);
    Error_State() = ErrorState{};
    Sprite_Shutdown();
    FrameTimer::SetFPS(0);
    RoomGameTest::TearDown();
    Run_InitGlobals();
}

int32_t VariablesTest::Id(const char* name)
{
    const int32_t id = Variable_BuiltIn_Find(name);
    EXPECT_GE(id, 0) << name;
    return id;
}

bool VariablesTest::Read(const char* name, VXObjectBase* self, RValue* out, int32_t index)
{
    return Variable_BuiltIn_Get(self, Id(name), index, out);
}

double VariablesTest::NumOf(const char* name, VXObjectBase* self, int32_t index)
{
    RValue v = RValue_Undefined();
    Read(name, self, &v, index);
    // NaN equals nothing, so a read that gives no real fails an equality check instead of passing
    // as 0.
    const double d = v.Kind() == VALUE_REAL ? v.val : NAN;
    RValue_ReleaseRefs(&v);
    return d;
}

double VariablesTest::Num(const char* name, int32_t index) { return NumOf(name, inst, index); }

std::string VariablesTest::Text(const char* name)
{
    RValue v = RValue_Undefined();
    Read(name, inst, &v);
    EXPECT_EQ(v.Kind(), VALUE_STRING) << name;
    // The text is copied before the release, which may free the string; a null text becomes an
    // empty one.
    std::string text = RValue_StringText(&v) ? RValue_StringText(&v) : "";
    RValue_ReleaseRefs(&v);
    return text;
}

bool VariablesTest::Write(const char* name, double value, int32_t index)
{
    RValue v = RValue_Undefined();
    v.InitReal(value);
    return WriteValue(name, inst, v, index);
}

bool VariablesTest::WriteValue(const char* name, VXObjectBase* self, const RValue& value, int32_t index)
{
    return Variable_BuiltIn_Set(self, Id(name), index, &value);
}
