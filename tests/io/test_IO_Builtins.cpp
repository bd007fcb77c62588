// The interaction builtins through the builtin table: the key and button
// rules of 0 and -1, clearing, the highscore range, show_error's literal
// text, the dialogs' defaults and the gesture settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/Game_File.h"
#include "file/LoadSave.h"
#include "file/Score.h"
#include "host/Error.h"
#include "io/Dialog_Queue.h"
#include "io/IO_Builtins.h"
#include "io/IO_Main.h"
#include "io/IO_WindowInput.h"
#include "script/Builtin_Table.h"
#include "script/RefString.h"
#include "script/Script_Var.h"

namespace {

// Runs the builtins by name against the real input state, with a scripted host that answers the
// dialogs so that no window opens.
class IOBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int id;
        // Has to be set before the registration below, which reads it to decide on the gesture
        // builtins.
        g_GameFile.header.majorVersion = 2;  // with the gesture builtins
        if (!Function_Find("keyboard_check", &id)) Function_Interaction_Init();
        // Reports every key as up, so keys held on the machine that runs the tests cannot change a
        // result.
        IO_SetSystemKeyReader([](int) { return false; });
        IO_Init();
        IO_Update();
        Error_State() = ErrorState{};
        Error_State().showDialogs = false;
        Error_State().headless = true;
        Dialog_SetHost(&host);
    }
    void TearDown() override
    {
        // A dialog that came up without a scripted answer fails the test here. A test that leaves
        // one open on purpose empties the list itself.
        EXPECT_TRUE(host.unscripted.empty());
        // The host is a member of the fixture, so the dialog code must drop its pointer before the
        // host is destroyed.
        Dialog_SetHost(nullptr);
        Dialog_FreePending();
        IO_SetSystemKeyReader(nullptr);
        Error_ResetRun();
    }
    ScriptVar Call(const char* name, std::vector<ScriptVar> args = {})
    {
        int id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        std::vector<RValue*> pointers;
        for (ScriptVar& v : args) pointers.push_back(&v.Value());
        // A builtin that writes no result leaves this undefined, which the dialog test uses to
        // recognise Cancel.
        ScriptVar result;
        Builtin_Call(nullptr, nullptr, result.Value(), int(args.size()), id, pointers.data());
        return result;
    }
    static std::string Str(const ScriptVar& v)
    {
        const char* text = RValue_StringText(&v.Value());
        return text ? text : "<not a string>";
    }
    double Real(const char* name, std::vector<ScriptVar> args = {}) { return Call(name, std::move(args)).Value().AsReal(); }
    ScriptedDialogHost host;
};

