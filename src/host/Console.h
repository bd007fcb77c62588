// Consoles: every text the runner prints goes through one of three console
// objects. MainConsole carries messages for the game's developer or user,
// DebugConsole the runner's own diagnostics, QuietConsole verbose start-up
// traces (dropped). Text that comes from the game or from outside is always
// passed as an argument ("%s"), never used as the format.
#pragma once
#include <cstdarg>
#include <cstdint>

// The console objects are constant-initialised globals, usable from any
// static initialiser. Destroying one at exit leaves this base, whose Output
// does nothing, so a late print during exit is dropped.
class tagIConsole {
public:
    constexpr tagIConsole() = default;
    virtual ~tagIConsole() = default;
    virtual bool IsConsole() const { return true; }
    virtual void Output(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {}
};

// Prints to standard output and, by settings, to the debugger output, the
// command line's output file and the overlay's log hook.
class TConsole final : public tagIConsole {
public:
    constexpr explicit TConsole(bool debugFile) : m_debugFile(debugFile) {}
    void Output(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void VOutput(const char* fmt, va_list args);

private:
    bool m_debugFile;
};

class DummyConsole final : public tagIConsole {
public:
    constexpr DummyConsole() = default;
    void Output(const char*, ...) override __attribute__((format(printf, 2, 3))) {}
};

// Collects text in memory; the error report builds its texts with it.
class TErrStreamConsole final : public tagIConsole {
public:
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;
    void Output(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    // Appends; returns the start of the appended piece inside the text (valid
    // until the next append).
    const char* Append(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    const char* GetText() const { return m_text; }

private:
    const char* VAppend(const char* fmt, va_list args);
    uint32_t m_capacity;
    uint32_t m_length = 0;
    char* m_text;
};

extern TConsole MainConsole;
extern TConsole DebugConsole;
extern DummyConsole QuietConsole;

// Output settings, set by the command line and at run time.
struct ConsoleSettings {
    char* outputFile = nullptr;       // -output: main console lines are appended here
    char* debugOutputFile = nullptr;  // -debugoutput: debug console lines are appended here
    bool debuggerOutput = false;      // -outputdebugstring: also to the debugger output (stderr here)
    void (*overlayLogHook)(const char* text) = nullptr;
    // Data files of major version 2 or later: lines are cut to 4095
    // characters and line-end pairs are reduced to "\n".
    bool version2 = true;
};
ConsoleSettings& Console_Settings();
void Console_SetOutputFile(const char* path);
void Console_SetDebugOutputFile(const char* path);

// Console lines wait in standard output's buffer. The run loop flushes it
// at the end of every frame; the end of the process flushes it as any
// stream; the fatal paths call these first.
void Console_Flush();
// For a fatal signal's handler: writes what standard output still holds
// with write() alone (no lock, no allocation).
void Console_WritePendingOnCrash();

// Straight to standard output, bypassing the consoles.
void Console_PrintfStdout(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
