// The rollback log, assertion and environment flags (see Rollback_Log.h).
#include "rollback/Rollback_Log.h"

#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <unistd.h>

#include "host/Error.h"
#include "platform/Platform_Window.h"

namespace {

// The two switches are kept with a flag each that tells "not read yet" from "off". The file is
// opened by the first line that needs it.
struct LogState {
    std::mutex mutex;  // the one-time decisions; lines themselves come from the main thread
    bool decided = false;
    bool on = false;
    bool fileDecided = false;
    bool toFile = false;
    FILE* file = nullptr;
    bool started = false;
    uint32_t start = 0;
    RollbackLogClock clock = nullptr;
};

LogState& State()
{
    static LogState state;
    return state;
}

uint32_t NowMs(const LogState& s)
{
    if (s.clock) return s.clock();
    // Cut to 32 bits, which is harmless for differences: unsigned subtraction stays right across
    // one wrap, so a start of 4294967290 and a reading of 10 give 16 ms.
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

}  // namespace

bool Rollback_EnvFlag(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value) return false;
    // The value must fit a 1024-byte buffer with its terminator.
    if (std::strlen(value) >= 1024) return false;
    // A leading number is enough, so "2x" is on. "0" and plain words give 0 and go on to the
    // comparison with "true".
    if (std::strtol(value, nullptr, 10) != 0) return true;
    return strcasecmp(value, "true") == 0;
}

void Rollback_Log(const char* format, ...)
{
    LogState& s = State();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.decided) {
            s.on = Rollback_EnvFlag("rollback_log");
            s.decided = true;
        }
        // Leaves before the file switch is read, so with the log off no file is created.
        if (!s.on) return;
        if (!s.fileDecided) {
            s.toFile = Rollback_EnvFlag("rollback_log_file");
            s.fileDecided = true;
        }
    }
    // If the file cannot be opened, this line goes to standard output and the next one tries
    // again.
    if (s.toFile && !s.file) {
        char name[128];
        std::snprintf(name, sizeof name, "log-%d.log", int(getpid()));
        s.file = std::fopen(name, "w");
    }
    // The clock starts with the first line itself, after its file is open.
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.started) {
            s.start = NowMs(s);
            s.started = true;
        }
    }
    const int32_t elapsed = int32_t(NowMs(s) - s.start);
    FILE* out = s.file ? s.file : stdout;
    // 12345 ms prints as "12.345 : ".
    std::fprintf(out, "%d.%03d : ", elapsed / 1000, elapsed % 1000);
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
    if (s.file) std::fflush(s.file);
}

bool Rollback_ShowAssertBox(const char* text)
{
    // Nobody would close it: headless, or errors are to be printed.
    const ErrorState& errors = Error_State();
    if (errors.headless || !errors.showDialogs) return false;
    PlatformMessageBox box;
    box.title = "Rollback Assertion Failed";
    box.text = text;
    box.icon = PlatformBoxIcon::Warning;
    box.owned = false;
    return Platform_ShowMessageBoxAs(box);
}

void Rollback_Assert(const char* expression, const char* file, int line)
{
    char text[1024];
    std::snprintf(text, sizeof text, "Rollback check failed: %s at %s:%d (process %d)", expression, file, line,
                  int(getpid()));
    // The text is passed as an argument, not as the format, because a checked expression may
    // itself contain a percent sign. With the log switched off this prints nothing, so the box or
    // standard error below still has to carry the message.
    Rollback_Log("%s\n\n\n\n", text);
    if (!Rollback_ShowAssertBox(text)) {
        std::fprintf(stderr, "%s\n", text);
        std::fflush(stderr);
    }
    std::fflush(stdout);
    // A broken invariant is a failure: the exit code says so.
    std::exit(1);
}

void Rollback_DebugBreak()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    // Without a readable status file no tracer can be found, so no signal is raised.
    if (!status) return;
    char line[256];
    long tracer = 0;
    // The kernel writes the tracing process's id on this line, and 0 when there is none.
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "TracerPid:", 10) == 0) tracer = std::strtol(line + 10, nullptr, 10);
    std::fclose(status);
    if (tracer != 0) std::raise(SIGTRAP);
}

void Rollback_SetLogClock(RollbackLogClock clock) { State().clock = clock; }

void Rollback_ResetLog()
{
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    // Clears the decisions so the next line reads the variables again. A clock set through
    // Rollback_SetLogClock stays in use.
    s.decided = s.on = s.fileDecided = s.toFile = s.started = false;
    s.start = 0;
}