TEST_F(IOBuiltinsTest, KeyAndButtonRulesForNoneAnyAndOutOfRange)
{
    // Each row holds a key code, the answer with nothing held and the answer with key 65 held.
    // Code 0 asks for no key, 1 for any key and 256 lies past the end. For keys -1 is simply out
    // of range, unlike the mouse, where it means any button.
    const struct {
        double key, nothingHeld, aHeld;
    } keys[] = {{0, 1, 0}, {1, 0, 1}, {65, 0, 1}, {66, 0, 0}, {256, 0, 0}, {-1, 0, 0}};
    for (const auto& c : keys) EXPECT_EQ(Real("keyboard_check", {c.key}), c.nothingHeld) << c.key;
    // An event becomes visible to the checks with the next IO_Update, so the two always go in
    // pairs here.
    IO_OnKeyDown(65, false);
    IO_Update();
    for (const auto& c : keys) EXPECT_EQ(Real("keyboard_check", {c.key}), c.aHeld) << c.key;
    EXPECT_EQ(Real("keyboard_check_pressed", {65}), 1);
    // Clearing works at once, without another update.
    Call("keyboard_clear", {65});
    EXPECT_EQ(Real("keyboard_check", {65}), 0);

    EXPECT_EQ(Real("mouse_check_button", {0}), 1);
    EXPECT_EQ(Real("mouse_check_button", {-1}), 0);
    IO_OnMouseButtonDown(2, 1, 1);
    IO_Update();
    EXPECT_EQ(Real("mouse_check_button", {0}), 0);
    EXPECT_EQ(Real("mouse_check_button", {-1}), 1);
    EXPECT_EQ(Real("mouse_check_button", {2}), 1);
    EXPECT_EQ(Real("mouse_check_button", {6}), 0);
    Call("mouse_clear", {0});  // nothing
    EXPECT_EQ(Real("mouse_check_button", {2}), 1);
    // For clearing, -1 stands for all buttons, just as it stands for any button in the check,
    // while 0 above left button 2 held.
    Call("mouse_clear", {-1});
    EXPECT_EQ(Real("mouse_check_button", {2}), 0);

    // Key 70 now acts as 71. Removing the map makes each key stand for itself again, so 70 reads
    // back as 70.
    Call("keyboard_set_map", {70, 71});
    EXPECT_EQ(Real("keyboard_get_map", {70}), 71);
    Call("keyboard_unset_map");
    EXPECT_EQ(Real("keyboard_get_map", {70}), 70);
    IO_OnChar('x');
    IO_Update();
    // Clearing the input also drops the typed text, not only keys and buttons.
    Call("io_clear");
    EXPECT_EQ(IO_GetInputString(), "");
}

TEST_F(IOBuiltinsTest, HighscoreOutsideTheTableAndDoubleClickWithoutArgument)
{
    Call("highscore_clear");
    // The table was just emptied, so this score takes position 1.
    Call("highscore_add", {ScriptVar("ann"), 50});
    EXPECT_EQ(Str(Call("highscore_name", {1})), "ann");
    EXPECT_EQ(Real("highscore_value", {1}), 50);
    // Positions run from 1 to 10. These lie just below, just above, below zero and far beyond, and
    // each gives an empty name and the value 0.
    for (double position : {0.0, 11.0, -5.0, 1e9}) {
        EXPECT_EQ(Str(Call("highscore_name", {position})), "") << position;
        EXPECT_EQ(Real("highscore_value", {position}), 0) << position;
    }
    Call("device_mouse_dbclick_enable");  // reads no argument that is not there
}

TEST_F(IOBuiltinsTest, DrawHighscoreRowsAndRightAlignedValues)
{
    // Static so that the drawing hook, which captures nothing, can reach it.
    static std::vector<std::pair<float, float>> at;
    at.clear();
    IO_Host().drawText = [](float x, float y, const char*) { at.emplace_back(x, y); };
    // A fixed 8 units per character makes the right-aligned positions predictable.
    IO_Host().textWidth = [](const char* text) { return float(std::string(text).size() * 8); };
    Call("highscore_clear");
    Call("draw_highscore", {10, 5, 200, 100});  // 95 high: rows 9 apart
    // Ten rows draw a name and then a value, so even entries are names and odd ones are values.
    // One digit is 8 wide and starts at 200 - 8 = 192, and entry 18 is the tenth name at 5 + 9 * 9
    // = 86.
    ASSERT_EQ(at.size(), 20u);
    EXPECT_EQ(at[0], std::make_pair(10.0f, 5.0f));
    EXPECT_EQ(at[1], std::make_pair(192.0f, 5.0f));  // "0" ends at x2
    EXPECT_EQ(at[18].second, 5.0f + 9 * 9);
    IO_Host().drawText = nullptr;
    IO_Host().textWidth = nullptr;
}

// The text must not be used as a format string: %s and %d would then ask for arguments that nobody
// passed.
TEST_F(IOBuiltinsTest, ShowErrorTakesItsTextLiterally)
{
    Call("show_error", {ScriptVar("100% sure %s %d"), 1});
    EXPECT_NE(std::string(Error_LastText()).find("100% sure %s %d"), std::string::npos) << Error_LastText();
}

