// The debug overlay's switch word and text services (Debug_Overlay.h).
#include "host/Debug_Overlay.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace {
uint32_t g_flags = 0;
DebugTextDrawer g_drawer;

struct LogBuffer {
    std::mutex lock;
    std::string text;
};
LogBuffer& Log()
{
    // Printing threads may outlive the program's static destruction.
    static LogBuffer* log = new LogBuffer;
    return *log;
}
}  // namespace

void DebugOverlay_AppendLog(const char* text)
{
    if (!text) return;
    LogBuffer& log = Log();
    std::lock_guard<std::mutex> hold(log.lock);
    log.text += text;
    // A game that prints for hours keeps only its newest text: past the cap
    // the oldest lines go, down to three quarters of it, so that trimming
    // happens once per quarter of the cap.
    if (log.text.size() > kDebugOverlayLogCap) {
        size_t cut = log.text.size() - kDebugOverlayLogCap / 4 * 3;
        const size_t lineEnd = log.text.find('\n', cut);
        if (lineEnd != std::string::npos) cut = lineEnd + 1;
        log.text.erase(0, cut);
    }
}

void DebugOverlay_ReadLog(void (*read)(const char* begin, const char* end, void* user), void* user)
{
    LogBuffer& log = Log();
    std::lock_guard<std::mutex> hold(log.lock);
    read(log.text.data(), log.text.data() + log.text.size(), user);
}

void DebugOverlay_ClearLog()
{
    LogBuffer& log = Log();
    std::lock_guard<std::mutex> hold(log.lock);
    std::string().swap(log.text);
}

uint32_t DebugOverlay_Flags() { return g_flags; }
void DebugOverlay_SetFlags(uint32_t flags) { g_flags = flags; }

void Debug_SetTextDrawer(const DebugTextDrawer& drawer) { g_drawer = drawer; }

int32_t Debug_DrawTextf(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
{
    if (!format) return 0;
    // Longer output is cut at 2047 characters.
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!g_drawer.drawText) return 0;
    constexpr int32_t kAll = 2147483647;
    g_drawer.drawText(x - 1, y - 1, 1, 1, outline, text, kAll);
    g_drawer.drawText(x + 1, y - 1, 1, 1, outline, text, kAll);
    g_drawer.drawText(x - 1, y + 1, 1, 1, outline, text, kAll);
    g_drawer.drawText(x + 1, y + 1, 1, 1, outline, text, kAll);
    return g_drawer.drawText(x, y, 1, 1, colour, text, kAll) + 2;
}

void Debug_DrawRect(float x, float y, float width, float height, uint32_t colour)
{
    if (g_drawer.drawRect) g_drawer.drawRect(x, y, width, height, colour);
}

int32_t Debug_TextWidth(const char* text, int32_t max)
{
    return g_drawer.textWidth && text ? g_drawer.textWidth(text, max) : 0;
}

float Debug_LineHeight() { return g_drawer.lineHeight; }
