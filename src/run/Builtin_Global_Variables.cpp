// The game-wide builtin variables (argument0, room, score, mouse_x,
// current_time, error_last, ...), registered right after the per-instance
// ones. They ignore the self they are given. Most are thin views of state
// that other parts of the runner own: the current script call's argument
// block, the room changes, the run globals (score, lives, health,
// captions), the game file's header, the input layer, the clocks, the
// event being run and the error report. The room fields, backgrounds and
// views are in Builtin_Room_Variables.cpp, the closing operating-system,
// rollback and wallpaper variables in Builtin_System_Variables.cpp.
//
// Routines are named GV_ (getter) and SV_ (setter) after the variable.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

#include "data/Game_File.h"
#include "data/Script_Table.h"
#include "draw/Font_Table.h"
#include "draw/GR_Surface.h"
#include "function/Function_Date.h"
#include "host/Console.h"
#include "host/Debug_Profiler.h"
#include "host/Error.h"
#include "host/Timing.h"
#include "instance/Builtin_Variable_Values.h"
#include "instance/CEvent.h"
#include "instance/Event_Perform.h"
#include "instance/Instance_Commands.h"
#include "io/IO_WindowInput.h"
#include "platform/Platform_System.h"
#include "room/Room_Order.h"
#include "room/Run_Room.h"
#include "run/Builtin_Global_Variables.h"
#include "run/Run_Frame.h"
#include "run/Run_Globals.h"
#include "run/Run_Main.h"
#include "run/Window_Mapping.h"
#include "script/Builtin_Args.h"
#include "script/RefString.h"
#include "script/Variable_Access.h"
#include "script/Working_Directory.h"
#include "sound/Audio_Bus.h"

