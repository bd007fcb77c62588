// The gamepad slots on a fake back-end: selectors, deadzone and threshold,
// one-frame presses, the XInput layout, mapped and unmapped raw pads,
// connection events, and the builtins with their bad-slot values. Then
// SDL's own virtual joysticks through the SDL back-end.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "data/Game_File.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "file/Async_Request.h"
#include "host/Console.h"
#include "host/Console_Capture.h"
#include "host/Error.h"
#include "io/Gamepad_Mapping.h"
#include "io/Gamepad_Slots.h"
#include "io/IO_Builtins.h"
#include "io/IO_Main.h"
#include "io/Input_Playback.h"
#include "script/Builtin_Table.h"
#include "script/RefString.h"
#include "script/Script_Var.h"

namespace {

// One delivered event, copied out of its map so that it outlives the map. A pad of -2 means that
// the map had no "pad_index" entry.
struct PostedEvent {
    int32_t kind;
    std::string type;
    double pad;
};
// Filled by HandOut alone. It is shared by all the tests in this program, so a test that compares
// it clears it first and the teardown empties it again.
std::vector<PostedEvent> g_events;

// Hands out the posted events, keeping their kind and map, and frees the maps.
void HandOut()
{
    Async_HandOut([](int32_t kind, int32_t map) {
        // The -2 is no slot number and differs from -1 as well, so an event without a pad cannot
        // pass for one that names a slot.
        PostedEvent e{kind, "", -2};
        if (CDS_Map* m = DsMap_GetByIndex(map)) {
            RValue key;
            RValue_SetString(&key, "event_type");
            // The text pointer is tested first because assigning a null pointer to a std::string
            // is undefined.
            if (DsMapEntry* t = m->Find(&key)) e.type = RValue_StringText(&t->value) ? RValue_StringText(&t->value) : "";
            RValue_SetString(&key, "pad_index");
            if (DsMapEntry* p = m->Find(&key)) e.pad = p->value.AsReal();
            RValue_Release(&key);
        }
        // The callback disposes of the map itself. This comes after the copies, since the type
        // text lives in the map's entry until it is copied into e.
        DsMap_DestroyIndex(map);
        g_events.push_back(e);
    });
}

// A back-end whose state the tests edit directly. The device list says what is plugged in, and the
// two state maps say which devices answer a read. Erasing only the state therefore plays a device
// that goes silent, while changing the list and calling Attach plays plugging in or unplugging.
class FakeBackend final : public GamepadBackend {
public:
    bool running = true;
    std::vector<PlatformGamepadDevice> devices;
    std::map<int32_t, PlatformXInputState> xinput;
    std::map<int32_t, PlatformRawState> raw;
    std::map<int32_t, std::pair<float, float>> rumble;

    bool Running() override { return running; }
    std::vector<PlatformGamepadDevice> Scan(bool rawDevices) override
    {
        // Notes which kind of scan was asked for but returns the whole list either way, so that
        // leaving out raw devices is up to the slot code under test.
        scannedRaw = rawDevices;
        return devices;
    }
    // Starts as true, so reading false later proves that a scan without raw devices really ran.
    bool scannedRaw = true;
    bool ReadXInput(int32_t id, PlatformXInputState* out) override
    {
        auto it = xinput.find(id);
        // A missing entry is a failed read, which the slots take as a lost device at the next
        // active update.
        if (it == xinput.end()) return false;
        *out = it->second;
        return true;
    }
    bool ReadRaw(int32_t id, PlatformRawState* out) override
    {
        auto it = raw.find(id);
        if (it == raw.end()) return false;
        *out = it->second;
        return true;
    }
    // Keeps the last levels sent to each device id. An id that is absent was sent nothing since
    // the map was last cleared.
    void Rumble(int32_t id, float left, float right) override { rumble[id] = {left, right}; }

