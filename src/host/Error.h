// The runtime error path: Error_Raise formats a message and hands it to the
// error report, which throws it as a script exception (when the script
// runtime is up) or shows it: in the error dialog, or on the console when the
// game runs headless or with error dialogs off. A shown error normally ends
// the game.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Raises a runtime error (printf-style; the message is cut at 1024 bytes).
void Error_Raise(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Builds the report for the message (null counts as empty) and throws or
// shows it.
void Error_ReportAndShow(const char* message, bool abort, bool showOnly);
// Shows a finished text: dialog or console; records it; ends the game when
// aborting.
void Error_Show(const char* text, bool abort);
// Lays the text out for the error dialog and shows it; true when the user
// chose Abort.
bool Error_ShowInDialog(const char* text, bool allowIgnore);
// The dialog's text layout: a rule of underscores, "\r\n" line ends, tabs
// as 7 spaces.
std::string Error_FormatDialogText(const char* text);

// Where the running code is; written by the event runner, read by the report.
struct ErrorLocation {
    int eventType = 0;      // -2 room creation code, 100000 timeline moment, -1 shader
    int eventNumber = 0;    // subtype, or the moment's time step
    int objectIndex = -1;   // object, or the timeline for a moment
    int action = 0;         // printed plus one
    int roomIndex = -1;     // for room creation code
    const char* shaderName = nullptr;
    bool pixelShader = false;
};
ErrorLocation& Error_Location();

struct ErrorState {
    bool errorOccurred = false;
    bool endingAfterError = false;
    bool showDialogs = true;       // cleared by -noerrors
    bool headless = false;         // -headless
    bool abortOnAllErrors = false; // from the game options
    bool suppressed = false;       // set by compiled code around guarded reads
};
ErrorState& Error_State();
// The full text of the last shown error ("" when none), or the text a
// script wrote to error_last since; the next shown error replaces it.
const char* Error_LastText();
const std::string& Error_LastTextValue();
void Error_SetLastText(const std::string& text);
// Clears the outcome state (a relaunch of the game).
void Error_ResetRun();

// The script runtime installs these: the running functions' frames
// (innermost first) and the thrower of report texts as script exceptions.
// Until a thrower is installed, reports are shown.
struct ErrorStackEntry {
    const char* name;
    int line;
};
using ErrorStackWalker = std::vector<ErrorStackEntry> (*)();
using ErrorThrower = void (*)(const char* message, const char* longMessage, const char* script,
                              int line, const std::vector<std::string>& stacktrace);
void Error_SetScriptHooks(ErrorStackWalker walker, ErrorThrower thrower);

// What the report names and what a shown error resets belong to the layers
// above the host: objects, rooms and timelines by index, events by type and
// subtype, and the input state. The run layer installs them at start-up.
// Without a reader a name prints as "<undefined>" ("<Unknown Event>" for an
// event), and a shown error resets nothing.
// Where the bytecode interpreter is in the code that failed: the code
// entry's name and, when the entry has debug information, the script name
// it gives for the position (empty when it names none), the source line and
// that line's text.
struct ErrorInterpreterPlace {
    std::string codeName;
    bool hasDebugInfo = false;
    std::string script;
    int line = 0;
    std::string lineText;
};

struct ErrorContext {
    // The interpreter's place when it is running the failing code; false
    // when no interpreter code runs.
    bool (*interpreterPlace)(ErrorInterpreterPlace* place) = nullptr;
    const char* (*objectName)(int objectIndex) = nullptr;
    const char* (*roomName)(int roomIndex) = nullptr;
    const char* (*timelineName)(int timelineIndex) = nullptr;
    const char* (*eventName)(int type, int subtype) = nullptr;
    void (*clearInput)() = nullptr;
};
void Error_SetContext(const ErrorContext& context);

// Shows a message when a person can see it: never when headless, when errors
// are to be printed, or when the video driver has no display; the text then
// goes to the main console. Installed by the host; tests replace it.
using ErrorDialogFunc = bool (*)(const char* text, bool allowIgnore);
void Error_SetDialog(ErrorDialogFunc dialog);
// Ends the game after an aborting error (the host posts its quit message).
void Error_SetQuitHook(void (*quit)());
