// Runtime error report: describes where an error happened (object and event,
// room creation code, timeline moment or shader), builds the call stack, and
// throws the report as a script exception or shows it.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/Console.h"
#include "host/Error.h"

namespace {

// Turns a runtime error into a readable report and delivers it. Error_Raise formats the message,
// and Error_ReportAndShow adds the location, script and line from the installed hooks. The report
// then goes to the script thrower if there is one, or else to Error_Show, which uses the dialog
// and console, records the text and may end the game. The hooks, location and state are shared by
// the whole process and have no lock here.
std::string g_lastError;
ErrorStackWalker g_stackWalker = nullptr;
ErrorThrower g_thrower = nullptr;
ErrorDialogFunc g_dialog = nullptr;
void (*g_quitHook)() = nullptr;
ErrorContext g_context;

// A reader may answer null (a timeline read without a name): printed as
// "<undefined>" too.
const char* NameOf(const char* (*reader)(int), int index)
{
    const char* name = reader ? reader(index) : nullptr;
    return name ? name : "<undefined>";
}

std::string FormatString(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatString(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    va_list copy;
    // The measuring pass uses up its va_list, so it gets a copy and args stays fresh for the
    // second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        out.resize(size_t(n));
        // The size includes the NUL, which lands on the string's own terminator.
        std::vsnprintf(out.data(), size_t(n) + 1, fmt, args);
    }
    va_end(args);
    return out;
}

}  // namespace

ErrorLocation& Error_Location()
{
    static ErrorLocation location;
    return location;
}

ErrorState& Error_State()
{
    static ErrorState state;
    return state;
}

const char* Error_LastText() { return g_lastError.c_str(); }
const std::string& Error_LastTextValue() { return g_lastError; }
void Error_SetLastText(const std::string& text) { g_lastError = text; }

void Error_ResetRun()
{
    // While this flag is set, Error_Show returns at once, so a relaunched game could not show its
    // errors.
    Error_State().endingAfterError = false;
}

void Error_SetScriptHooks(ErrorStackWalker walker, ErrorThrower thrower)
{
    g_stackWalker = walker;
    g_thrower = thrower;
}

void Error_SetDialog(ErrorDialogFunc dialog) { g_dialog = dialog; }
void Error_SetQuitHook(void (*quit)()) { g_quitHook = quit; }
// Replaces the whole set: a member left null here drops the reader installed before.
void Error_SetContext(const ErrorContext& context) { g_context = context; }