namespace {

constexpr int32_t kEventNoMoreLives = 6;
constexpr int32_t kEventNoMoreHealth = 9;
constexpr int32_t kArgumentVariables = 16;

bool SetReal(RValue* out, double d)
{
    out->AssignReal(d);
    return true;
}

// --- Arguments of the current call.

bool RaiseArgumentError()
{
    Error_Raise("illegal access of argument, argument is not provided to script");
    return false;
}

bool GV_ArgumentRelative(VXObjectBase*, int32_t, RValue* out) { return SetReal(out, 0.0); }

bool GV_Argument(VXObjectBase*, int32_t index, RValue* out)
{
    const ScriptArguments& args = Script_CurrentArguments();
    // No index (INT32_MIN) counts as negative.
    if (index < 0 || index >= args.count || !args.values) return RaiseArgumentError();
    RValue_ReleaseRefs(out);
    RValue_CopyInit(out, &args.values[index]);
    return true;
}

bool SV_Argument(VXObjectBase*, int32_t index, const RValue* value)
{
    const int32_t n = uint32_t(index) < uint32_t(kArgumentVariables) ? index : 0;
    ScriptArguments& args = Script_CurrentArguments();
    // The block holds exactly count values: a write past it is refused like
    // the read, never stored beyond the block.
    if (n >= args.count || !args.values) return RaiseArgumentError();
    RValue_Assign(&args.values[n], value);
    return true;
}

template <int32_t N>
bool GV_ArgumentN(VXObjectBase* self, int32_t index, RValue* out)
{
    ScriptArguments& args = Script_CurrentArguments();
    if (args.count < N + 1 || !args.values) return BuiltinVar_Undefined(out);
    return RValue_GetIndexed(out, &args.values[N], self, index, false, false);
}

template <int32_t N>
bool SV_ArgumentN(VXObjectBase* self, int32_t index, const RValue* value)
{
    ScriptArguments& args = Script_CurrentArguments();
    if (args.count < N + 1 || !args.values) return RaiseArgumentError();
    return RValue_SetIndexed(&args.values[N], value, self, index);
}

template <int32_t... N>
void AddArgumentVariables(std::integer_sequence<int32_t, N...>)
{
    static const char* const kNames[] = {"argument0",  "argument1",  "argument2",  "argument3",
                                         "argument4",  "argument5",  "argument6",  "argument7",
                                         "argument8",  "argument9",  "argument10", "argument11",
                                         "argument12", "argument13", "argument14", "argument15"};
    static_assert(sizeof...(N) == std::size(kNames));
    (Variable_BuiltIn_Add(kNames[N], GV_ArgumentN<N>, SV_ArgumentN<N>, true), ...);
}

bool GV_ArgumentCount(VXObjectBase*, int32_t, RValue* out)
{
    return SetReal(out, double(Script_CurrentArguments().count));
}

// --- Constants.

bool GV_DebugMode(VXObjectBase*, int32_t, RValue* out)
{
    return SetReal(out, (g_GameFile.header.debuggerDisabled & 1) ? 0.0 : 1.0);
}

bool SetPointer(RValue* out, int64_t payload)
{
    RValue_ReleaseRefs(out);
    out->v64 = payload;
    out->flags = 0;
    out->kind = VALUE_PTR;
    return true;
}

bool GV_PointerInvalid(VXObjectBase*, int32_t, RValue* out) { return SetPointer(out, -1); }
bool GV_PointerNull(VXObjectBase*, int32_t, RValue* out) { return SetPointer(out, 0); }
bool GV_Undefined(VXObjectBase*, int32_t, RValue* out) { return BuiltinVar_Undefined(out); }
bool GV_NaN(VXObjectBase*, int32_t, RValue* out) { return SetReal(out, std::numeric_limits<double>::quiet_NaN()); }
bool GV_Infinity(VXObjectBase*, int32_t, RValue* out) { return SetReal(out, INFINITY); }

// --- Rooms and the game.

bool GV_Room(VXObjectBase*, int32_t, RValue* out) { return SetReal(out, double(Run_CurrentRoomIndex())); }

bool SV_Room(VXObjectBase*, int32_t, const RValue* value)
{
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    // The change happens after the frame; an index of no room is reported
    // by the request.
    Room_Goto(BuiltinVar_Nearest(d));
    return true;
}

bool GV_RoomFirst(VXObjectBase*, int32_t, RValue* out) { return SetReal(out, double(Room_First())); }
bool GV_RoomLast(VXObjectBase*, int32_t, RValue* out) { return SetReal(out, double(Room_Last())); }

bool GV_TransitionKind(VXObjectBase*, int32_t, RValue* out)
{
    return SetReal(out, double(Run_TransitionKind()));
}

bool SV_TransitionKind(VXObjectBase*, int32_t, const RValue* value)
{
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    int& kind = Run_TransitionKind();
    kind = BuiltinVar_Nearest(d);
    DebugConsole.Output(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    kind = 0;
    return true;
}

bool GV_TransitionSteps(VXObjectBase*, int32_t, RValue* out) { return SetReal(out, 0.0); }
bool SV_TransitionSteps(VXObjectBase*, int32_t, const RValue*) { return true; }

bool GV_Score(VXObjectBase*, int32_t, RValue* out) { return SetReal(out, Run_Globals().score); }

bool SV_Score(VXObjectBase*, int32_t, const RValue* value)
{
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    Run_Globals().score = double(BuiltinVar_Nearest(d));
    return true;
}

bool GV_Lives(VXObjectBase*, int32_t, RValue* out) { return SetReal(out, Run_Globals().lives); }

bool SV_Lives(VXObjectBase*, int32_t, const RValue* value)
{
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    const double before = Run_Globals().lives;
    const double after = double(BuiltinVar_Nearest(d));
    Run_Globals().lives = after;
    // After the store: the handlers see the new value.
    if (before > 0 && after < 1) Perform_Event_All(EVENT_OTHER, kEventNoMoreLives);
    return true;
}

bool GV_Health(VXObjectBase*, int32_t, RValue* out) { return SetReal(out, Run_Globals().health); }

bool SV_Health(VXObjectBase*, int32_t, const RValue* value)
{
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    const double before = Run_Globals().health;
    Run_Globals().health = d;
    if (before > 0 && d <= 0) Perform_Event_All(EVENT_OTHER, kEventNoMoreHealth);
    return true;
}

// --- Game identity and folders.

// A folder as scripts see it: ending in a separator, so that a file name
// can be appended. The runner's paths use '/', which is the separator
// added; an empty folder is the current one.
void SetFolder(RValue* out, const std::string& folder)
{
    if (folder.empty()) {
        BuiltinVar_String(out, "./");
        return;
    }
    const char last = folder.back();
    BuiltinVar_String(out, last == '/' || last == '\\' ? folder.c_str() : (folder + '/').c_str());
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool GV_GameId(VXObjectBase*, int32_t, RValue* out) { return SetReal(out, double(g_GameFile.header.gameId)); }

bool GV_GameDisplayName(VXObjectBase*, int32_t, RValue* out)
{
    const std::string& name = g_GameFile.header.displayName;
    BuiltinVar_String(out, name.empty() ? kDefaultDisplayName : name.c_str());
    return true;
}

bool GV_GameProjectName(VXObjectBase*, int32_t, RValue* out)
{
    BuiltinVar_String(out, g_GameFile.header.gameName.c_str());
    return true;
}

bool GV_GameSaveId(VXObjectBase*, int32_t, RValue* out)
{
    SetFolder(out, GetSavePrePend());
    return true;
}

bool GV_WorkingDirectory(VXObjectBase*, int32_t, RValue* out)
{
    // Recorded by the loader; before that, the same folder taken from the
    // path of the loaded game file.
    const char* recorded = WorkingDirectory_Get();
    SetFolder(out, recorded ? std::string(recorded) : FolderOf(g_GameFile.path));
    return true;
}

bool GV_TempDirectory(VXObjectBase*, int32_t, RValue* out)
{
    // The environment's temp, else tmp, else TMPDIR (where this platform
    // names it), else the system's own folder.
    for (const char* name : {"temp", "tmp", "TMPDIR"}) {
        bool found = false;
        const std::string folder = GetEnvUTF8(name, &found);
        if (found && !folder.empty()) {
            SetFolder(out, folder);
            return true;
        }
    }
    SetFolder(out, "/tmp/");
    return true;
}

bool GV_ProgramDirectory(VXObjectBase*, int32_t, RValue* out)
{
    SetFolder(out, FolderOf(Program_GetExePath()));
    return true;
}

// --- Input: device 0 of the input layer.

// The pointer in room coordinates, through the view under it.
bool GV_MouseX(VXObjectBase*, int32_t, RValue* out) { return SetReal(out, double(Device_MouseRoomX(0))); }
bool GV_MouseY(VXObjectBase*, int32_t, RValue* out) { return SetReal(out, double(Device_MouseRoomY(0))); }

bool GV_MouseButton(VXObjectBase*, int32_t, RValue* out) { return SetReal(out, double(IO_GetMouseButton(0))); }

bool SV_MouseButton(VXObjectBase*, int32_t, const RValue* value)
{
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    IO_SetMouseButton(BuiltinVar_Nearest(d), 0);
    return true;
}

bool GV_MouseLastButton(VXObjectBase*, int32_t, RValue* out)
{
    return SetReal(out, double(IO_GetMouseLastButton(0)));
}

bool SV_MouseLastButton(VXObjectBase*, int32_t, const RValue* value)
{
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    IO_SetMouseLastButton(BuiltinVar_Nearest(d), 0);
    return true;
}

bool GV_KeyboardKey(VXObjectBase*, int32_t, RValue* out) { return SetReal(out, double(IO_GetCurrentKey())); }

bool SV_KeyboardKey(VXObjectBase*, int32_t, const RValue* value)
{
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    IO_SetCurrentKey(BuiltinVar_Nearest(d));
    return true;
}

bool GV_KeyboardLastKey(VXObjectBase*, int32_t, RValue* out) { return SetReal(out, double(IO_GetLastKey())); }

bool SV_KeyboardLastKey(VXObjectBase*, int32_t, const RValue* value)
{
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    IO_SetLastKey(BuiltinVar_Nearest(d));
    return true;
}

// The last character as a one-character string.
bool GV_KeyboardLastChar(VXObjectBase*, int32_t, RValue* out)
{
    std::string text;
    const uint32_t c = uint32_t(IO_GetLastChar());
    if (c != 0) {
        char buffer[5] = {};
        if (c < 0x80) buffer[0] = char(c);
        else if (c < 0x800) buffer[0] = char(0xC0 | (c >> 6)), buffer[1] = char(0x80 | (c & 0x3F));
        else if (c < 0x10000)
            buffer[0] = char(0xE0 | (c >> 12)), buffer[1] = char(0x80 | ((c >> 6) & 0x3F)),
            buffer[2] = char(0x80 | (c & 0x3F));
        text = buffer;
    }
    BuiltinVar_String(out, text.c_str());
    return true;
}

// The first byte of an assigned string (0 for the empty text); a value of
// another kind changes nothing.
bool SV_KeyboardLastChar(VXObjectBase*, int32_t, const RValue* value)
{
    if (value->Kind() != VALUE_STRING) return true;
    const char* text = RValue_StringText(value);
    IO_SetLastChar(text ? static_cast<unsigned char>(text[0]) : 0);
    return true;
}

bool GV_KeyboardString(VXObjectBase*, int32_t, RValue* out)
{
    BuiltinVar_String(out, IO_GetInputString().c_str());
    return true;
}

bool SV_KeyboardString(VXObjectBase*, int32_t, const RValue* value)
{
    // Any value but a string empties the typed text.
    IO_SetInputString(RValue_StringText(value));
    return true;
}

// --- Score display, cursor and captions.

bool GV_CursorSprite(VXObjectBase*, int32_t, RValue* out) { return SetReal(out, double(Run_Globals().cursorSprite)); }

bool SV_CursorSprite(VXObjectBase*, int32_t, const RValue* value)
{
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    Run_Globals().cursorSprite = BuiltinVar_Nearest(d);
    return true;
}

template <bool RunGlobals::*Flag>
bool GV_ShowFlag(VXObjectBase*, int32_t, RValue* out)
{
    return SetReal(out, (Run_Globals().*Flag) ? 1.0 : 0.0);
}

template <bool RunGlobals::*Flag>
bool SV_ShowFlag(VXObjectBase*, int32_t, const RValue* value)
{
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    Run_Globals().*Flag = BuiltinVar_FlagAtLeastOne(d);
    if constexpr (Flag == &RunGlobals::showScore) Run_Globals().showScoreWritten = true;
    return true;
}

template <std::string RunGlobals::*Caption>
bool GV_Caption(VXObjectBase*, int32_t, RValue* out)
{
    const std::string& text = Run_Globals().*Caption;
    RValue_SetStringLength(out, text.data(), uint32_t(text.size()));
    return true;
}

// Only a string changes a caption; any other value keeps the text it has,
// so the caption is always a string.
template <std::string RunGlobals::*Caption>
bool SV_Caption(VXObjectBase*, int32_t, const RValue* value)
{
    if (const char* text = RValue_StringText(value))
        Run_Globals().*Caption = std::string(text, RValue_StringLength(value));
    return true;
}

// --- Time.

bool GV_Fps(VXObjectBase*, int32_t, RValue* out) { return SetReal(out, double(Run_FrameState().fps)); }

bool GV_FpsReal(VXObjectBase*, int32_t, RValue* out)
{
    // The frame profiler's rate: the last ended frame's processing time, not
    // the interval between steps (which pacing stretches).
    return SetReal(out, double(DebugProfiler_State().frameRate));
}

bool GV_CurrentTime(VXObjectBase*, int32_t, RValue* out) { return SetReal(out, double(Timing_Time() / 1000)); }

// The calendar in the date builtins' time zone (local time until a script
// sets UTC).
template <int std::tm::*Part, int Offset>
bool GV_Calendar(VXObjectBase*, int32_t, RValue* out)
{
    const std::tm parts = date_current_tm();
    return SetReal(out, double(parts.*Part + Offset));
}

// --- The event being run and the last error.

template <int32_t CurrentEvent::*Field>
bool GV_Event(VXObjectBase*, int32_t, RValue* out)
{
    return SetReal(out, double(Event_Current().*Field));
}

bool GV_EventAction(VXObjectBase*, int32_t, RValue* out) { return SetReal(out, 0.0); }

bool GV_ErrorOccurred(VXObjectBase*, int32_t, RValue* out)
{
    return SetReal(out, Error_State().errorOccurred ? 1.0 : 0.0);
}

bool SV_ErrorOccurred(VXObjectBase*, int32_t, const RValue* value)
{
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    Error_State().errorOccurred = d >= 0.5;  // no rounding
    return true;
}

// error_last is the error report's own last text: a shown error replaces
// it, and so does a script's write.
bool GV_ErrorLast(VXObjectBase*, int32_t, RValue* out)
{
    const std::string& text = Error_LastTextValue();
    RValue_SetStringLength(out, text.data(), uint32_t(text.size()));
    return true;
}

// Only a string is taken; any other value keeps the text, which is always
// a string.
bool SV_ErrorLast(VXObjectBase*, int32_t, const RValue* value)
{
    if (value->Kind() != VALUE_STRING) return true;
    const char* text = RValue_StringText(value);
    Error_SetLastText(text ? std::string(text, RValue_StringLength(value)) : std::string());
    return true;
}

// --- Graphics and audio.

bool GV_ApplicationSurface(VXObjectBase*, int32_t, RValue* out)
{
    return SetReal(out, double(GR_Surface_App().id));
}

// The size of the glyph pages of fonts made at run time; the font layer
// reads it when it makes one.
// The glyph page side lives with the fonts (any integer is stored; the
// fonts clamp it when they use it).
int32_t& FontTexturePageSize() { return Font_GlyphPageSize(); }

bool GV_FontTexturePageSize(VXObjectBase*, int32_t, RValue* out)
{
    BuiltinVar_Int64(out, FontTexturePageSize());
    return true;
}

bool SV_FontTexturePageSize(VXObjectBase*, int32_t, const RValue* value)
{
    RValue* args = const_cast<RValue*>(value);  // the getter only reads it
    return BuiltinVar_Convert([args] { return VXGI32(args, 0); }, &FontTexturePageSize());
}

// The audio layer has no bus objects yet.
// The main bus as an object value; undefined while audio is off.
bool GV_AudioBusMain(VXObjectBase*, int32_t, RValue* out)
{
    AudioBusManager* buses = Audio_BusManager();
    if (!buses || !buses->MainBus()) return BuiltinVar_Undefined(out);
    out->obj = buses->MainBus();
    out->flags = 0;
    out->kind = VALUE_OBJECT;
    return true;
}

}  // namespace

void Variable_BuiltIn_InitGlobals()
{
    Variable_BuiltIn_Add("argument_relative", GV_ArgumentRelative, nullptr, false);
    Variable_BuiltIn_Add("argument", GV_Argument, SV_Argument, true);
    AddArgumentVariables(std::make_integer_sequence<int32_t, kArgumentVariables>());
    Variable_BuiltIn_Add("argument_count", GV_ArgumentCount, nullptr, true);
    Variable_BuiltIn_Add("debug_mode", GV_DebugMode, nullptr, true);
    Variable_BuiltIn_Add("pointer_invalid", GV_PointerInvalid, nullptr, false);
    Variable_BuiltIn_Add("pointer_null", GV_PointerNull, nullptr, false);
    Variable_BuiltIn_Add("undefined", GV_Undefined, nullptr, false);
    Variable_BuiltIn_Add("NaN", GV_NaN, nullptr, false);
    Variable_BuiltIn_Add("infinity", GV_Infinity, nullptr, false);
    Variable_BuiltIn_Add("room", GV_Room, SV_Room, true);
    Variable_BuiltIn_Add("room_first", GV_RoomFirst, nullptr, false);
    Variable_BuiltIn_Add("room_last", GV_RoomLast, nullptr, false);
    Variable_BuiltIn_Add("transition_kind", GV_TransitionKind, SV_TransitionKind, true);
    Variable_BuiltIn_Add("transition_steps", GV_TransitionSteps, SV_TransitionSteps, true);
    Variable_BuiltIn_Add("score", GV_Score, SV_Score, true);
    Variable_BuiltIn_Add("lives", GV_Lives, SV_Lives, true);
    Variable_BuiltIn_Add("health", GV_Health, SV_Health, true);
    Variable_BuiltIn_Add("game_id", GV_GameId, nullptr, false);
    Variable_BuiltIn_Add("game_display_name", GV_GameDisplayName, nullptr, false);
    Variable_BuiltIn_Add("game_project_name", GV_GameProjectName, nullptr, false);
    Variable_BuiltIn_Add("game_save_id", GV_GameSaveId, nullptr, false);
    Variable_BuiltIn_Add("working_directory", GV_WorkingDirectory, nullptr, false);
    Variable_BuiltIn_Add("temp_directory", GV_TempDirectory, nullptr, false);
    Variable_BuiltIn_Add("program_directory", GV_ProgramDirectory, nullptr, false);
    Variable_BuiltIn_InitRoomVariables();  // instance_count .. view_camera
    Variable_BuiltIn_Add("mouse_x", GV_MouseX, nullptr, false);
    Variable_BuiltIn_Add("mouse_y", GV_MouseY, nullptr, false);
    Variable_BuiltIn_Add("mouse_button", GV_MouseButton, SV_MouseButton, true);
    Variable_BuiltIn_Add("mouse_lastbutton", GV_MouseLastButton, SV_MouseLastButton, true);
    Variable_BuiltIn_Add("keyboard_key", GV_KeyboardKey, SV_KeyboardKey, true);
    Variable_BuiltIn_Add("keyboard_lastkey", GV_KeyboardLastKey, SV_KeyboardLastKey, true);
    Variable_BuiltIn_Add("keyboard_lastchar", GV_KeyboardLastChar, SV_KeyboardLastChar, true);
    Variable_BuiltIn_Add("keyboard_string", GV_KeyboardString, SV_KeyboardString, true);
    Variable_BuiltIn_Add("cursor_sprite", GV_CursorSprite, SV_CursorSprite, true);
    Variable_BuiltIn_Add("show_score", GV_ShowFlag<&RunGlobals::showScore>, SV_ShowFlag<&RunGlobals::showScore>,
                         true);
    Variable_BuiltIn_Add("show_lives", GV_ShowFlag<&RunGlobals::showLives>, SV_ShowFlag<&RunGlobals::showLives>,
                         true);
    Variable_BuiltIn_Add("show_health", GV_ShowFlag<&RunGlobals::showHealth>, SV_ShowFlag<&RunGlobals::showHealth>,
                         true);
    Variable_BuiltIn_Add("caption_score", GV_Caption<&RunGlobals::captionScore>,
                         SV_Caption<&RunGlobals::captionScore>, true);
    Variable_BuiltIn_Add("caption_lives", GV_Caption<&RunGlobals::captionLives>,
                         SV_Caption<&RunGlobals::captionLives>, true);
    Variable_BuiltIn_Add("caption_health", GV_Caption<&RunGlobals::captionHealth>,
                         SV_Caption<&RunGlobals::captionHealth>, true);
    Variable_BuiltIn_Add("fps", GV_Fps, nullptr, false);
    Variable_BuiltIn_Add("fps_real", GV_FpsReal, nullptr, false);
    Variable_BuiltIn_Add("current_time", GV_CurrentTime, nullptr, false);
    Variable_BuiltIn_Add("current_year", GV_Calendar<&std::tm::tm_year, 1900>, nullptr, false);
    Variable_BuiltIn_Add("current_month", GV_Calendar<&std::tm::tm_mon, 1>, nullptr, false);
    Variable_BuiltIn_Add("current_day", GV_Calendar<&std::tm::tm_mday, 0>, nullptr, false);
    Variable_BuiltIn_Add("current_weekday", GV_Calendar<&std::tm::tm_wday, 0>, nullptr, false);
    Variable_BuiltIn_Add("current_hour", GV_Calendar<&std::tm::tm_hour, 0>, nullptr, false);
    Variable_BuiltIn_Add("current_minute", GV_Calendar<&std::tm::tm_min, 0>, nullptr, false);
    Variable_BuiltIn_Add("current_second", GV_Calendar<&std::tm::tm_sec, 0>, nullptr, false);
    Variable_BuiltIn_Add("event_type", GV_Event<&CurrentEvent::type>, nullptr, false);
    Variable_BuiltIn_Add("event_number", GV_Event<&CurrentEvent::subtype>, nullptr, false);
    Variable_BuiltIn_Add("event_object", GV_Event<&CurrentEvent::object>, nullptr, false);
    Variable_BuiltIn_Add("event_action", GV_EventAction, nullptr, false);
    Variable_BuiltIn_Add("error_occurred", GV_ErrorOccurred, SV_ErrorOccurred, true);
    Variable_BuiltIn_Add("error_last", GV_ErrorLast, SV_ErrorLast, true);
    Variable_BuiltIn_Add("application_surface", GV_ApplicationSurface, nullptr, false);
    Variable_BuiltIn_Add("font_texture_page_size", GV_FontTexturePageSize, SV_FontTexturePageSize, false);
    Variable_BuiltIn_Add("audio_bus_main", GV_AudioBusMain, nullptr, false);
    Variable_BuiltIn_InitSystemVariables();
}