    void AddXInput(int32_t id)
    {
        PlatformGamepadDevice d;
        d.id = id;
        d.xinput = true;
        d.name = "Pad";
        devices.push_back(d);
        // A neutral state is stored at once, because a listed pad without one would fail its first
        // read.
        xinput[id] = {};
    }
    void AddRaw(int32_t id, uint16_t vendor, uint16_t product, int buttons, int axes, int hats)
    {
        PlatformGamepadDevice d;
        d.id = id;
        d.name = "Stick";
        PlatformGamepad_VendorProductGuid(vendor, product, d.guid);
        devices.push_back(d);
        // The device record carries no counts here, so the sizes of these three vectors are where
        // the fake states how many buttons, axes and hats the pad has.
        PlatformRawState& r = raw[id];
        r.buttons.assign(size_t(buttons), 0.0f);
        r.axes.assign(size_t(axes), 0.0f);
        r.hats.assign(size_t(hats), 0);
    }
};

// Gives each test freshly started slots on its own fake back-end. No device is listed at the
// start, so a test adds its devices and then calls Attach to get them into slots.
class GamepadSlotsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Error_State() = ErrorState{};
        Error_State().showDialogs = false;
        Error_State().headless = true;
        // The back-end has to be in place before the start, because starting the slots already
        // looks for pads.
        Gamepad_SetBackend(&fake);
        Gamepad_Start();
    }
    void TearDown() override
    {
        Gamepad_Shutdown();
        // The fake is a member of the fixture and dies with it, so the slot code must not keep a
        // pointer to it.
        Gamepad_SetBackend(nullptr);
        Gamepad_ClearMappingDatabase();
        // Events that the test left in the queue are handed out here, which frees their maps and
        // keeps them out of the next test's counts.
        HandOut();
        g_events.clear();
        Error_ResetRun();
    }
    // Reports a change of devices and runs one active update. Afterwards the slots match the
    // fake's list, and the raw pads have had the first read that connects them.
    void Attach()
    {
        Gamepad_NoteDeviceChange();
        Gamepad_Update(true);
    }
    FakeBackend fake;
};

// Works on a CGamepad alone, without slots or back-end. Selectors are flags OR-ed onto the index:
// they can flip the sign, read the other kind of input or pick one half of an axis.
TEST(GamepadPadTest, AxisDeadzoneAndSelectors)
{
    CGamepad pad(4, 2);
    const float axes[2] = {0.2f, -0.625f};
    const float buttons[4] = {0, 0.7f, 0, 0};
    pad.Update(buttons, axes);
    EXPECT_FLOAT_EQ(pad.GetAxisValue(0), 0.2f);
    EXPECT_FLOAT_EQ(pad.GetAxisValue(1 | kSelectInverted), 0.625f);
    EXPECT_FLOAT_EQ(pad.GetAxisValue(1 | kSelectCrossKind), 0.7f);  // button 1
    // An index below zero or at the count reads as 0 instead of touching memory outside the two
    // axes.
    EXPECT_FLOAT_EQ(pad.GetAxisValue(-1), 0.0f);
    EXPECT_FLOAT_EQ(pad.GetAxisValue(2), 0.0f);
    // The range outside the deadzone is stretched back to 0..1 with the sign kept. With 0.25, the
    // 0.2 on axis 0 falls inside and gives 0, and -0.625 gives -(0.625 - 0.25) / 0.75 = -0.5.
    pad.axisDeadzone = 0.25f;
    EXPECT_FLOAT_EQ(pad.GetAxisValue(0), 0.0f);
    EXPECT_FLOAT_EQ(pad.GetAxisValue(1), -0.5f);
    // At 1 the stretching would divide by 1 - 1 = 0, so full deflection is checked to come out as
    // exactly 1 or -1.
    pad.axisDeadzone = 1.0f;
    const float full[2] = {1.0f, -1.0f};
    pad.Update(nullptr, full);
    EXPECT_FLOAT_EQ(pad.GetAxisValue(0), 1.0f);
    EXPECT_FLOAT_EQ(pad.GetAxisValue(1), -1.0f);
    // Cross-kind button reads take one half of an axis.
    pad.axisDeadzone = 0.0f;
    // Axis 1 still stands at -1 from the last update. Its negative half therefore reads as a full
    // press, while the plain cross-kind read takes the positive half and finds nothing.
    EXPECT_TRUE(pad.ButtonDown(1 | kSelectCrossKind | kSelectNegativeHalf));
    EXPECT_FALSE(pad.ButtonDown(1 | kSelectCrossKind));
    EXPECT_FLOAT_EQ(pad.GetButtonValue(0 | kSelectCrossKind | kSelectIgnored), 1.0f);
    // In two's complement -5 has nearly all its high bits set, so it looks as if it carried
    // selector flags. It has to be refused as negative and not be decoded into an index. The
    // cross-kind 100 lies past the two axes.
    EXPECT_FALSE(pad.ButtonDown(-5));
    EXPECT_FALSE(pad.ButtonDown(4));
    EXPECT_FALSE(pad.ButtonDown(100 | kSelectCrossKind));
}

