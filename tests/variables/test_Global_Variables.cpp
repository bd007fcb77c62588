// The game-wide builtin variables: the argument block, constants, the room
// request and room speed, score, lives and health with their events,
// transitions, the current room's fields, backgrounds and views (with and
// without a room), captions, errors, folders and the clocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "Variables_Fixture.h"
#include "data/Game_File.h"
#include "data/Script_Table.h"
#include "function/Function_Date.h"
#include "host/Debug_Profiler.h"
#include "host/Error.h"
#include "host/Timing.h"
#include "instance/CInstance.h"
#include "instance/Event_Perform.h"
#include "io/IO_Main.h"
#include "io/IO_WindowInput.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "run/Run_Globals.h"
#include "script/RefString.h"
#include "script/Working_Directory.h"
#include "sprite/Background_Table.h"

namespace {

using GlobalVariablesTest = VariablesTest;

// The value starts as undefined so that InitReal works on initialised storage. A number holds no
// reference, so callers can drop the result without releasing it.
RValue Real(double d)
{
    RValue v = RValue_Undefined();
    v.InitReal(d);
    return v;
}

// A two-argument call: (5, "two").
class ArgumentsTest : public VariablesTest {
protected:
    // Installs the block after the base fixture is ready. The count is 2 although the array has
    // three slots, so an access that ignores the count lands on the 99 and shows up as a changed
    // or wrongly read value instead of touching foreign memory.
    void SetUp() override
    {
        VariablesTest::SetUp();
        values[0] = Real(5);
        // The slot is made a valid undefined value before the string is put into it.
        values[1] = RValue_Undefined();
        RValue_InitString(&values[1], "two");
        values[2] = Real(99);  // past the block: must never change
        // The current argument block is global state, so the previous one is kept here and put
        // back in TearDown.
        saved = Script_CurrentArguments();
        Script_CurrentArguments() = ScriptArguments{values, 2};
    }
    // The old block is put back first, so the global never refers to values already released. All
    // three slots are released because a test may have changed their kinds:
    // WritesStayInsideTheBlock leaves an array in slot 1.
    void TearDown() override
    {
        Script_CurrentArguments() = saved;
        for (RValue& v : values) RValue_ReleaseRefs(&v);
        VariablesTest::TearDown();
    }
    RValue values[3];
    ScriptArguments saved;
};

// The two forms differ past the end of the block. A numbered name such as argument3 reads
// successfully as undefined, while the indexed argument[3] fails with an error.
TEST_F(ArgumentsTest, ReadsInsideAndOutsideTheBlock)
{
    EXPECT_EQ(Num("argument_count"), 2);
    EXPECT_EQ(Num("argument0"), 5);
    EXPECT_EQ(Text("argument1"), "two");
    RValue v = RValue_Undefined();
    ASSERT_TRUE(Read("argument3", inst, &v));
    EXPECT_EQ(v.Kind(), VALUE_UNDEFINED);
    // The last parameter is the array index, so this reads argument[1], the same slot as
    // argument1.
    ASSERT_TRUE(Read("argument", inst, &v, 1));
    EXPECT_STREQ(RValue_StringText(&v), "two");
    RValue_ReleaseRefs(&v);
    // With a count of 2, index 2 is the first one refused and 3 lies further out. -1 and a missing
    // index are refused as well, so a plain read of argument without an index is an error.
    // Clearing the errors on each pass ties the message to the index being tried.
    for (int32_t index : {3, 2, -1, kNoArrayIndex}) {
        errors.clear();
        EXPECT_FALSE(Read("argument", inst, &v, index)) << index;
        EXPECT_EQ(LastError(), "illegal access of argument, argument is not provided to script") << index;
    }
    EXPECT_EQ(Num("argument_relative"), 0);
    EXPECT_FALSE(Write("argument_count", 4));  // read-only
}

// Checks the slots directly as well as through the variables, so that a write which only seems to
// work when read back would be caught. Unlike reads, writes past the block are refused for the
// numbered names too.
TEST_F(ArgumentsTest, WritesStayInsideTheBlock)
{
    ASSERT_TRUE(Write("argument0", 6));
    // This is argument[1] = 7. It replaces the string "two", so the slot changes kind from string
    // to real.
    ASSERT_TRUE(Write("argument", 7, 1));
    EXPECT_EQ(values[0].val, 6);
    EXPECT_EQ(values[1].Kind(), VALUE_REAL);
    EXPECT_EQ(values[1].val, 7);
    // Index 16 is argument 0.
    ASSERT_TRUE(Write("argument", 8, 16));
    EXPECT_EQ(values[0].val, 8);
    // Past the block: the read's error, nothing written.
    for (const char* name : {"argument2", "argument15"}) {
        errors.clear();
        EXPECT_FALSE(Write(name, 1)) << name;
        EXPECT_EQ(LastError(), "illegal access of argument, argument is not provided to script");
    }
    errors.clear();
    // Index 2 equals the count, so it is refused although 16 was accepted above: the index is
    // first brought into the sixteen argument slots and then compared with the count. 16 becomes
    // 0, which is inside the block, while 2 stays 2.
    EXPECT_FALSE(Write("argument", 1, 2));
    EXPECT_EQ(LastError(), "illegal access of argument, argument is not provided to script");
    EXPECT_EQ(values[2].val, 99);
    EXPECT_EQ(Num("argument_count"), 2);
    // An element of an argument.
    ASSERT_TRUE(Write("argument1", 3, 2));
    // The slot held the real 7 until this indexed write turned it into an array. The kind must be
    // asserted before the element is read back, and TearDown releases the array.
    ASSERT_EQ(values[1].Kind(), VALUE_ARRAY);
    EXPECT_EQ(Num("argument1", 2), 3);
}

// Checks the kind as well as the payload, because the two pointer constants differ from plain
// numbers only by their kind.
TEST_F(GlobalVariablesTest, Constants)
{
    RValue v = RValue_Undefined();
    ASSERT_TRUE(Read("pointer_null", inst, &v));
    EXPECT_EQ(v.Kind(), VALUE_PTR);
    EXPECT_EQ(v.v64, 0);
    ASSERT_TRUE(Read("pointer_invalid", inst, &v));
    EXPECT_EQ(v.Kind(), VALUE_PTR);
    EXPECT_EQ(v.v64, -1);
    ASSERT_TRUE(Read("undefined", inst, &v));
    EXPECT_EQ(v.Kind(), VALUE_UNDEFINED);
    ASSERT_TRUE(Read("NaN", inst, &v));
    // A NaN never compares equal, not even to itself, so the bit pattern is compared. This also
    // fixes the exact form: a quiet NaN with the sign bit clear.
    EXPECT_EQ(uint64_t(v.v64), 0x7FF8000000000000ull);
    EXPECT_EQ(Num("infinity"), INFINITY);
    EXPECT_EQ(Num("debug_mode"), 0);  // the writer's header disables the debugger
    // debug_mode is worked out from the loaded header when it is read, so clearing the flag
    // changes the answer at once from 0 to 1.
    g_GameFile.header.debuggerDisabled = 0;
    EXPECT_EQ(Num("debug_mode"), 1);
    EXPECT_FALSE(Write("NaN", 1));
}

// Writing room does not switch rooms on the spot. It leaves a request in Run_PendingRoom, which is
// what this test inspects.
TEST_F(GlobalVariablesTest, RoomRequestAndRoomOrder)
{
    EXPECT_EQ(Num("room"), 0);
    EXPECT_EQ(Num("room_first"), 0);
    EXPECT_EQ(Num("room_last"), 0);
    ASSERT_TRUE(Write("room", 0.4));  // nearest: room 0
    EXPECT_EQ(Run_PendingRoom(), 0);
    // The request is global, so it is withdrawn before the next write and again at the end.
    // Otherwise a stale request could pass for the result of a later one.
    Run_PendingRoom() = kRoomNothingPending;
    // An index of no room is reported by the request.
    ASSERT_TRUE(Write("room", 3));
    // The write itself returns true for a room that does not exist. Only the recorded error tells
    // the caller, so the return value alone proves nothing here.
    EXPECT_EQ(LastError(), "Unexisting room number: 3");
    Run_PendingRoom() = kRoomNothingPending;
}

// The check uses the rounded value but the store does not. 0.4 and 0.5 both round to 0 and are
// refused, 0.5 because halves go to even, while 0.6 rounds to 1, passes, and is stored as 0.6.
TEST_F(GlobalVariablesTest, RoomSpeedRefusesWhatRoundsToZero)
{
    errors.clear();
    EXPECT_FALSE(Write("room_speed", 0.4));
    EXPECT_EQ(LastError(), "Trying to set the room speed to a value <= 0.");
    EXPECT_FALSE(Write("room_speed", -3));
    EXPECT_FALSE(Write("room_speed", 0.5));  // rounds to 0
    // Version-2 file: the frame timer's speed, unrounded.
    ASSERT_TRUE(Write("room_speed", 0.6));
    EXPECT_EQ(FrameTimer::GetFPS(), 0.6);
    EXPECT_EQ(Num("room_speed"), 0.6);
    ASSERT_TRUE(Write("room_speed", 45.5));
    EXPECT_EQ(Num("room_speed"), 45.5);
    // Older files: the room's own speed, truncated: 0.6 stores 0.
    g_GameFile.version2 = false;
    // The check and the store disagree for older files: 0.6 passes because it rounds to 1, then
    // truncation to a whole number leaves 0. In the same way 20.9 stores 20, not 21.
    ASSERT_TRUE(Write("room_speed", 0.6));
    EXPECT_EQ(Room_Current()->speed, 0);
    ASSERT_TRUE(Write("room_speed", 20.9));
    EXPECT_EQ(Room_Current()->speed, 20);
    // The file data is shared state, so the version flag is put back for whatever runs next.
    g_GameFile.version2 = true;
}

// Both transition variables accept a write and report success, yet read 0 afterwards. The
// complaint goes to the text log and not to the error list, which must stay empty.
TEST_F(GlobalVariablesTest, TransitionKindAlwaysReadsZero)
{
    Log().clear();
    ASSERT_TRUE(Write("transition_kind", 5));
    EXPECT_EQ(Num("transition_kind"), 0);
    EXPECT_NE(Log().find("BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
                         "SV_TransitionKind() .\n"),
              std::string::npos);
    ASSERT_TRUE(Write("transition_steps", 9));
    EXPECT_EQ(Num("transition_steps"), 0);
    EXPECT_TRUE(errors.empty());
}

// An event fires when the value goes from above 0 to 0 or below, not whenever it is at or below 0.
// So lives 1 to 0 fires, while 0 to -1 does not. Lives are rounded first, so 2 to 0.4 stores 0 and
// fires; health keeps its fraction, so 10 to 0.25 stays above 0 and is silent.
TEST_F(GlobalVariablesTest, LivesAndHealthRunTheirEventsOnCrossing)
{
    const struct {
        const char* name;
        double before, after;
        const char* events;
    } cases[] = {
        {"lives", 1, 0, "no_more_lives"}, {"lives", 0, -1, ""}, {"lives", 3, 2, ""},
        {"lives", 2, 0.4, "no_more_lives"},  // rounds to 0
        {"health", 0.5, 0, "no_more_health"}, {"health", 0, 0, ""}, {"health", 10, -5, "no_more_health"},
        {"health", 10, 0.25, ""},
    };
    for (const auto& c : cases) {
        // This write only sets the starting value. The event log is cleared after it, so that the
        // comparison sees just the events of the second write.
        ASSERT_TRUE(Write(c.name, c.before));
        log.clear();
        ASSERT_TRUE(Write(c.name, c.after));
        EXPECT_EQ(Joined(), c.events) << c.name << " " << c.before << " -> " << c.after;
    }
    // The handlers run after the store and see the new value.
    ASSERT_TRUE(Write("lives", 1));
    ASSERT_TRUE(Write("lives", 0));
    EXPECT_EQ(livesSeenByEvent, 0);
}

// 2.5 giving 2 and 3.5 giving 4 together rule out both truncation and rounding halves up.
TEST_F(GlobalVariablesTest, ScoreAndDisplayState)
{
    ASSERT_TRUE(Write("score", 2.5));
    EXPECT_EQ(Num("score"), 2);  // halves to even
    ASSERT_TRUE(Write("score", 3.5));
    EXPECT_EQ(Num("score"), 4);
    ASSERT_TRUE(Write("cursor_sprite", 1.6));
    EXPECT_EQ(Num("cursor_sprite"), 2);
    // The flag records that show_score was written at all, so it must still be false after the
    // score writes above and become true even though the value stored next is 0.
    EXPECT_FALSE(Run_Globals().showScoreWritten);
    ASSERT_TRUE(Write("show_score", 0.5));
    EXPECT_EQ(Num("show_score"), 0);
    EXPECT_TRUE(Run_Globals().showScoreWritten);
    ASSERT_TRUE(Write("show_lives", 0.6));
    EXPECT_EQ(Num("show_lives"), 1);

    EXPECT_EQ(Text("caption_score"), Run_Globals().captionScore);
    RValue text = RValue_Undefined();
    RValue_InitString(&text, "Points: ");
    ASSERT_TRUE(WriteValue("caption_score", inst, text));
    // The test gives up its own reference before reading back, so the caption has to survive
    // without it.
    RValue_ReleaseRefs(&text);
    EXPECT_EQ(Text("caption_score"), "Points: ");
    // Anything but a string keeps the caption.
    ASSERT_TRUE(Write("caption_score", 3));
    EXPECT_EQ(Text("caption_score"), "Points: ");
}

// Room variables act directly on the fields of the current room, so each write is checked either
// in the room or through the other spelling of the same variable, such as background_colour and
// background_color.
TEST_F(GlobalVariablesTest, RoomFieldsBackgroundsAndViews)
{
    CRoom* room = Room_Current();
    EXPECT_EQ(Num("room_width"), 640);
    ASSERT_TRUE(Write("room_width", 800.5));
    EXPECT_EQ(room->width, 800);
    EXPECT_EQ(Text("room_caption"), "Main");
    // A number empties room_caption, whereas caption_score ignores a value that is not a string.
    ASSERT_TRUE(Write("room_caption", 1));
    EXPECT_EQ(Text("room_caption"), "");
    ASSERT_TRUE(Write("background_colour", 255));
    EXPECT_EQ(Num("background_color"), 255);
    ASSERT_TRUE(Write("background_showcolor", 0));
    EXPECT_EQ(Num("background_showcolour"), 0);

    // Indices outside 0..7 address slot 0.
    ASSERT_TRUE(Write("view_xview", 12.5, 9));
    // 12.5 is exact in both float and double, so equality is a fair test here. The same holds for
    // the 0.25 used for alpha below.
    EXPECT_EQ(room->views[0].viewX, 12.5f);
    EXPECT_EQ(Num("view_xview", 0), 12.5);
    ASSERT_TRUE(Write("view_wport", 300.5, 7));
    EXPECT_EQ(room->views[7].portW, 300);
    room->backgrounds[0].alpha = 0.25f;
    EXPECT_EQ(Num("background_alpha", -1), 0.25);
    ASSERT_TRUE(Write("background_visible", 1, 3));
    EXPECT_TRUE(room->backgrounds[3].visible);
    EXPECT_EQ(Num("background_width", 3), 0);  // no background asset
    // The width comes from the background asset and not from the room slot, so it has no setter.
    EXPECT_FALSE(Write("background_width", 3));
    CBackground picture;
    picture.width = 48;
    picture.height = 32;
    room->backgrounds[2].index = Background_Add(picture, "bg_sized");
    EXPECT_EQ(Num("background_width", 2), 48);
    EXPECT_EQ(Num("background_height", 2), 32);
    // The asset table outlives the test, so the picture added above is removed again.
    Background_Clear();
    EXPECT_EQ(Num("view_camera", 2), -1);

    EXPECT_EQ(Num("instance_count"), 1);
    EXPECT_EQ(Num("instance_id", 0), inst->id);
    // With one instance in the room only index 0 is valid. One past the end and a negative index
    // both give -4 without an error.
    EXPECT_EQ(Num("instance_id", 1), -4);
    EXPECT_EQ(Num("instance_id", -1), -4);
}

// With no current room, reads give fixed fallback values and writes succeed without storing
// anything. The fallback is not uniform: -1 for most of these names, 0 for view_camera and the
// background sizes, -4 for instance_id.
TEST_F(GlobalVariablesTest, WithoutARoom)
{
    CRoom* room = Room_Current();
    const int32_t width = room->width;
    Room_SetCurrent(nullptr);
    for (const char* name : {"room_width", "room_height", "room_persistent", "background_color",
                             "background_showcolour", "background_visible", "background_index", "background_x",
                             "background_alpha", "view_enabled", "view_visible", "view_xview", "view_wport",
                             "view_object", "view_surface_id", "instance_count"})
        EXPECT_EQ(Num(name), -1) << name;
    EXPECT_EQ(Num("view_camera"), 0);
    EXPECT_EQ(Num("background_width"), 0);
    EXPECT_EQ(Num("background_height"), 0);
    EXPECT_EQ(Num("instance_id", 0), -4);
    EXPECT_EQ(Text("room_caption"), "");
    for (const char* name : {"room_width", "view_xview", "background_alpha", "room_caption", "room_persistent"})
        EXPECT_TRUE(Write(name, 5)) << name;
    // Only the older-file path stores room_speed in the room. With version2 left on, the write
    // would go to the frame timer and not test the missing room at all.
    g_GameFile.version2 = false;
    EXPECT_TRUE(Write("room_speed", 5));
    g_GameFile.version2 = true;
    Room_SetCurrent(room);
    // These checks need the room back as the current one. They show that none of the writes made
    // in between reached it through some other pointer.
    EXPECT_EQ(room->width, width);
    EXPECT_EQ(room->speed, 30);
    EXPECT_EQ(room->views[0].viewX, 0);
    EXPECT_TRUE(errors.empty());
}

// error_occurred turns on from 0.5 upwards: 0.5 reads back as 1 and 0.49 as 0. That differs from
// show_score, where 0.5 rounds to the even 0.
TEST_F(GlobalVariablesTest, ErrorState)
{
    EXPECT_EQ(Text("error_last"), "");
    EXPECT_EQ(Num("error_occurred"), 0);
    ASSERT_TRUE(Write("error_occurred", 0.5));
    EXPECT_EQ(Num("error_occurred"), 1);
    ASSERT_TRUE(Write("error_occurred", 0.49));
    EXPECT_EQ(Num("error_occurred"), 0);

    RValue text = RValue_Undefined();
    RValue_InitString(&text, "mine");
    ASSERT_TRUE(WriteValue("error_last", inst, text));
    RValue_ReleaseRefs(&text);
    EXPECT_EQ(Text("error_last"), "mine");
    ASSERT_TRUE(Write("error_last", 7));  // not a string: kept
    EXPECT_EQ(Text("error_last"), "mine");
    // A shown error replaces the written text.
    Error_State().headless = true;
    // With aborting turned off, Error_Show records the message and comes back, so the test can
    // look at the state it left.
    Error_State().abortOnAllErrors = false;
    Error_Show("boom", false);
    EXPECT_EQ(Text("error_last"), "boom");
    EXPECT_EQ(Num("error_occurred"), 1);
    // The same error again replaces a text written after the first.
    RValue_InitString(&text, "mine again");
    ASSERT_TRUE(WriteValue("error_last", inst, text));
    RValue_ReleaseRefs(&text);
    EXPECT_EQ(Text("error_last"), "mine again");
    // The message equals the last one shown, so code that skipped repeats would leave "mine again"
    // in place.
    Error_Show("boom", false);
    EXPECT_EQ(Text("error_last"), "boom");
}

TEST_F(GlobalVariablesTest, GameIdentityAndFolders)
{
    EXPECT_EQ(Text("game_display_name"), "Made with Dravon");
    g_GameFile.header.displayName = "Quest";
    EXPECT_EQ(Text("game_display_name"), "Quest");
    EXPECT_EQ(Text("game_project_name"), "Game");
    EXPECT_EQ(Num("game_id"), 0);
    // Each folder must end in a slash, because a file name is joined to it by plain concatenation.
    for (const char* name : {"game_save_id", "working_directory", "temp_directory", "program_directory"}) {
        const std::string folder = Text(name);
        ASSERT_FALSE(folder.empty()) << name;
        EXPECT_EQ(folder.back(), '/') << name << ": " << folder;
    }
    // Until the loader records it, the loaded file's folder.
    const std::string& path = g_GameFile.path;
    // Adding 1 keeps the slash in the result. For a path without any slash, find_last_of returns
    // npos, which wraps to 0 and gives an empty folder.
    EXPECT_EQ(Text("working_directory"), path.substr(0, path.find_last_of('/') + 1));
}

// Uses no fixture, so each case resets the recorded folder itself. The third case shows the order
// of preference: the last forward slash decides even when a backslash follows it, so "a/b\c.win"
// gives "a/". A bare file name records an empty folder, which is still different from nothing
// recorded.
TEST(WorkingDirectoryTest, FirstRecordingWins)
{
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {{"/games/demo/data.win", "/games/demo/"},
                 {"C:\\games\\demo\\data.win", "C:\\games\\demo\\"},
                 {"a/b\\c.win", "a/"},
                 {"data.win", ""}};
    for (const auto& c : cases) {
        WorkingDirectory_Reset();
        WorkingDirectory_Init(c.path);
        ASSERT_NE(WorkingDirectory_Get(), nullptr);
        EXPECT_STREQ(WorkingDirectory_Get(), c.folder) << c.path;
        WorkingDirectory_Init("/elsewhere/other.win");
        EXPECT_STREQ(WorkingDirectory_Get(), c.folder) << c.path;
    }
    // Leaves the folder unrecorded. The fallback to the loaded file's folder in
    // GameIdentityAndFolders depends on that state.
    WorkingDirectory_Reset();
    EXPECT_EQ(WorkingDirectory_Get(), nullptr);
}

TEST_F(GlobalVariablesTest, KeyboardStringIsReplacedThroughTheTypedText)
{
    IO_ResetAll();
    IO_Update();
    // A typed character is followed by IO_Update before the variable is read.
    IO_OnChar('a');
    IO_Update();
    EXPECT_EQ(Text("keyboard_string"), "a");
    RValue text = RValue_Undefined();
    // The two escaped bytes are one UTF-8 letter, so this also checks that text beyond ASCII comes
    // back unchanged. The escape ends at the l only because l is not a hexadecimal digit.
    RValue_InitString(&text, "h\xC3\xA9llo");
    ASSERT_TRUE(WriteValue("keyboard_string", inst, text));
    RValue_ReleaseRefs(&text);
    EXPECT_EQ(Text("keyboard_string"), "h\xC3\xA9llo");
    ASSERT_TRUE(Write("keyboard_string", 1));  // not a string: emptied
    EXPECT_EQ(Text("keyboard_string"), "");
}

// The cases build on each other and must stay in order: an ignored write is recognised by the
// value of the row before it. 6 leaves mouse_button at 2, and 300 leaves keyboard_key at 68.
// Ignored writes still return true.
TEST_F(GlobalVariablesTest, InputWritesRoundHalvesToEven)
{
    IO_ResetAll();
    const struct {
        const char* name;
        double written, read;
    } cases[] = {
        {"mouse_button", 2.5, 2}, {"mouse_button", 6, 2},  // 6 is no button: ignored
        {"mouse_lastbutton", 3.5, 4}, {"mouse_lastbutton", 0, 4},
        {"keyboard_key", 68.5, 68}, {"keyboard_key", 300, 68},  // no key: ignored
        {"keyboard_lastkey", 66.5, 66},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Write(c.name, c.written)) << c.name;
        EXPECT_EQ(Num(c.name), c.read) << c.name << " = " << c.written;
    }
}

