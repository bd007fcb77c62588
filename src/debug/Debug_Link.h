// The remote debugger link: the debug server, the connection state and the
// per-frame service, and the packets the debugger sends.
//
// Nothing listens unless the command line asks for it (-debugport); with
// no server every service returns at once.
#pragma once
#include <cstddef>
#include <cstdint>

class IBuffer;
struct NetSocket;

// Packet framing: magic, the marker 44, total length, command, body.
constexpr uint32_t Debug_PacketMagic = 0xBE11C0DEu;

// Opens the debug server on 127.0.0.1:port (0: any free port) and prints
// "Debugger listening on 127.0.0.1:%d". False when it cannot listen.
bool Debugger_StartServer(int port);
bool Debugger_HasServer();
int Debugger_ServerPort();
// Start-up waits for a debugger (-debugwait). The wait clears at the first
// service that finds the game no longer held; until then the game's start
// holds its first room and the main loop's start holds the game.
void Debugger_SetWaiting(bool waiting);
bool Debugger_IsWaiting();
// The wait itself, run by the script preparation before any game code:
// prints "Waiting for debugger to connect...", holds the game and serves
// the link until a debugger resumes the game or sends its breakpoints.
void Debugger_WaitAtStart();
// The presence ping to 127.0.0.1:port every half second (-debugping).
void Debugger_EnablePing(int port);

bool Debugger_IsConnected();
void Debugger_SetConnected(bool connected);
bool Debugger_IsPaused();
void Debugger_SetPaused(bool paused);
void Debugger_ClearBreakpoints();
void Debugger_StopPing();

// The time (Timing_Time) the link was last served.
int64_t Debugger_LastServiceTime();
// The id of the instance under the mouse at the last probe, or -1.
int32_t Debugger_InstanceUnderMouse();
// On the press edge of the first mouse button (held, nothing changes): the
// first instance of the current room's active list, in list order, that
// covers the mouse's room position, skipping destroyed, deactivated and
// leaving ones; -1 for none. Runs while the game is paused.
void Debug_ProbeInstanceUnderMouse();
// The game stopped at a breakpoint or a step: serves the link until the
// debugger resumes (0) or asks for a step (1), waiting up to 5 ms for
// socket data between turns and pumping the window messages.
int32_t Debugger_ServeWhilePaused();
// A runtime error while a debugger is connected: instead of a dialog, the
// dialog's text (the report as Error_FormatDialogText lays it out: a line
// of 43 underscores first, tabs as seven spaces, every line end as CR LF)
// waits for the debugger's next snapshot, and the game stands, served,
// until the debugger lets it go on. False, and nothing done, with no
// debugger connected.
bool Debugger_HandErrorReport(const char* dialogText);

// The "Debugger Thread": while a modal dialog (message, question, text or
// number query) holds the main thread and a debugger is connected, this
// thread serves the link every 16 ms. The packet handlers then run on it
// and read and change game state without a lock: that is sound only
// because the main thread, blocked in the dialog, runs no game code until
// Debugger_StopThread has joined the thread. Start pauses the profiler
// (one thread at most); Stop resumes it and waits for the thread to end.
void Debugger_StartThread();
void Debugger_StopThread();
bool Debugger_ThreadRunning();

// Where replies go: the server's connection unless a test or the fuzz
// target sets another sink (null restores the server).
using DebugSendHook = int (*)(NetSocket* connection, const void* bytes, size_t size);
void Debug_SetSendHook(DebugSendHook hook);
int Debug_Send(NetSocket* connection, const void* bytes, size_t size);

// Once per pass of the main loop, after the profiler's frame end, also while
// the debugger has paused the game.
void Debug_Tick();

// One whole packet (header included) of a connected debugger; replies are
// built in `reply` and sent on the connection.
void ProcessDebugPacket(NetSocket* connection, IBuffer* reply, const uint8_t* bytes, size_t length);
// The command stream: reads command's body from `packet` and appends its
// answer to `reply`.
void Debug_ReadCommand(int32_t command, IBuffer* reply, IBuffer* packet);