// Pressed and released compare the newest update with the one before, so each holds for exactly
// one update after the change.
TEST(GamepadPadTest, PressedAndReleasedLastOneFrame)
{
    CGamepad pad(1, 0);
    const float up[1] = {0.0f}, down[1] = {1.0f};
    // A new pad counts as having had its buttons up, which makes a button held in the very first
    // update a press.
    pad.Update(down, nullptr);
    EXPECT_TRUE(pad.ButtonPressed(0));
    pad.Update(down, nullptr);
    EXPECT_FALSE(pad.ButtonPressed(0));
    EXPECT_TRUE(pad.ButtonDown(0));
    pad.Update(up, nullptr);
    EXPECT_TRUE(pad.ButtonReleased(0));
    pad.Update(up, nullptr);
    EXPECT_FALSE(pad.ButtonReleased(0));
    // The threshold is compared with the analog value, and 0.6 stays under 0.9, so the button is
    // not down.
    pad.buttonThreshold = 0.9f;
    const float half[1] = {0.6f};
    pad.Update(half, nullptr);
    EXPECT_FALSE(pad.ButtonDown(0));
}

TEST_F(GamepadSlotsTest, XInputSlotReadsSticksTriggersAndDisconnects)
{
    // Slots 0 to 3 take pads in the XInput form and slots 4 to 11 take raw devices.
    EXPECT_EQ(Gamepad_SlotCount(), 12);
    // The back-end's id 7 is deliberately not the slot number 0, so a mix-up of the two would
    // show.
    fake.AddXInput(7);
    Attach();
    CGamepad* pad = Gamepad_Slot(0);
    ASSERT_TRUE(pad->Connected());
    EXPECT_STREQ(pad->Description(), "XInput STANDARD GAMEPAD");
    // A pad in the XInput form has no GUID even while connected, so callers must expect null here.
    EXPECT_EQ(pad->GetGUID(), nullptr);
    PlatformXInputState& x = fake.xinput[7];
    x.buttons = 1 << 12;  // A
    x.leftTrigger = 255;
    x.thumbLY = 32767;
    Gamepad_Update(true);
    EXPECT_TRUE(pad->ButtonDown(Gamepad_MapButton(0, 32769)));
    // The trigger byte is divided by 256 and not by 255: 255 / 256 = 0.99609375, so a fully pulled
    // trigger stays just under 1.
    EXPECT_FLOAT_EQ(pad->GetButtonValue(Gamepad_MapButton(0, 32775)), 0.99609375f);
    EXPECT_TRUE(pad->ButtonDown(Gamepad_MapButton(0, 32775)));
    // The stick's y is negated, so up is negative as on raw pads: 32767 / 32768 is about 0.99997.
    EXPECT_NEAR(pad->GetAxisValue(Gamepad_MapAxis(0, 32786)), -0.99997, 1e-5);
    // A constant that the XInput layout does not know falls back to 0, while slot 4, which holds
    // no device, hands it back unchanged.
    EXPECT_EQ(Gamepad_MapButton(0, 32800), 0);
    EXPECT_EQ(Gamepad_MapButton(4, 32800), 32800);
    // An inactive window freezes the values: the press still reads.
    pad->SetVibration(2.0f, 0.25f);
    // Earlier updates may have left levels for this pad. With the map emptied, the inactive update
    // must add nothing, and the next active one must send the stored levels, with 2.0 limited to
    // 1.0.
    fake.rumble.clear();
    // The fake lets go of the button, but the inactive update does not read it, so neither the
    // value nor the press edge moves on.
    x.buttons = 0;
    Gamepad_Update(false);
    EXPECT_TRUE(pad->ButtonPressed(Gamepad_MapButton(0, 32769)));
    EXPECT_TRUE(fake.rumble.empty());
    Gamepad_Update(true);
    EXPECT_EQ(fake.rumble[7], std::make_pair(1.0f, 0.25f));
    // A level that is not a number stops that motor.
    pad->SetVibration(std::nanf(""), 0.5f);
    Gamepad_Update(true);
    EXPECT_EQ(fake.rumble[7], std::make_pair(0.0f, 0.5f));
    // The pad is still in the device list and no change is noted. The failed read alone must
    // disconnect the slot, after which its counts are 0 and value reads give 0.
    fake.xinput.erase(7);
    Gamepad_Update(true);
    EXPECT_FALSE(pad->Connected());
    EXPECT_EQ(pad->ButtonCount(), 0);
    EXPECT_FLOAT_EQ(pad->GetButtonValue(10), 0.0f);
}

