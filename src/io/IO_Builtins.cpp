// The interaction builtins: keyboard and mouse queries, input clearing,
// the system dialogs, the highscore table and the gesture settings.
#include "io/IO_Builtins.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "data/Game_File.h"
#include "file/LoadSave.h"
#include "file/Score.h"
#include "host/Console.h"
#include "host/Debug_Log.h"
#include "host/Error.h"
#include "io/Dialog_Queue.h"
#include "io/Gesture_Settings.h"
#include "io/IO_Main.h"
#include "io/IO_WindowInput.h"
#include "platform/Platform_Keys.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RefString.h"
#include "script/RValue.h"

namespace {

// Implements the script functions for dialogs, highscores, keyboard, mouse and gesture settings.
// Each is a small adapter with the signature this macro gives it: it reads its arguments, calls
// the input, dialog or score code, and puts the answer into result. Function_Interaction_Init
// registers them under their script names and adds the gesture functions for version 2 games. The
// functions that clear input first let waiting messages be processed. A function that does not set
// result leaves it as the caller prepared it.
#define BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

// Copies the text out before the buffer is freed, so the returned string stands on its own. There
// is no check against argc: the argument must exist. Use OptionalText where it may be missing.
std::string Text(RValue* args, int n)
{
    TextBuffer buffer;
    RValue_ToString(&args[n], &buffer);
    std::string text = buffer.Text();
    TextBuffer_Free(&buffer);
    return text;
}

// Run before input is cleared, so that messages already waiting are handled first and cleared
// along with the rest, instead of showing up as new input afterwards. Does nothing if the host has
// set no hook.
void Pump()
{
    if (IO_Host().processMessages) IO_Host().processMessages();
}

// Passes a C string, so text after an embedded zero character would be lost.
void SetString(RValue& result, const std::string& text) { RValue_SetString(&result, text.c_str()); }

BUILTIN(F_ShowMessage) { ShowMessage(Text(args, 0)); }
BUILTIN(F_ShowQuestion) { result.AssignReal(ShowQuestion(Text(args, 0)) ? 1.0 : 0.0); }
// Returns the number the dialog queue gives. Input is cleared once the dialog is queued, so the
// key or click that led to it does not linger in the game's state.
BUILTIN(F_ShowMessageAsync)
{
    result.AssignReal(Dialog_QueueMessage(Text(args, 0)));
    IO_Clear();
}
BUILTIN(F_ShowQuestionAsync)
{
    result.AssignReal(Dialog_QueueQuestion(Text(args, 0)));
    IO_Clear();
}
// The text is the message itself, never a format.
BUILTIN(F_ShowError)
{
    Error_Raise("%s", Text(args, 0).c_str());
    DebugLog_Add(kDebugLogMessage, "Show error");
}
// Only the message is missing its window: input is still cleared, as it is for the queued message
// and question.
BUILTIN(F_ShowInfo)
{
    MainConsole.Output("show_info(str) not supported\n");
    IO_Clear();
}
BUILTIN(F_LoadInfo)
{
    MainConsole.Output("load_info(str) not supported\n");
    result.AssignReal(0.0);
}
BUILTIN(F_HighscoreClear) { Score_Clear(); }
BUILTIN(F_HighscoreAdd) { Score_Add(VXGS(args, 0), VXGI32(args, 1)); }
BUILTIN(F_HighscoreValue) { result.AssignReal(Score_GetValue(VXGI32(args, 0))); }
BUILTIN(F_HighscoreName) { RValue_SetString(&result, Score_GetName(VXGI32(args, 0))); }
// Draws ten rows with names starting at x1 and scores ending at x2. The row height is a whole
// number: for y1 = 0 and y2 = 105 it is 10, so the rows start at 0, 10 and so on up to 90.
BUILTIN(F_DrawHighscore)
{
    const int x1 = VXGI32(args, 0), y1 = VXGI32(args, 1), x2 = VXGI32(args, 2), y2 = VXGI32(args, 3);
    const IOHostHooks& h = IO_Host();
    if (!h.drawText) return;
    for (int n = 1; n <= 10; ++n) {
        const float y = float(y1 + (n - 1) * ((y2 - y1) / 10));
        h.drawText(float(x1), y, Score_GetName(n));
        const std::string value = std::to_string(Score_GetValue(n));
        // Without a width hook the width counts as 0, so the score starts at x2 instead of ending
        // there.
        const float width = h.textWidth ? h.textWidth(value.c_str()) : 0.0f;
        h.drawText(float(x2) - width, y, value.c_str());
    }
}
// The answer is read as a floating point number, so "2.5" gives 2.5 and text that is no number
// gives 0. If the query is cancelled, result is not touched.
BUILTIN(F_GetInteger)
{
    std::string answer;
    if (InputQuery(Text(args, 0), Text(args, 1), &answer)) result.AssignReal(std::atof(answer.c_str()));
}
// Queues the same text input as F_GetStringAsync. The value returned here is the queue's number,
// not the answer, and no conversion to a number takes place here.
BUILTIN(F_GetIntegerAsync) { result.AssignReal(Dialog_QueueInput(Text(args, 0), Text(args, 1))); }
BUILTIN(F_GetString)
{
    std::string answer;
    // A cancelled query returns an empty string, whatever the query may have written to the
    // answer.
    if (!InputQuery(Text(args, 0), Text(args, 1), &answer)) answer.clear();
    SetString(result, answer);
}
BUILTIN(F_GetStringAsync) { result.AssignReal(Dialog_QueueInput(Text(args, 0), Text(args, 1))); }
BUILTIN(F_GetPasswordAsync) { result.AssignReal(Dialog_QueuePassword(Text(args, 0), Text(args, 1))); }
BUILTIN(F_GetLoginAsync) { result.AssignReal(Dialog_QueueLogin(VXGS(args, 0), VXGS(args, 1))); }

// Returns an empty string both for an argument that was not passed and for one without text.
// Unlike Text, it does not convert other values to text.
std::string OptionalText(RValue* args, int argc, int n)
{
    if (n >= argc) return "";
    const char* text = RValue_StringText(&args[n]);
    return text ? text : "";
}

// Shared end of the four file dialogs. The chosen path is put on the allow list before the script
// receives it, for writing after a save dialog and for reading after an open dialog. A cancelled
// dialog adds nothing to the list and returns an empty string.
void FileResult(RValue& result, bool chosen, const std::string& path, bool write)
{
    // The sandbox lets the game open the file the user picked.
    if (chosen) AllowList_Add(write ? ALLOW_WRITE : ALLOW_READ, path.c_str(), false);
    SetString(result, chosen ? path : "");
}

// Passes empty strings for the two settings that only the extended version takes from the script.
BUILTIN(F_GetOpenFilename)
{
    std::string path;
    const bool chosen = Dialog_GetOpenFileName(OptionalText(args, argc, 0), OptionalText(args, argc, 1), "", "", &path);
    FileResult(result, chosen, path, false);
}
BUILTIN(F_GetSaveFilename)
{
    std::string path;
    const bool chosen = Dialog_GetSaveFileName(OptionalText(args, argc, 0), OptionalText(args, argc, 1), "", "", &path);
    FileResult(result, chosen, path, true);
}
BUILTIN(F_GetOpenFilenameExt)
{
    std::string path;
    const bool chosen = Dialog_GetOpenFileName(OptionalText(args, argc, 0), OptionalText(args, argc, 1),
                                               OptionalText(args, argc, 2), OptionalText(args, argc, 3), &path);
    FileResult(result, chosen, path, false);
}
// The last two arguments may be missing, and then this behaves like F_GetSaveFilename.
BUILTIN(F_GetSaveFilenameExt)
{
    std::string path;
    const bool chosen = Dialog_GetSaveFileName(OptionalText(args, argc, 0), OptionalText(args, argc, 1),
                                               OptionalText(args, argc, 2), OptionalText(args, argc, 3), &path);
    FileResult(result, chosen, path, true);
}

BUILTIN(F_KeyboardGetNumlock) { result.AssignReal(Platform_NumLockOn() ? 1.0 : 0.0); }
BUILTIN(F_KeyboardSetNumlock)
{
    const bool on = VXGB(args, 0);
    // Sets the lock only when it differs from the current state, so repeated calls have no effect
    // on the system.
    if (on != Platform_NumLockOn()) Platform_SetNumLock(on);
}
// Pushes a key event through the platform layer instead of changing the key state directly. The
// flag tells a press from a release.
BUILTIN(F_KeyboardKeyPress) { Platform_PushKeyEvent(VXGI32(args, 0), true); }
BUILTIN(F_KeyboardKeyRelease) { Platform_PushKeyEvent(VXGI32(args, 0), false); }
BUILTIN(F_KeyboardSetMap) { IO_KeyMapSet(VXGI32(args, 0), VXGI32(args, 1)); }
BUILTIN(F_KeyboardGetMap) { result.AssignReal(IO_KeyMapGet(VXGI32(args, 0))); }
BUILTIN(F_KeyboardUnsetMap) { IO_KeyMapReset(); }
BUILTIN(F_KeyboardCheck) { result.AssignReal(IO_KeyboardCheck(VXGI32(args, 0)) ? 1.0 : 0.0); }
BUILTIN(F_KeyboardCheckPressed) { result.AssignReal(IO_KeyboardCheckPressed(VXGI32(args, 0)) ? 1.0 : 0.0); }
BUILTIN(F_KeyboardCheckReleased) { result.AssignReal(IO_KeyboardCheckReleased(VXGI32(args, 0)) ? 1.0 : 0.0); }
// The system's keyboard now, not the frame's: on X11 keys held while
// another program has the focus too (Platform_SystemKeys).
BUILTIN(F_KeyboardCheckDirect)
{
    const int key = VXGI32(args, 0);
    bool down = false;
    // Keeps the index inside the array of 256 keys. Key 0, negative keys and keys from 256 up
    // report as not pressed.
    if (key > 0 && key < 256) {
        bool keys[256];
        Platform_SystemKeys(keys);
        // Key 1 asks for any key. The search covers 8 to 254: lower codes are left out, and the
        // end of the range is exclusive.
        if (key == 1) down = std::find(keys + 8, keys + 255, true) != keys + 255;
        else down = keys[key];
    }
    result.AssignReal(down ? 1.0 : 0.0);
}
// The three button checks write result themselves, and the 0 selects the first pointing device.
BUILTIN(F_MouseCheckButton) { IO_CheckMouseButton(result, VXGI32(args, 0), 0); }
BUILTIN(F_MouseCheckButtonPressed) { IO_CheckMouseButtonPressed(result, VXGI32(args, 0), 0); }
BUILTIN(F_MouseCheckButtonReleased) { IO_CheckMouseButtonReleased(result, VXGI32(args, 0), 0); }
BUILTIN(F_MouseWheelUp) { result.AssignReal(IO_WheelUp(0) ? 1.0 : 0.0); }
BUILTIN(F_MouseWheelDown) { result.AssignReal(IO_WheelDown(0) ? 1.0 : 0.0); }
// Registered for functions that exist by name but have no effect here, so scripts that call them
// still run. The result is left alone.
BUILTIN(F_Nothing) {}
BUILTIN(F_KeyboardClear)
{
    Pump();
    IO_KeyClear(VXGI32(args, 0));
}
// Waiting messages are processed first, so a click still in the queue is cleared too. Button -1
// stands for all buttons, which are numbered from 1 to kMouseButtons inclusive.
BUILTIN(F_MouseClear)
{
    Pump();
    const int button = VXGI32(args, 0);
    if (button == -1) {
        for (int b = 1; b <= kMouseButtons; ++b) IO_MouseClearButton(b, 0);
    } else {
        IO_MouseClearButton(button, 0);
    }
}
BUILTIN(F_IoClear)
{
    Pump();
    IO_Clear();
}

bool g_doubleClick = false;
// Registered without arguments: a call without one changes nothing.
BUILTIN(F_DeviceMouseDbclickEnable)
{
    if (argc > 0) g_doubleClick = VXGB(args, 0);
}

// Gesture settings: times in seconds to and from microseconds.
#define GESTURE_TIME(setter, getter, field)                                                     \
    BUILTIN(setter) { Gesture_Settings().field = int64_t(VXGR(args, 0) * 1000000.0); }          \
    BUILTIN(getter) { result.AssignReal(double(Gesture_Settings().field) / 1000000.0); }
// Defines a setter and getter pair for a float field without changing the unit. The getter widens
// the float, so 0.1 reads back as about 0.1000000015.
#define GESTURE_FLOAT(setter, getter, field)                                                    \
    BUILTIN(setter) { Gesture_Settings().field = VXGF(args, 0); }                               \
    BUILTIN(getter) { result.AssignReal(double(Gesture_Settings().field)); }

// A time setter multiplies by a million and drops the fraction: 0.25 seconds is stored as 250000.
// The getter divides again, so the default drag time of 160000 reads as 0.16. No range is checked,
// so negative values are stored as given.
GESTURE_TIME(F_GestureDragTime, F_GestureGetDragTime, dragTime)
GESTURE_FLOAT(F_GestureDragDistance, F_GestureGetDragDistance, dragDistance)
GESTURE_FLOAT(F_GestureFlickSpeed, F_GestureGetFlickSpeed, flickSpeed)
GESTURE_TIME(F_GestureDoubleTapTime, F_GestureGetDoubleTapTime, doubleTapTime)
GESTURE_FLOAT(F_GestureDoubleTapDistance, F_GestureGetDoubleTapDistance, doubleTapDistance)
GESTURE_FLOAT(F_GesturePinchDistance, F_GestureGetPinchDistance, pinchDistance)
GESTURE_FLOAT(F_GesturePinchAngleTowards, F_GestureGetPinchAngleTowards, pinchAngleTowards)
GESTURE_FLOAT(F_GesturePinchAngleAway, F_GestureGetPinchAngleAway, pinchAngleAway)
GESTURE_TIME(F_GestureRotateTime, F_GestureGetRotateTime, rotateTime)
GESTURE_FLOAT(F_GestureRotateAngle, F_GestureGetRotateAngle, rotateAngle)
BUILTIN(F_GestureTapCount) { Gesture_Settings().tapCount = VXGB(args, 0); }
BUILTIN(F_GestureGetTapCount) { result.AssignReal(Gesture_Settings().tapCount ? 1.0 : 0.0); }

// Reads the loaded game's header, so it gives a meaningful answer only once the game file has been
// read.
bool Version2() { return g_GameFile.header.majorVersion > 1; }

}  // namespace

