// The keyboard and mouse passes, the gesture recogniser on a fake clock and
// the login road: a click on a field, its tap event asking for text, the
// scripted answer arriving as a Dialog event.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "RoomGame_Fixture.h"
#include "instance/CInstance.h"
#include "instance/Gesture.h"
#include "instance/Input_Events.h"
#include "instance/Instance_Builtins.h"
#include "instance/Instance_Commands.h"
#include "io/Dialog_Queue.h"
#include "io/IO_Main.h"
#include "io/IO_WindowInput.h"
#include "io/Input_Maps.h"
#include "sprite/Sprite_Table.h"

namespace {

int64_t g_now = 0;
int64_t FakeClock() { return g_now; }

CInstance* Self(VXObjectBase* self) { return Instance_Cast(self); }

class InputEventsTest : public RoomGameTest {
protected:
    void SetUp() override
    {
        RoomGameTest::SetUp();
        // The event maps stay in the input layer's own store, which the
        // tests read directly.
        InputMap_SetFunctions(InputMapFunctions{});
        Sprite_AddBox(16, 16, 0, 0, 1, SPRITE_COLLISION_RECTANGLE);  // sprite 0
        g_now = 0;
        Gesture_SetClock(FakeClock);
        Gesture_Shutdown();
        Gesture_Settings() = GestureSettings{};
        IO_SetSystemKeyReader([](int) { return false; });
        IO_Init();
        IO_Update();
    }
    void TearDown() override
    {
        Gesture_Shutdown();
        Gesture_SetClock(nullptr);
        // A case's thresholds (the tap count switched off) go back.
        Gesture_Settings() = GestureSettings{};
        IO_SetSystemKeyReader(nullptr);
        Dialog_SetHost(nullptr);
        Dialog_FreePending();
        RoomGameTest::TearDown();
        Sprite_Shutdown();
    }
    // One step on the virtual clock: the snapshot, then the update.
    void Step()
    {
        g_now += 16667;
        IO_Update();
        Frame();
    }
    // obj_f with the given events at (x, 0), logged as "<name>".
    bool StartWith(std::vector<std::pair<int, int>> events, std::map<std::string, EventHandler> handlers,
                   std::vector<int> xs = {0})
    {
        GameDataBuilder game;
        GameDataObject o;
        o.name = "obj_f";
        o.sprite = 0;
        for (auto [type, sub] : events) o.events.push_back({type, sub, EventName("obj_f", type, sub)});
        game.objects.push_back(o);
        GameDataRoom& room = game.rooms.emplace_back();
        room.name = "room_0";
        for (int x : xs) {
            GameDataInstance i;
            i.x = x;
            i.y = 0;
            i.object = "obj_f";
            room.instances.push_back(i);
        }
        for (auto [type, sub] : events) {
            const std::string name = EventName("obj_f", type, sub);
            if (!handlers.count(name)) handlers[name] = Note(&log, std::to_string(type) + "." + std::to_string(sub));
        }
        return Start(game, handlers);
    }
    void Click(int x, int y, bool down) { down ? IO_OnMouseButtonDown(1, x, y) : IO_OnMouseButtonUp(1, x, y); }
};

TEST_F(InputEventsTest, KeyboardPassFromEightAndTheAnyKeyEvents)
{
    ASSERT_TRUE(StartWith({{5, 65}, {9, 65}, {10, 65}, {5, 0}, {9, 0}, {5, 1}, {9, 1}, {10, 1}, {5, 7}}, {}));
    IO_OnKeyDown(65, false);
    IO_OnKeyDown(7, false);  // below 8: no event of its own
    Step();
    EXPECT_EQ(Joined(), "5.65 9.65 5.1 9.1");
    log.clear();
    Step();
    EXPECT_EQ(Joined(), "5.65 5.1 9.0");
    log.clear();
    IO_OnKeyUp(65);
    IO_OnKeyUp(7);
    Step();
    EXPECT_EQ(Joined(), "10.65 5.0 9.0 10.1");
}

TEST_F(InputEventsTest, MouseButtonsEnterLeaveAndNewInstances)
{
    // Left button held over the instance at 0 (16 x 16), then moved away.
    std::map<std::string, EventHandler> handlers;
    int made = 0;
    handlers[EventName("obj_f", 6, 50)] = [&](VXObjectBase* self) {
        log.push_back("glob" + std::to_string(int(Self(self)->x)));
        // An instance made during the pass gets nothing of it.
        if (made++ == 0) Instance_CreateAtDepth(Self(self)->objectIndex, 300, 300, 0, nullptr);
    };
    ASSERT_TRUE(StartWith({{6, 0}, {6, 4}, {6, 3}, {6, 10}, {6, 11}, {6, 50}}, handlers, {0, 100}));
    IO_OnMouseMove(200, 200);
    Step();  // first test outside: leave once for both
    EXPECT_EQ(Joined(), "6.11 6.11");
    log.clear();
    IO_OnMouseMove(5, 5);
    Click(5, 5, true);
    Step();
    // The instance made in the global pass is tested first in the enter
    // and leave pass: it leaves once.
    EXPECT_EQ(Joined(), "6.4 6.0 glob0 glob100 6.10 6.11");
    log.clear();
    Step();
    EXPECT_EQ(Joined(), "6.0 glob0 glob100 glob300");
    log.clear();
    Click(5, 5, false);
    Step();  // released over it: nothing held
    EXPECT_EQ(Joined(), "6.3");
    log.clear();
    Step();
    EXPECT_EQ(Joined(), "6.3");  // every frame
    log.clear();
    IO_OnMouseMove(50, 50);
    Step();
    EXPECT_EQ(Joined(), "6.11");
}

TEST_F(InputEventsTest, EnterSeesWhatAnEarlierEventOfThePassMoved)
{
    // The press moves the far instance under the pointer: the enter and
    // leave test after it must see the new place, not a test made before.
    std::map<std::string, EventHandler> handlers;
    handlers[EventName("obj_f", 6, 53)] = [&](VXObjectBase* self) {
        if (Self(self)->x == 100) Self(self)->SetPosition(0, 0);
    };
    handlers[EventName("obj_f", 6, 10)] = [&](VXObjectBase* self) { log.push_back("enter" + std::to_string(int(Self(self)->x))); };
    ASSERT_TRUE(StartWith({{6, 10}, {6, 11}, {6, 53}}, handlers, {200, 100}));
    IO_OnMouseMove(5, 5);
    Step();
    log.clear();
    Click(5, 5, true);
    Step();
    EXPECT_EQ(Joined(), "enter0");
}

TEST_F(InputEventsTest, TapsDoubleTapsAndTheTapCountSetting)
{
    std::vector<double> counts;
    std::map<std::string, EventHandler> handlers;
    handlers[EventName("obj_f", 13, 0)] = [&](VXObjectBase*) {
        double count = 0;
        InputMap_FindReal(Gesture_EventData(), "tapcount", &count);
        log.push_back("tap" + std::to_string(int(count)));
    };
    ASSERT_TRUE(StartWith({{13, 0}, {13, 1}, {13, 2}}, handlers));
    Click(5, 5, true);
    Step();
    Click(5, 5, false);
    Step();
    EXPECT_EQ(Joined(), "tap1");  // in the frame of the release
    Click(5, 5, true);
    Step();
    Click(5, 5, false);
    Step();
    EXPECT_EQ(Joined(), "tap1 tap2 13.1");
    for (int i = 0; i < 10; ++i) Step();
    log.clear();

    // Tap count off: the tap waits for the double-tap time.
    Gesture_Settings().tapCount = false;
    Click(5, 5, true);
    Step();
    Click(5, 5, false);
    Step();
    EXPECT_EQ(Joined(), "");
    for (int i = 0; i < 7; ++i) Step();
    EXPECT_EQ(Joined(), "tap1");
}

TEST_F(InputEventsTest, HoldStartsADragAndAFastReleaseFlicks)
{
    std::map<std::string, EventHandler> handlers;
    handlers[EventName("obj_f", 13, 4)] = [&](VXObjectBase*) {
        double flick = -1;
        InputMap_FindReal(Gesture_EventData(), "isflick", &flick);
        log.push_back("end" + std::to_string(int(flick)));
    };
    ASSERT_TRUE(StartWith({{13, 2}, {13, 3}, {13, 4}, {13, 5}, {13, 0}}, handlers));
    IO_OnMouseMove(5, 5);
    Click(5, 5, true);
    for (int i = 0; i < 12; ++i) Step();  // 0.2 s without moving
    EXPECT_EQ(Joined(), "13.2");
    log.clear();
    // 3 pixels a frame at 96 dpi is about 1.9 inches per second: no flick.
    IO_OnMouseMove(8, 5);
    Step();
    Click(8, 5, false);
    Step();
    EXPECT_EQ(Joined(), "13.3 end0");
    log.clear();

    IO_OnMouseMove(5, 5);
    Click(5, 5, true);
    for (int i = 0; i < 12; ++i) Step();
    log.clear();
    IO_OnMouseMove(12, 5);  // 7 pixels a frame: about 4.4 inches per second
    Step();
    Click(12, 5, false);
    Step();
    EXPECT_EQ(Joined(), "13.3 end1 13.5");
}

TEST_F(InputEventsTest, RotationAcrossTheZeroDirectionStepsSmall)
{
    std::vector<double> steps;
    std::map<std::string, EventHandler> handlers;
    // The global form: the pivot lies off the instance.
    handlers[EventName("obj_f", 13, 75)] = [&](VXObjectBase*) {
        double step = 0;
        InputMap_FindReal(Gesture_EventData(), "relativeangle", &step);
        steps.push_back(step);
    };
    ASSERT_TRUE(StartWith({{13, 74}, {13, 75}}, handlers, {0}));
    // Device 1 circles device 0 (at 8, 8) through straight down, where the
    // direction angle wraps from 2 pi to 0.
    auto place = [&](double degrees) {
        const double r = degrees / 57.29578;
        IO_OnTouchDevice(1, 8 + int(std::lround(200 * std::sin(r))), 8 + int(std::lround(200 * std::cos(r))), true);
    };
    IO_OnMouseMove(8, 8);
    Click(8, 8, true);
    for (int i = 0; i < 30; ++i) {
        place(-45 + 3 * i);
        Step();
    }
    ASSERT_FALSE(steps.empty());
    for (double s : steps) EXPECT_LT(std::fabs(s), 10.0);
}

TEST_F(InputEventsTest, PinchWhoseContactLiftsAtOnceStillStartsAndEnds)
{
    // The global forms of pinch start and pinch end.
    ASSERT_TRUE(StartWith({{13, 70}, {13, 73}}, {}));
    IO_OnMouseMove(8, 8);
    Click(8, 8, true);
    IO_OnTouchDevice(1, 100, 8, true);
    Step();
    // Device 1 moves 20 pixels straight at device 0: a pinch is found.
    IO_OnTouchDevice(1, 80, 8, true);
    Step();
    EXPECT_EQ(Joined(), "");
    // The contact lifts before the pinch's first update: it still starts,
    // and ends on the next step.
    IO_OnTouchDevice(1, 80, 8, false);
    Step();
    EXPECT_EQ(Joined(), "13.70");
    Step();
    EXPECT_EQ(Joined(), "13.70 13.73");
}

TEST_F(InputEventsTest, LoginRoadFromClickToField)
{
    ScriptedDialogHost host;
    host.Expect({DialogKind::Input, "E-mail", true, "me@example.org"});
    Dialog_SetHost(&host);
    std::string field;
    std::map<std::string, EventHandler> handlers;
    handlers[EventName("obj_f", 13, 0)] = [&](VXObjectBase*) {
        log.push_back("tap");
        Dialog_QueueInput("E-mail address", "");
    };
    handlers[EventName("obj_f", 7, kAsyncDialogEvent)] = [&](VXObjectBase*) {
        InputMap_FindString(Async_LoadMap(), "result", &field);
        log.push_back("dialog");
    };
    ASSERT_TRUE(StartWith({{13, 0}, {7, kAsyncDialogEvent}}, handlers));
    Click(4, 4, true);
    Step();
    Click(4, 4, false);
    Step();
    EXPECT_EQ(Joined(), "tap dialog");
    EXPECT_EQ(field, "me@example.org");
    EXPECT_TRUE(host.unscripted.empty());

    // Typed text and Backspace reach keyboard_string.
    for (char c : std::string("abc")) IO_OnChar(uint32_t(c));
    IO_OnChar(8);
    Step();
    EXPECT_EQ(IO_GetInputString(), "ab");
}

}  // namespace