TEST_F(GamepadSlotsTest, UnmappedRawPadKeepsRawLayoutAndHats)
{
    fake.AddRaw(3, 0x1234, 0x5678, 6, 3, 1);
    Attach();
    CGamepad* pad = Gamepad_Slot(4);
    ASSERT_TRUE(pad->Connected());
    // Vendor and product are written low byte first: 0x1234 becomes 3412 and 0x5678 becomes 7856,
    // each followed by two zero bytes.
    EXPECT_STREQ(pad->GetGUID(), "03000000341200007856000000000000");
    EXPECT_STREQ(pad->Description(), "Stick");
    EXPECT_EQ(pad->ButtonCount(), 6);
    EXPECT_EQ(pad->AxisCount(), 3);
    EXPECT_EQ(pad->HatCount(), 1);
    fake.raw[3].buttons[0] = 1.0f;
    // A hat is a bit mask, so two neighbouring directions held together read as 1 | 2 = 3. Hat 1
    // does not exist on this pad and reads 0.
    fake.raw[3].hats[0] = 1 | 2;
    Gamepad_Update(true);
    // Without a mapping the first button constant leads straight to raw button 0.
    EXPECT_TRUE(pad->ButtonDown(Gamepad_MapButton(4, 32769)));
    EXPECT_EQ(pad->HatValue(0), 3);
    EXPECT_EQ(pad->HatValue(1), 0);
    // Removal gives the pad back to the free stack for the next device.
    fake.devices.clear();
    Attach();
    EXPECT_FALSE(pad->Connected());
    EXPECT_STREQ(pad->Description(), "");
    // This is a different device id, and it still lands in slot 4 because that slot was vacated.
    fake.AddRaw(4, 1, 2, 1, 1, 0);
    Attach();
    EXPECT_TRUE(Gamepad_Slot(4)->Connected());
}

// The input step reads the pads with the live keyboard and mouse, also
// while an input recording plays back (it holds no pad values); a frame
// file played back replaces all live input, the pads included. A device
// that stops answering is reported lost with its name.
TEST_F(GamepadSlotsTest, TheInputStepReadsThePadsUnlessAFrameFilePlays)
{
    // Static because the capture hook captures nothing and could not reach an ordinary local. It
    // keeps its contents between repeated runs, hence the clearing.
    static std::vector<std::string> s_lines;
    s_lines.clear();
    Console_Settings().version2 = true;
    Console_SetCaptureHook([](const char* line) { s_lines.emplace_back(line); });
    fake.AddRaw(3, 0x1234, 0x5678, 2, 1, 0);
    Attach();
    CGamepad* pad = Gamepad_Slot(4);
    ASSERT_TRUE(pad->Connected());
    IO_SetFrameFile("", false, false);
    IO_Init();
    InputPlayback_Reset();
    InputPlayback_StartPlayback();
    ASSERT_TRUE(InputPlayback_Playing());
    // Recorded playback is running, and the live press must come through all the same.
    fake.raw[3].buttons[0] = 1.0f;
    IO_Update();
    EXPECT_TRUE(pad->ButtonDown(0));
    InputPlayback_Reset();

    const std::string path = ::testing::TempDir() + "pad_frames.bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Two blank records are enough for the single step taken while the file plays.
    const std::vector<uint8_t> records(size_t(kFrameRecordSize) * 2, 0);
    std::fwrite(records.data(), 1, records.size(), f);
    std::fclose(f);
    // Each change of the frame file is followed by IO_Init before the next step, so that the step
    // runs with the new setting.
    IO_SetFrameFile(path, false, true);
    IO_Init();
    // The button is let go, but the pads are not read while the file plays, so it stays down from
    // the earlier step. Once live input is back, the next step sees the release.
    fake.raw[3].buttons[0] = 0.0f;
    IO_Update();
    EXPECT_TRUE(pad->ButtonDown(0));
    IO_SetFrameFile("", false, false);
    IO_Init();
    IO_Update();
    EXPECT_FALSE(pad->ButtonDown(0));
    std::remove(path.c_str());

    // The device stays in the list and only stops answering, which is the case that writes the
    // console line checked below.
    fake.raw.erase(3);
    IO_Update();
    EXPECT_FALSE(pad->Connected());
    Console_SetCaptureHook(nullptr);
    Console_Settings().version2 = false;
    EXPECT_NE(std::find(s_lines.begin(), s_lines.end(), "Lost device -> Stick - 80040209\n"), s_lines.end());
}