void Error_Raise(const char* fmt, ...)
{
    char message[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    // The caller carries on after a suppressed error: nothing is thrown, shown or recorded as the
    // last text.
    if (Error_State().suppressed) {
        // Guarded reads only need to know that an error happened.
        Error_State().errorOccurred = true;
        return;
    }
    Error_ReportAndShow(message, true, false);
}

void Error_ReportAndShow(const char* message, bool abort, bool showOnly)
{
    if (!message) message = "";
    const ErrorLocation& at = Error_Location();

    std::vector<ErrorStackEntry> frames;
    if (g_stackWalker) frames = g_stackWalker();
    std::vector<std::string> stacktrace;
    stacktrace.reserve(frames.size());
    for (const ErrorStackEntry& f : frames) {
        // A negative line means that the line is unknown, and the frame is listed by name alone.
        stacktrace.push_back(f.line >= 0 ? FormatString("%s (line %d)", f.name, f.line)
                                         : std::string(f.name));
    }
    // script only borrows its text, from the innermost frame or from place below, so both must
    // live until the thrower has been called.
    const char* script = frames.empty() ? "unknown" : frames.front().name;

    // Code the interpreter runs names its place: the script and line its
    // debug information gives, and an object event's action number from the
    // digits that end the event's name.
    ErrorInterpreterPlace place;
    const bool interpreted = g_context.interpreterPlace && g_context.interpreterPlace(&place);
    int line = 0;
    int actionNumber = at.action + 1;
    if (interpreted && place.hasDebugInfo) {
        line = place.line;
        if (!place.script.empty()) script = place.script.c_str();
        // The digits are used as they stand, without the plus one: a name starting with dvl_Object
        // and ending in _12 gives action 12. A name with no digits at its end keeps at.action + 1.
        if (place.script.compare(0, 10, "dvl_Object") == 0) {
            size_t digits = place.script.size();
            while (digits > 0 && place.script[digits - 1] >= '0' && place.script[digits - 1] <= '9') --digits;
            if (digits < place.script.size()) actionNumber = std::atoi(place.script.c_str() + digits);
        }
    }

    std::string header;
    switch (at.eventType) {
    case -2:
        header = FormatString("FATAL ERROR in Room Creation Code for room %s\n\n\n%s\n",
                              NameOf(g_context.roomName, at.roomIndex), message);
        break;
    case 100000:
        header = FormatString("ERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s",
                              actionNumber, at.eventNumber, NameOf(g_context.timelineName, at.objectIndex), message);
        break;
    case -1:
        header = FormatString("%s%s\n\n\n%s\n",
                              at.pixelShader
                                  ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                  : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ",
                              at.shaderName ? at.shaderName : "", message);
        break;
    default:
        header = FormatString("ERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s",
                              actionNumber,
                              g_context.eventName ? g_context.eventName(at.eventType, at.eventNumber)
                                                  : "<Unknown Event>",
                              NameOf(g_context.objectName, at.objectIndex), message);
        break;
    }
    // The header buffer holds at most 32767 characters.
    if (header.size() > 32767) header.resize(32767);

    TErrStreamConsole report;
    // The text goes through "%s" because a message may itself contain percent signs.
    report.Output("%s\n", header.c_str());
    if (interpreted) {
        if (place.hasDebugInfo)
            report.Output(" at %s (line %d) - %s\n", place.script.empty() ? place.codeName.c_str() : place.script.c_str(),
                          place.line, place.lineText.c_str());
        else report.Output("at %s\n", place.codeName.c_str());
    }

    // The thrower gets both the bare message and the full report. The abort argument plays no part
    // on this path, and the return keeps a thrown error from being shown as well.
    if (!showOnly && g_thrower) {
        g_thrower(message, report.GetText(), script, line, stacktrace);
        return;
    }
    Error_Show(report.GetText(), abort);
}

void Error_Show(const char* text, bool abort)
{
    ErrorState& state = Error_State();
    // Once the game is ending, further errors are dropped before they can open another dialog or
    // replace the last text.
    if (state.endingAfterError) return;
    if (!text) text = "";
    // Must come before the dialog, since an aborting error does not offer the user the choice to
    // ignore it.
    if (state.abortOnAllErrors) abort = true;

    if (!state.headless && state.showDialogs) {
        bool chosenAbort = Error_ShowInDialog(text, !abort);
        // The answer counts only when the error was not already aborting; the user can add an
        // abort but not take one back.
        if (!abort) abort = chosenAbort;
    }
    // Runs after the dialog has closed, so input state gathered while it was open is reset too.
    if (g_context.clearInput) g_context.clearInput();
    g_lastError = text;
    if (!state.suppressed) MainConsole.Output("ERROR!!! :: %s\n", text);
    state.errorOccurred = true;
    if (abort) {
        // Set before the quit hook runs, so an error shown from inside the hook returns at the
        // check above.
        state.endingAfterError = true;
        if (g_quitHook) g_quitHook();
    }
}

std::string Error_FormatDialogText(const char* text)
{
    std::string out = "\r\n" + std::string(43, '_') + "\r\n";
    for (const char* p = text; *p;) {
        char c = *p;
        if (c == '\r' || c == '\n') {
            char other = c == '\r' ? '\n' : '\r';
            // CR LF and LF CR each count as one line end, while LF LF gives two. At the end of the
            // text p[1] is the NUL, which never matches, so p does not step past it.
            p += (p[1] == other) ? 2 : 1;
            out += "\r\n";
        } else if (c == '\t') {
            out.append(7, ' ');
            ++p;
        } else {
            out += c;
            ++p;
        }
    }
    return out;
}

bool Error_ShowInDialog(const char* text, bool allowIgnore)
{
    std::string laidOut = Error_FormatDialogText(text);
    // With no dialog installed the answer is the same as ignore, so a non-aborting error lets the
    // game go on.
    if (!g_dialog) return false;
    return g_dialog(laidOut.c_str(), allowIgnore);
}
