// Entries of the remote debugger's log from any layer: room switches,
// restarts, loads and saves, dialogs, surface and texture events. The
// debug builtins install the sink, which keeps an entry only for a game
// whose header leaves the debugger on; with no sink an entry goes nowhere.
#pragma once

// Kinds: 1 script messages and dialogs, 2 game flow, 4 graphics resources.
enum : int { kDebugLogMessage = 1, kDebugLogFlow = 2, kDebugLogGraphics = 4 };

using DebugLogHook = void (*)(int kind, const char* text);
void DebugLog_SetHook(DebugLogHook hook);
// The text is taken literally (never a format).
void DebugLog_Add(int kind, const char* text);