// 12 raw buttons of which 10 are named: 17 mapped buttons and the two
// unnamed raw ones after them in raw order.
TEST_F(GamepadSlotsTest, MappedRawPadAppendsUnnamedInputs)
{
    // After the GUID and the name come pairs of target and source: b is a raw button, a is a raw
    // axis, and h0.1 is hat 0 with mask 1. The row is added before the pad is attached and is
    // found through the GUID made from vendor 0x0F30 and product 0x010A.
    Gamepad_AddMapping("03000000300f00000a01000000000000,Box,a:b2,b:b1,x:b3,y:b0,leftshoulder:b6,"
                       "rightshoulder:b7,lefttrigger:b4,righttrigger:b5,start:b9,back:b8,"
                       "leftx:a0,lefty:a1,dpup:h0.1,platform:Windows,");
    fake.AddRaw(1, 0x0F30, 0x010A, 12, 3, 1);
    Attach();
    CGamepad* pad = Gamepad_Slot(4);
    EXPECT_STREQ(pad->GetGUID(), "03000000300f00000a01000000000000");
    // The name comes from the mapping row and replaces the device's own "Stick".
    EXPECT_STREQ(pad->Description(), "Box");
    EXPECT_EQ(pad->ButtonCount(), 19);
    // Four standard axes plus raw axis 2, which the row does not name, make 5. The hat is used up
    // by dpup, so no hat is left to report.
    EXPECT_EQ(pad->AxisCount(), 5);
    EXPECT_EQ(pad->HatCount(), 0);
    PlatformRawState& r = fake.raw[1];
    r.buttons[2] = 1.0f;   // a
    r.buttons[8] = 1.0f;   // back: mapped button 16
    r.buttons[11] = 1.0f;  // the second unnamed raw button
    r.hats[0] = 1;
    r.axes[1] = -0.5f;
    r.axes[2] = 0.25f;     // unnamed: mapped axis 4
    Gamepad_Update(true);
    EXPECT_TRUE(pad->ButtonDown(Gamepad_MapButton(4, 32769)));
    EXPECT_TRUE(pad->ButtonDown(16));
    // Raw buttons 10 and 11 are the unnamed ones and follow as 17 and 18. Only 11 is held, so 17
    // must stay up.
    EXPECT_FALSE(pad->ButtonDown(17));
    EXPECT_TRUE(pad->ButtonDown(18));
    EXPECT_TRUE(pad->ButtonDown(Gamepad_MapButton(4, 32781)));  // dpup from the hat
    EXPECT_FLOAT_EQ(pad->GetAxisValue(Gamepad_MapAxis(4, 32786)), -0.5f);
    EXPECT_FLOAT_EQ(pad->GetAxisValue(4), 0.25f);
}

TEST_F(GamepadSlotsTest, ConnectionPostsSystemEvents)
{
    fake.AddXInput(1);
    fake.AddRaw(2, 1, 1, 1, 1, 0);
    Attach();
    Gamepad_AnnounceConnected();
    // Takes away the raw device, which was added last. The pad in slot 0 stays, so only slot 4 may
    // report a loss.
    fake.devices.pop_back();
    Attach();
    // Nothing has been handed out so far in this test, so one HandOut delivers all the events in
    // the order they were posted.
    g_events.clear();
    HandOut();
    // Two discoveries, the two of the announcement, then the loss.
    ASSERT_EQ(g_events.size(), 5u);
    const PostedEvent expected[] = {{75, "gamepad discovered", 0}, {75, "gamepad discovered", 4},
                                    {75, "gamepad discovered", 0}, {75, "gamepad discovered", 4},
                                    {75, "gamepad lost", 4}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(g_events[i].kind, expected[i].kind) << i;
        EXPECT_EQ(g_events[i].type, expected[i].type) << i;
        EXPECT_EQ(g_events[i].pad, expected[i].pad) << i;
    }
}