// The settings are created with their defaults on the first call. Every caller gets the same
// object, so a change by a setter is seen at once by whoever reads the settings next.
GestureSettings& Gesture_Settings()
{
    static GestureSettings settings;
    return settings;
}

// Registers the setters with one argument and the getters with none. A new gesture setting needs
// both its pair of functions and its two rows here, or scripts cannot reach it.
void Function_Gesture_Init()
{
    const struct {
        const char* name;
        BuiltinFunction function;
        int args;
    } table[] = {
        {"gesture_drag_time", F_GestureDragTime, 1},
        {"gesture_drag_distance", F_GestureDragDistance, 1},
        {"gesture_flick_speed", F_GestureFlickSpeed, 1},
        {"gesture_double_tap_time", F_GestureDoubleTapTime, 1},
        {"gesture_double_tap_distance", F_GestureDoubleTapDistance, 1},
        {"gesture_pinch_distance", F_GesturePinchDistance, 1},
        {"gesture_pinch_angle_towards", F_GesturePinchAngleTowards, 1},
        {"gesture_pinch_angle_away", F_GesturePinchAngleAway, 1},
        {"gesture_rotate_time", F_GestureRotateTime, 1},
        {"gesture_rotate_angle", F_GestureRotateAngle, 1},
        {"gesture_tap_count", F_GestureTapCount, 1},
        {"gesture_get_drag_time", F_GestureGetDragTime, 0},
        {"gesture_get_drag_distance", F_GestureGetDragDistance, 0},
        {"gesture_get_flick_speed", F_GestureGetFlickSpeed, 0},
        {"gesture_get_double_tap_time", F_GestureGetDoubleTapTime, 0},
        {"gesture_get_double_tap_distance", F_GestureGetDoubleTapDistance, 0},
        {"gesture_get_pinch_distance", F_GestureGetPinchDistance, 0},
        {"gesture_get_pinch_angle_towards", F_GestureGetPinchAngleTowards, 0},
        {"gesture_get_pinch_angle_away", F_GestureGetPinchAngleAway, 0},
        {"gesture_get_rotate_time", F_GestureGetRotateTime, 0},
        {"gesture_get_rotate_angle", F_GestureGetRotateAngle, 0},
        {"gesture_get_tap_count", F_GestureGetTapCount, 0},
    };
    // The table is local and gone after the return, but the names are string literals, which last
    // for the whole run.
    for (const auto& b : table) Function_Add(b.name, b.function, b.args, 0);
}