TEST_F(GlobalVariablesTest, KeyboardLastCharTakesOnlyTexts)
{
    IO_ResetAll();
    RValue text = RValue_Undefined();
    RValue_InitString(&text, "Ab");
    ASSERT_TRUE(WriteValue("keyboard_lastchar", inst, text));
    // Only the first character of "Ab" is kept.
    EXPECT_EQ(Text("keyboard_lastchar"), "A");
    ASSERT_TRUE(Write("keyboard_lastchar", 66));  // not a text: nothing changes
    EXPECT_EQ(Text("keyboard_lastchar"), "A");
    // The same value is reused for the empty text, so the single release at the end is enough. An
    // empty string clears the character, while the number above left it alone.
    RValue_SetString(&text, "");
    ASSERT_TRUE(WriteValue("keyboard_lastchar", inst, text));
    EXPECT_EQ(Text("keyboard_lastchar"), "");
    RValue_ReleaseRefs(&text);
}

// The calendar follows the date builtins' time zone: in a place fourteen
// hours east, UTC's hour is never the local one.
TEST_F(GlobalVariablesTest, TheCalendarFollowsTheDateTimeZone)
{
    const char* tz = std::getenv("TZ");
    // The text is copied because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::string savedTz = tz ? tz : "";
    // POSIX writes the offset with the opposite sign, so -14 means fourteen hours ahead of UTC. At
    // 03:00 UTC the local hour is 17, so a read that used local time cannot match by chance.
    setenv("TZ", "<+14>-14", 1);
    tzset();
    Date_SetUtc(true);
    std::tm before{}, after{};
    const std::time_t t0 = std::time(nullptr);
    gmtime_r(&t0, &before);
    const double hour = Num("current_hour");
    const double day = Num("current_day");
    // The clock is sampled on both sides of the reads. If the hour changed in between, the
    // expected value is ambiguous and the comparison is skipped.
    const std::time_t t1 = std::time(nullptr);
    gmtime_r(&t1, &after);
    // The flag and the time zone affect the whole process, so both are restored before anything is
    // compared.
    Date_SetUtc(false);
    if (tz) setenv("TZ", savedTz.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    // Read within one hour of UTC (the reads take microseconds).
    if (before.tm_hour == after.tm_hour) {
        EXPECT_EQ(hour, after.tm_hour);
        EXPECT_EQ(day, after.tm_mday);
    }
}

TEST_F(GlobalVariablesTest, EventsClocksAndHandles)
{
    CurrentEvent saved = Event_Current();
    // Stands in for a running event: the 7 must come back as the type and the 6 as the number.
    Event_Current() = CurrentEvent{0, 7, 6};
    EXPECT_EQ(Num("event_type"), 7);
    EXPECT_EQ(Num("event_number"), 6);
    EXPECT_EQ(Num("event_object"), 0);
    EXPECT_EQ(Num("event_action"), 0);
    Event_Current() = saved;

    const std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);
    // The C library counts years from 1900 and months from 0, so both need an offset to match the
    // variables.
    EXPECT_EQ(Num("current_year"), now.tm_year + 1900);
    EXPECT_EQ(Num("current_month"), now.tm_mon + 1);
    EXPECT_GE(Num("current_weekday"), 0);
    EXPECT_LE(Num("current_weekday"), 6);
    const double ms = Num("current_time");  // read once: the clock moves
    // Equal to its own floor means that the time is a whole number of milliseconds.
    EXPECT_EQ(ms, std::floor(ms));

    RValue v = RValue_Undefined();
    ASSERT_TRUE(Read("font_texture_page_size", inst, &v));
    EXPECT_EQ(v.Kind(), VALUE_INT64);
    EXPECT_EQ(v.v64, 1024);
    ASSERT_TRUE(Write("font_texture_page_size", 512));
    ASSERT_TRUE(Read("font_texture_page_size", inst, &v));
    EXPECT_EQ(v.v64, 512);
    // Puts back the size read at the start, since the setting is not tied to this test's instance.
    ASSERT_TRUE(Write("font_texture_page_size", 1024));
    ASSERT_TRUE(Read("rollback_confirmed_frame", inst, &v));
    EXPECT_EQ(v.Kind(), VALUE_INT64);
    EXPECT_EQ(v.v64, -1);
    EXPECT_FALSE(Read("wallpaper_config", inst, &v));
    // The value held an integer from the read before, so the failed read itself must have reset it
    // to unset.
    EXPECT_EQ(v.Kind(), VALUE_UNSET);
}

TEST_F(GlobalVariablesTest, FpsRealIsTheLastFramesProcessingRate)
{
    // 4 ms of processing is 250 frames a second, whatever the step
    // interval pacing stretched the frame to.
    DebugProfiler& p = DebugProfiler_State();
    const float saved = p.frameRate;
    p.frameRate = 250.0f;
    EXPECT_EQ(Num("fps_real"), 250.0);
    // A third of a million has no exact float form. The expected value is therefore the float
    // widened to double, about 333333.34, and not the quotient computed in double.
    p.frameRate = 1000000.0f / 3.0f;
    EXPECT_EQ(Num("fps_real"), double(1000000.0f / 3.0f));
    // The profiler state is global, so the rate found at the start goes back.
    p.frameRate = saved;
}

}  // namespace