// -nodirectinput: four slots, the back-end asked for pads in the XInput
// form only, and a raw device that it lists anyway gets no slot.
TEST_F(GamepadSlotsTest, WithoutRawDevicesOnlyTheFourXInputSlots)
{
    fake.AddXInput(1);
    fake.AddRaw(2, 1, 1, 2, 1, 0);
    // Drops the slots that the setup made, so that InitSlots can build them again with the other
    // choice.
    Gamepad_CreateRawPads();
    EXPECT_EQ(Gamepad_SlotCount(), 0);
    // Without raw devices there is nothing to count and the result is -1, which keeps it apart
    // from a search that found 0.
    EXPECT_EQ(Gamepad_InitSlots(false), -1);
    EXPECT_FALSE(fake.scannedRaw);
    EXPECT_EQ(Gamepad_SlotCount(), 4);
    EXPECT_TRUE(Gamepad_Slot(0)->Connected());
    // Slots past the count are null, so code that takes a slot number must check the pointer.
    EXPECT_EQ(Gamepad_Slot(4), nullptr);
    // A later rescan has to keep to the choice made in InitSlots, and the raw device must not slip
    // into the free slot 1 either.
    Attach();
    EXPECT_FALSE(fake.scannedRaw);
    EXPECT_FALSE(Gamepad_Slot(1)->Connected());
    // With raw devices the count is the raw devices found.
    Gamepad_CreateRawPads();
    EXPECT_EQ(Gamepad_InitSlots(true), 1);
    EXPECT_TRUE(fake.scannedRaw);
    EXPECT_EQ(Gamepad_SlotCount(), 12);
    Gamepad_Update(true);  // raw devices connect when they are first read
    EXPECT_TRUE(Gamepad_Slot(4)->Connected());
}

// Pads in the XInput form are used only when bit 2 of the header's option
// word is set; raw devices do not depend on it.
TEST_F(GamepadSlotsTest, XInputPadsNeedTheOptionBit)
{
    const uint64_t saved = g_GameFile.header.optionWord;
    // Clears bit 2 and sets all the others, so that no other bit can be what switches the pads
    // off.
    g_GameFile.header.optionWord = ~uint64_t(4);
    fake.AddXInput(1);
    fake.AddRaw(2, 1, 1, 2, 1, 0);
    Attach();
    EXPECT_FALSE(Gamepad_Slot(0)->Connected());
    EXPECT_TRUE(Gamepad_Slot(4)->Connected());
    // The same pad appears after a second Attach without a restart, so the bit is looked up again
    // when devices are scanned. Restoring it also matters to the other tests that use XInput
    // slots.
    g_GameFile.header.optionWord = saved;
    Attach();
    EXPECT_TRUE(Gamepad_Slot(0)->Connected());
}

// Calls the builtins by name through the function table, on the same fake back-end as the slot
// tests.
class GamepadBuiltinsTest : public GamepadSlotsTest {
protected:
    void SetUp() override
    {
        int id;
        // The table outlives a single test, so the builtins are registered only when they are not
        // there yet. This comes before the base setup, which then installs the fake and starts the
        // slots.
        if (!Function_Find("gamepad_button_check", &id)) {
            Function_Gamepad_Init();
        }
        GamepadSlotsTest::SetUp();
    }
    ScriptVar Call(const char* name, std::vector<ScriptVar> args = {})
    {
        int id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        // The builtin gets pointers into args, which stay valid because args is not resized after
        // this.
        std::vector<RValue*> pointers;
        for (ScriptVar& v : args) pointers.push_back(&v.Value());
        ScriptVar result;
        Builtin_Call(nullptr, nullptr, result.Value(), int(args.size()), id, pointers.data());
        return result;
    }
    double Real(const char* name, std::vector<ScriptVar> args = {}) { return Call(name, std::move(args)).Value().AsReal(); }
    std::string Str(const char* name, std::vector<ScriptVar> args = {})
    {
        ScriptVar v = Call(name, std::move(args));
        // The text belongs to v, so it is copied into the returned string before v goes away.
        const char* text = RValue_StringText(&v.Value());
        return text ? text : "<not a string>";
    }
};

TEST_F(GamepadBuiltinsTest, NoSlotsBeforeTheWindow)
{
    // The registrar loads the mappings and starts the controller subsystem;
    // the slots come with the window.
    Gamepad_Shutdown();
    Function_Gamepad_Init();
    EXPECT_EQ(Real("gamepad_get_device_count"), 0.0);
    EXPECT_EQ(Real("gamepad_is_connected", {0.0}), 0.0);
    Gamepad_Start();
    EXPECT_EQ(Real("gamepad_get_device_count"), 12.0);
}

