// The hook through which every layer reaches the debugger's log.
#include "host/Debug_Log.h"

#include <atomic>

namespace {
std::atomic<DebugLogHook> g_hook{nullptr};
}  // namespace

void DebugLog_SetHook(DebugLogHook hook) { g_hook.store(hook, std::memory_order_release); }

void DebugLog_Add(int kind, const char* text)
{
    if (DebugLogHook hook = g_hook.load(std::memory_order_acquire); hook && text) hook(kind, text);
}