TEST_F(IOBuiltinsTest, DialogBuiltinsAndTheirDefaults)
{
    // These are the answers to the four blocking dialogs below, listed in the order in which the
    // calls ask for them.
    host.Expect({DialogKind::Input, "age", true, "41.5x"});
    host.Expect({DialogKind::Input, "count", false, ""});
    host.Expect({DialogKind::Input, "name", true, "Ada"});
    host.Expect({DialogKind::Question, "ok", false});
    // The number at the start of the answer counts and the trailing x is ignored. Despite the
    // builtin's name the fraction is kept.
    EXPECT_EQ(Real("get_integer", {ScriptVar("age?"), 7}), 41.5);
    EXPECT_EQ(host.asked.back().text, "7");  // a numeric default as text
    ScriptVar kept = Call("get_integer", {ScriptVar("count?"), 0});
    EXPECT_EQ(kept.Value().Kind(), uint32_t(VALUE_UNDEFINED));  // Cancel leaves the result
    EXPECT_EQ(Str(Call("get_string", {ScriptVar("name?"), ScriptVar("")})), "Ada");
    EXPECT_EQ(Real("show_question", {ScriptVar("ok?")}), 0);
    // Returns an id at once and does not wait for an answer.
    const double id = Real("get_string_async", {ScriptVar("later?"), ScriptVar("")});
    EXPECT_GE(id, 0);  // ids come from the async requests' shared counter
    host.unscripted.clear();  // the asynchronous one was left unanswered on purpose
}

// Picking a file in a dialog is what grants access to it: an open dialog grants reading only, and
// a save dialog grants writing.
TEST_F(IOBuiltinsTest, AChosenFileJoinsTheAllowListOfItsKind)
{
    // The list is shared by the whole program, so it is emptied before and after the test.
    AllowList_Clear();
    host.Expect({DialogKind::OpenFile, "", true, "/tmp/picked_in.txt"});
    host.Expect({DialogKind::SaveFile, "", true, "/tmp/picked_out.txt"});
    // The cancelled answer carries a path on purpose, to show that it is neither returned nor
    // added to the list.
    host.Expect({DialogKind::OpenFile, "", false, "/tmp/cancelled.txt"});
    EXPECT_EQ(Str(Call("get_open_filename", {ScriptVar("Text|*.txt"), ScriptVar("")})), "/tmp/picked_in.txt");
    EXPECT_EQ(Str(Call("get_save_filename_ext", {ScriptVar(""), ScriptVar(""), ScriptVar("/tmp"), ScriptVar("t")})),
              "/tmp/picked_out.txt");
    EXPECT_EQ(Str(Call("get_open_filename", {ScriptVar(""), ScriptVar("")})), "");
    EXPECT_TRUE(AllowList_IsAllowed(ALLOW_READ, "/tmp/picked_in.txt"));
    EXPECT_FALSE(AllowList_IsAllowed(ALLOW_WRITE, "/tmp/picked_in.txt"));
    EXPECT_TRUE(AllowList_IsAllowed(ALLOW_WRITE, "/tmp/picked_out.txt"));
    EXPECT_FALSE(AllowList_IsAllowed(ALLOW_READ, "/tmp/cancelled.txt"));
    AllowList_Clear();
}

TEST_F(IOBuiltinsTest, GestureSettingsRoundTrip)
{
    Call("gesture_drag_time", {0.5});
    EXPECT_EQ(Real("gesture_get_drag_time"), 0.5);
    Call("gesture_tap_count", {0});
    EXPECT_EQ(Real("gesture_get_tap_count"), 0);
    Call("gesture_flick_speed", {3});
    EXPECT_EQ(Real("gesture_get_flick_speed"), 3);
    // Sets both to ordinary values again, since a tap count of 0 could otherwise carry over into
    // later gesture tests.
    Call("gesture_tap_count", {1});
    Call("gesture_drag_time", {0.16});
}

}  // namespace