TEST_F(GamepadBuiltinsTest, BadSlotValues)
{
    // The two numbers just outside the valid slots 0 to 11.
    for (double slot : {-1.0, 12.0}) {
        for (const char* name : {"gamepad_is_connected", "gamepad_get_button_threshold", "gamepad_get_axis_deadzone",
                                 "gamepad_button_count", "gamepad_axis_count", "gamepad_hat_count"})
            EXPECT_EQ(Real(name, {slot}), 0.0) << name;
        for (const char* name : {"gamepad_button_check", "gamepad_button_check_pressed", "gamepad_button_check_released",
                                 "gamepad_button_value", "gamepad_axis_value", "gamepad_hat_value",
                                 "gamepad_set_button_threshold", "gamepad_set_axis_deadzone", "gamepad_set_colour"})
            EXPECT_EQ(Real(name, {slot, 1.0}), 0.0) << name;
        EXPECT_EQ(Str("gamepad_get_description", {slot}), "");
        // GUID and mapping answer a bad slot with a message, whereas the description is empty.
        // Scripts can see these texts, so they are compared exactly.
        EXPECT_EQ(Str("gamepad_get_guid", {slot}), "device index out of range");
        EXPECT_EQ(Str("gamepad_get_mapping", {slot}), "device index out of range");
        EXPECT_EQ(Real("gamepad_set_vibration", {slot, 1.0, 1.0}), 0.0);
        EXPECT_EQ(Call("gamepad_set_option", {slot, ScriptVar("x"), 1.0}).Value().AsReal(), 0.0);
        EXPECT_EQ(Call("gamepad_get_option", {slot, ScriptVar("x")}).Value().Kind(), uint32_t(VALUE_UNDEFINED));
    }
    EXPECT_EQ(Real("gamepad_get_device_count"), 12.0);
    EXPECT_EQ(Real("gamepad_is_supported"), 1.0);
}

TEST_F(GamepadBuiltinsTest, RangesMappingsAndReads)
{
    // A value above 1 raises an error and is not stored, as the read of 0 further down shows. The
    // bound 1.0 itself is accepted.
    EXPECT_EQ(Real("gamepad_set_axis_deadzone", {0.0, 1.5}), 0.0);
    EXPECT_NE(std::string(Error_LastText()).find("Axis dead zone is outside the accepted range"), std::string::npos);
    // Clears the error raised on purpose, so that the calls after it start from a fresh error
    // state.
    Error_ResetRun();
    Error_State() = ErrorState{};
    Error_State().showDialogs = false;
    Error_State().headless = true;
    EXPECT_EQ(Real("gamepad_get_axis_deadzone", {0.0}), 0.0);
    Real("gamepad_set_axis_deadzone", {0.0, 1.0});
    EXPECT_EQ(Real("gamepad_get_axis_deadzone", {0.0}), 1.0);
    // Slot 0 is valid but has no GUID, which gives a different text from a slot out of range.
    EXPECT_EQ(Str("gamepad_get_guid", {0.0}), "none");
    EXPECT_EQ(Str("gamepad_get_mapping", {0.0}), "no mapping");
    // The mapping is kept for the slot although no device is in it. When listed, the platform
    // comes before the inputs and the row ends in a comma.
    Call("gamepad_test_mapping", {4.0, ScriptVar("g,Test,a:b1")});
    EXPECT_EQ(Str("gamepad_get_mapping", {4.0}), "g,Test,platform:Windows,a:b1,");
    // Text that does not parse removes the earlier mapping instead of leaving it in force.
    Call("gamepad_test_mapping", {4.0, ScriptVar("unparsable")});
    EXPECT_EQ(Str("gamepad_get_mapping", {4.0}), "no mapping");
    // The registrar loaded the built-in rows; the listing is checked on a
    // database of two.
    Gamepad_ClearMappingDatabase();
    Call("gamepad_add_hardware_mapping_from_string", {ScriptVar("h1,One,b:b0")});
    Call("gamepad_add_hardware_mapping_from_string", {ScriptVar("h2,Two,")});
    // The row added last is listed first, and a row that names no inputs is still listed.
    EXPECT_EQ(Str("gamepad_get_hardware_mappings"), "h2,Two,platform:Windows,\nh1,One,platform:Windows,b:b0,\n");

    fake.AddXInput(1);
    fake.AddRaw(2, 1, 1, 2, 1, 0);
    Attach();
    fake.xinput[1].buttons = 1 << 12;
    fake.raw[2].buttons[0] = 1.0f;
    Gamepad_Update(true);
    EXPECT_EQ(Real("gamepad_button_check", {0.0, 32769.0}), 1.0);
    EXPECT_EQ(Real("gamepad_button_check_pressed", {0.0, 32769.0}), 1.0);
    EXPECT_EQ(Real("gamepad_button_check", {4.0, 32769.0}), 1.0);
    EXPECT_EQ(Real("gamepad_button_check", {4.0, 32770.0}), 0.0);
    EXPECT_EQ(Real("gamepad_button_count", {0.0}), 16.0);
    EXPECT_EQ(Real("gamepad_set_colour", {0.0, 255.0}), 0.0);
    EXPECT_EQ(Call("gamepad_set_option", {0.0, ScriptVar("x"), 1.0}).Value().Kind(), uint32_t(VALUE_BOOL));
}