// Must run after the game file is loaded: the dialog caption comes from the display name in its
// header, and the version there decides which functions exist.
void Function_Interaction_Init()
{
    const std::string& name = g_GameFile.header.displayName;
    // A game without a display name gets the fixed caption.
    Dialog_SetCaption(name.empty() ? "Made with Dravon" : name);
    const struct {
        const char* name;
        BuiltinFunction function;
        int args;
    } table[] = {
        {"show_message", F_ShowMessage, 1},
        {"show_question", F_ShowQuestion, 1},
        {"show_message_async", F_ShowMessageAsync, 1},
        {"show_question_async", F_ShowQuestionAsync, 1},
        {"show_error", F_ShowError, 2},
        {"show_info", F_ShowInfo, 0},
        {"load_info", F_LoadInfo, 1},
        {"highscore_clear", F_HighscoreClear, 0},
        {"highscore_add", F_HighscoreAdd, 2},
        {"highscore_value", F_HighscoreValue, 1},
        {"highscore_name", F_HighscoreName, 1},
        {"draw_highscore", F_DrawHighscore, 4},
        {"get_integer", F_GetInteger, 2},
        {"get_integer_async", F_GetIntegerAsync, 2},
        {"get_string", F_GetString, 2},
        {"get_string_async", F_GetStringAsync, 2},
        {"get_login_async", F_GetLoginAsync, 2},
        {"get_open_filename", F_GetOpenFilename, 2},
        {"get_save_filename", F_GetSaveFilename, 2},
        {"get_open_filename_ext", F_GetOpenFilenameExt, 4},
        {"get_save_filename_ext", F_GetSaveFilenameExt, 4},
        {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
        {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
        {"keyboard_key_press", F_KeyboardKeyPress, 1},
        {"keyboard_key_release", F_KeyboardKeyRelease, 1},
        {"keyboard_set_map", F_KeyboardSetMap, 2},
        {"keyboard_get_map", F_KeyboardGetMap, 1},
        {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
        {"keyboard_check", F_KeyboardCheck, 1},
        {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
        {"keyboard_check_released", F_KeyboardCheckReleased, 1},
        {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
        {"mouse_check_button", F_MouseCheckButton, 1},
        {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
        {"mouse_check_button_released", F_MouseCheckButtonReleased, 1},
        {"mouse_wheel_up", F_MouseWheelUp, 0},
        {"mouse_wheel_down", F_MouseWheelDown, 0},
        {"get_password_async", F_GetPasswordAsync, 2},
    };
    for (const auto& b : table) Function_Add(b.name, b.function, b.args, 0);
    // Only version 2 games know the virtual keyboard functions. They are registered to do nothing,
    // so the status and height queries leave result as it was.
    if (Version2()) {
        Function_Add("keyboard_virtual_show", F_Nothing, 4, 0);
        Function_Add("keyboard_virtual_hide", F_Nothing, 0, 0);
        Function_Add("keyboard_virtual_status", F_Nothing, 0, 0);
        Function_Add("keyboard_virtual_height", F_Nothing, 0, 0);
    }
    // These three are the functions that process waiting messages before they clear anything. They
    // are registered for every game version.
    Function_Add("keyboard_clear", F_KeyboardClear, 1, 0);
    Function_Add("mouse_clear", F_MouseClear, 1, 0);
    Function_Add("io_clear", F_IoClear, 0, 0);
    Function_Add("device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 0, 0);
    Function_Add("browser_input_capture", F_Nothing, 1, 0);
    // In older games the gesture names stay unregistered, though Gesture_Settings still returns
    // the defaults.
    if (Version2()) Function_Gesture_Init();
}

