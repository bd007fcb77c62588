// The three console objects and the in-memory error-stream console.
#include "host/Console.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "host/Console_Capture.h"
#include "host/Memory_Manager.h"

namespace {

std::atomic<ConsoleCaptureHook> g_captureHook{nullptr};

void AppendToFile(const char* path, const char* text, size_t len)
{
    FILE* f = std::fopen(path, "a+");
    if (!f) return;
    std::fwrite(text, 1, len, f);
    std::fclose(f);
}

void ReplaceString(char** slot, const char* value)
{
    std::free(*slot);
    *slot = value ? strdup(value) : nullptr;
}

}  // namespace

constinit TConsole MainConsole(false);
constinit TConsole DebugConsole(true);
constinit DummyConsole QuietConsole;

ConsoleSettings& Console_Settings()
{
    static ConsoleSettings settings;
    return settings;
}

void Console_SetOutputFile(const char* path) { ReplaceString(&Console_Settings().outputFile, path); }

void Console_SetDebugOutputFile(const char* path)
{
    ReplaceString(&Console_Settings().debugOutputFile, path);
}

void Console_SetCaptureHook(ConsoleCaptureHook hook) { g_captureHook.store(hook, std::memory_order_release); }

void TConsole::Output(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    VOutput(fmt, args);
    va_end(args);
}

void TConsole::VOutput(const char* fmt, va_list args)
{
    if (!fmt) return;
    ConsoleSettings& settings = Console_Settings();
    if (!settings.version2) {
        // Older data files: standard output gets the whole text, unshaped;
        // the other destinations below get the cut copy as for newer files.
        va_list copy;
        va_copy(copy, args);
        std::vprintf(fmt, copy);
        va_end(copy);
    }

    char text[4096];
    int n = std::vsnprintf(text, sizeof text, fmt, args);
    if (n < 0) return;
    size_t len = std::strlen(text);

    if (settings.overlayLogHook) settings.overlayLogHook(text);
    if (ConsoleCaptureHook hook = g_captureHook.load(std::memory_order_acquire)) hook(text);
    // debug_event switches debugger output on the main thread while any
    // thread may print.
    if (std::atomic_ref<bool>(settings.debuggerOutput).load(std::memory_order_relaxed)) std::fputs(text, stderr);
    const char* file = m_debugFile ? settings.debugOutputFile : settings.outputFile;
    // Opened and closed for every line so the file is complete if the
    // process dies.
    if (file) AppendToFile(file, text, len);
    if (!settings.version2) return;

    // "\r\n" and "\n\r" pairs become one "\n"; a lone "\r" stays.
    char out[4096];
    size_t o = 0;
    for (size_t i = 0; i < len; ++i) {
        char c = text[i];
        char next = i + 1 < len ? text[i + 1] : '\0';
        if ((c == '\r' && next == '\n') || (c == '\n' && next == '\r')) {
            out[o++] = '\n';
            ++i;
        } else {
            out[o++] = c;
        }
    }
    // Flushed by the run loop at the end of every frame (Console_Flush),
    // not per line: a write to the pipe or file per line cost a frame that
    // printed much a good part of its time.
    std::fwrite(out, 1, o, stdout);
}

void Console_Flush() { std::fflush(stdout); }

void Console_WritePendingOnCrash()
{
#if defined(__GLIBC__)
    // The bytes standard output holds but has not written: written with
    // write() alone, without the stream's lock (the crashed thread may hold
    // it). The stream's own pointers are left as they are.
    const char* base = stdout->_IO_write_base;
    const char* end = stdout->_IO_write_ptr;
    while (base && end > base) {
        const ssize_t n = write(STDOUT_FILENO, base, size_t(end - base));
        if (n <= 0) break;
        base += n;
    }
#endif
}

TErrStreamConsole::TErrStreamConsole() : m_capacity(102400)
{
    m_text = static_cast<char*>(MemoryManager::Alloc(m_capacity, __FILE__, __LINE__, true));
}

TErrStreamConsole::~TErrStreamConsole() { MemoryManager::Free(m_text); }

void TErrStreamConsole::Output(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    VAppend(fmt, args);
    va_end(args);
}

const char* TErrStreamConsole::Append(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const char* piece = VAppend(fmt, args);
    va_end(args);
    return piece;
}

const char* TErrStreamConsole::VAppend(const char* fmt, va_list args)
{
    if (!fmt || !m_text) return m_text;
    char piece[16384];
    int n = std::vsnprintf(piece, sizeof piece, fmt, args);
    if (n < 0) return m_text + m_length;
    uint32_t pieceLen = uint32_t(std::strlen(piece));
    if (uint64_t(m_length) + pieceLen + 2 >= m_capacity) {
        uint32_t capacity = m_capacity + pieceLen + 1024;
        char* grown = static_cast<char*>(MemoryManager::Realloc(m_text, capacity, __FILE__, __LINE__));
        if (!grown) return m_text + m_length;
        m_text = grown;
        m_capacity = capacity;
    }
    char* start = m_text + m_length;
    std::memcpy(start, piece, pieceLen + 1);
    m_length += pieceLen;
    return start;
}

void Console_PrintfStdout(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::vprintf(fmt, args);
    va_end(args);
    std::fflush(stdout);
}
