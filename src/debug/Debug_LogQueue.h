// The two stores of text the remote debugger drains: the log queue of
// short typed entries (script messages, room switches, surface and texture
// events) and the console capture buffer, which collects the lines printed
// on the consoles while a debugger is connected.
//
// Ownership: the queue has one owner at a time. Producers run on the main
// thread; the drain runs on the thread serving the link, which is the main
// thread except while a modal dialog holds it (and then the main thread
// adds nothing). Debug builds assert that no add and drain overlap. The
// capture buffer takes lines from any thread that prints, so it is locked.
#pragma once
#include <cstdint>

class IBuffer;

constexpr int32_t kDebugLogQueueFirstCapacity = 64;
constexpr int32_t kDebugLogQueueLimit = 4096;
// Longest entry text kept; longer ones are cut.
constexpr int32_t kDebugLogTextLimit = 511;
constexpr int32_t kDebugCaptureSize = 32768;

// Stores an entry (kind: 1 script messages and dialogs, 2 game flow, 4
// graphics resources) with its text taken literally; dropped once 4096 wait.
void DebugLogQueue_Add(int32_t kind, const char* text);
int32_t DebugLogQueue_Count();
int32_t DebugLogQueue_Capacity();
// The text and kind of a waiting entry (tests and the overlay); null past
// the count.
const char* DebugLogQueue_Text(int32_t index);
// u16 count, then per entry u16 kind, u32 text length + 1 and the text;
// the entries are freed and the count goes to 0 (the array stays).
void DebugLogQueue_Drain(IBuffer* reply);

// Appends one console line; a line that would fill the buffer to 32767
// bytes or more is dropped whole.
void Debug_CaptureConsoleText(const char* line);
// Bytes in use of the capture buffer, and its capacity (0 before the
// first line, then 32768).
int32_t Debug_CaptureUsed();
int32_t Debug_CaptureCapacity();
// u32 used + 1 and the text with its NUL (an empty text before the first
// line); the buffer is emptied.
void Debug_DrainCaptureText(IBuffer* reply);

// The queue becomes the sink of the producers' entries (installed when the
// debug server starts); console capture is switched on or off.
void DebugLog_Install();
void DebugLog_SetCapture(bool on);