// SDL's virtual joysticks through the SDL back-end: an Xbox-typed pad fills
// an XInput slot and a generic one a raw slot with its vendor/product GUID.
TEST(GamepadSDLTest, VirtualJoysticksFillSlots)
{
    ASSERT_TRUE(PlatformGamepad_Init()) << SDL_GetError();
    SDL_VirtualJoystickDesc xbox{};
    xbox.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    xbox.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    xbox.naxes = SDL_CONTROLLER_AXIS_MAX;
    xbox.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // Both virtual devices have the same SDL joystick type. The ids given here help tell this one
    // apart as a pad in the XInput form.
    xbox.vendor_id = 0x045E;
    xbox.product_id = 0x028E;
    xbox.name = "Virtual Xbox";
    const int xboxIndex = SDL_JoystickAttachVirtualEx(&xbox);
    ASSERT_GE(xboxIndex, 0) << SDL_GetError();
    // Three axes, five buttons and one hat.
    const int stickIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 5, 1);
    ASSERT_GE(stickIndex, 0) << SDL_GetError();
    // The other devices' path off (-nodirectinput): only the Xbox pad opens.
    const std::vector<PlatformGamepadDevice> xinputOnly = PlatformGamepad_Scan(false);
    ASSERT_EQ(xinputOnly.size(), 1u);
    EXPECT_TRUE(xinputOnly[0].xinput);
    EXPECT_EQ(xinputOnly[0].name, "Virtual Xbox");

    // Setting null selects the SDL back-end in place of a fake.
    Gamepad_SetBackend(nullptr);
    Gamepad_Start();
    CGamepad* pad = Gamepad_Slot(0);
    CGamepad* stick = Gamepad_Slot(4);
    EXPECT_TRUE(pad->Connected());
    // SDL finds a joystick by instance id only while it is open, so these pointers also show that
    // the back-end opened both devices.
    SDL_Joystick* xj = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(xboxIndex));
    SDL_Joystick* sj = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(stickIndex));
    ASSERT_TRUE(xj && sj);
    SDL_JoystickSetVirtualButton(xj, SDL_CONTROLLER_BUTTON_A, 1);
    // SDL's y axis already grows downwards, so full up is -32768 / 32768 = -1, the same sign that
    // the XInput slot reports.
    SDL_JoystickSetVirtualAxis(xj, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualButton(sj, 2, 1);
    SDL_JoystickSetVirtualAxis(sj, 1, 16384);
    SDL_JoystickSetVirtualHat(sj, 0, SDL_HAT_LEFTUP);
    // Values set on a virtual joystick take effect only with this call, so it has to come before
    // the slots are read.
    SDL_JoystickUpdate();
    Gamepad_Update(true);
    EXPECT_TRUE(pad->ButtonDown(Gamepad_MapButton(0, 32769)));
    EXPECT_NEAR(pad->GetAxisValue(Gamepad_MapAxis(0, 32786)), -1.0, 1e-4);  // y up
    EXPECT_TRUE(stick->Connected());
    EXPECT_EQ(std::string(stick->GetGUID()).substr(0, 8), "03000000");
    EXPECT_TRUE(stick->ButtonDown(2));
    EXPECT_FLOAT_EQ(stick->GetAxisValue(1), 0.5f);
    // Left is 8 and up is 1, so the diagonal reads 9.
    EXPECT_EQ(stick->HatValue(0), 1 | 8);

    // The device attached last goes first, which leaves the index of the other one unchanged.
    SDL_JoystickDetachVirtual(stickIndex);
    Gamepad_NoteDeviceChange();
    Gamepad_Update(true);
    EXPECT_FALSE(stick->Connected());
    EXPECT_TRUE(pad->Connected());
    SDL_JoystickDetachVirtual(0);
    // The slots let go of their devices before the SDL side is shut down beneath them.
    Gamepad_Shutdown();
    PlatformGamepad_Quit();
    HandOut();
    g_events.clear();
}

}  // namespace
