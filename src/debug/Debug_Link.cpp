// The remote debugger link: connection state, the per-frame service and
// packet dispatch.
//
// Threads: everything here runs on the thread that serves the link, the
// main thread for now.
#include "debug/Debug_Link.h"

#include <string>

#include "data/Debug_Companion.h"
#include "data/Game_File.h"
#include "data/Script_Table.h"
#include "debug/Debug_Commands.h"
#include "debug/Debug_GameData.h"
#include "debug/Debug_LineMap.h"
#include "debug/Debug_LogQueue.h"
#include "debug/Debug_Status.h"
#include "debug/Debug_Values.h"
#include "debug/VM_Break.h"
#include "debug/VM_Exec.h"
#include "function/Function_Debug.h"
#include "host/Memory_Manager.h"
#include "host/Console.h"
#include "host/Debug_Profiler.h"
#include "host/Profiler.h"
#include "host/Profiler_State.h"
#include "host/Thread.h"
#include "host/Timing.h"
#include "instance/CInstance.h"
#include "instance/Collision_Tests.h"
#include "instance/Instance_Commands.h"
#include "io/IO_WindowInput.h"
#include "io/Dialog_Queue.h"
#include "net/Network_DebugServer.h"
#include "net/Network_Internal.h"
#include "net/Network_Socket.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "run/Run_Frame.h"
#include "run/Run_Globals.h"
#include "run/Window.h"
#include "run/Window_Mapping.h"
#include "run/Window_Operations.h"
#include "script/IBuffer.h"
#include "script/RValue.h"

namespace {

constexpr int64_t kPingInterval = 500000;
constexpr int kPausedWaitMilliseconds = 5;

struct DebuggerLinkState {
    NetDebugServer* server = nullptr;
    bool connected = false;
    bool waitingForDebugger = false;
    bool breakpointsReceived = false;
    bool quitRequested = false;
    int64_t lastServiceTime = 0;
    bool pingEnabled = false;
    int64_t lastPingTime = 0;
    std::string pingAddress;
    int32_t pingPort = 0;
    int32_t pingSocket = -1;
    int32_t instanceUnderMouse = -1;
    uint8_t lastMouseButton = 0;
};

DebuggerLinkState s_link;
constexpr int64_t kThreadPeriodMilliseconds = 16;
CThread* s_thread = nullptr;
DebugSendHook s_sendHook = nullptr;

void WriteU32(IBuffer* b, uint32_t v)
{
    RValue r = RValue_Undefined();
    r.InitReal(double(v));
    b->Write(BUFFER_U32, &r);
}

uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// An s32 of the packet buffer: -3 past its end.
int32_t ReadS32(IBuffer* b) { return Debug_ReadS32(b); }

void BeginReply(IBuffer* reply)
{
    reply->Seek(0, 0);
    WriteU32(reply, Debug_PacketMagic);
    WriteU32(reply, 0);
}

// Writes the length at offset 4 and sends the reply.
void SendReply(NetSocket* connection, IBuffer* reply)
{
    int64_t length = reply->Position();
    reply->Seek(0, 4);
    WriteU32(reply, uint32_t(length));
    reply->Seek(0, length);
    Debug_Send(connection, reply->Data(), size_t(length));
}

void Debug_ForwardCommand(int32_t command, NetSocket* connection, IBuffer* reply, const uint8_t* bytes,
                          size_t length)
{
    // Read only: the buffer does not own the packet's bytes.
    IBuffer packet(const_cast<uint8_t*>(bytes), int32_t(length), BUFFER_FIXED, 1, false);
    for (int i = 0; i < 4; ++i) ReadS32(&packet);
    BeginReply(reply);
    WriteU32(reply, uint32_t(command));
    if (command == 19) {
        int32_t count = ReadS32(&packet);
        WriteU32(reply, uint32_t(count));
        for (int32_t i = 0; i < count; ++i) {
            int32_t sub = ReadS32(&packet);
            WriteU32(reply, uint32_t(sub));
            Debug_ReadCommand(sub, reply, &packet);
            // Nothing more to read (no whole word left): the rest of the
            // count would read the same -3.
            if (packet.BytesLeft() < 4 && sub == -3) break;
        }
    } else {
        Debug_ReadCommand(command, reply, &packet);
    }
    SendReply(connection, reply);
}

void Debug_SendVXDebug(NetSocket* connection, IBuffer* reply)
{
    BeginReply(reply);
    const DebugCompanion& companion = DebugCompanion_Get();
    if (companion.buffer && companion.size > 0) reply->WriteRaw(companion.buffer, 1, companion.size);
    else WriteU32(reply, 0);
    int64_t length = reply->Position();
    DebugConsole.Output("Debug_SendVXDebug: packet size %d\n", int(length));
    SendReply(connection, reply);
}

// Command 9: the breakpoint list. Only instruction starts inside loaded
// bytecode are taken; any other address is refused with a console line.
void Debug_SetBreakpoints(const uint8_t* bytes, size_t length)
{
    IBuffer packet(const_cast<uint8_t*>(bytes), int32_t(length), BUFFER_FIXED, 1, false);
    for (int i = 0; i < 4; ++i) ReadS32(&packet);
    const int32_t count = int32_t(Debug_ReadU32(&packet));
    s_link.breakpointsReceived = true;
    // An entry is at least a u64 and a u32.
    for (int32_t i = 0; i < count && packet.BytesLeft() >= 12; ++i) {
        const uint64_t address = Debug_ReadU64(&packet);
        const bool set = Debug_ReadU32(&packet) != 0;
        // The condition (with the version-2 format): a DebugExpression the
        // breakpoint keeps; one cut short by the packet's end is kept as
        // far as it goes (it then always stops).
        const uint8_t* condition = nullptr;
        int32_t conditionSize = 0;
        if (Data_IsVersion2()) {
            const int32_t size = int32_t(Debug_ReadU32(&packet));
            if (size > 0) {
                conditionSize = int32_t(size < packet.BytesLeft() ? size : packet.BytesLeft());
                condition = packet.Data() + packet.Position();
                packet.Seek(1, conditionSize);
            }
        }
        auto* at = reinterpret_cast<uint8_t*>(uintptr_t(address));
        if (!Breakpoint_Accepts(at)) {
            MainConsole.Output("Debugger breakpoint at 0x%llx refused: no instruction of loaded code\n",
                               static_cast<unsigned long long>(address));
            continue;
        }
        if (set) Breakpoint_Add(at, conditionSize, condition);
        else Breakpoint_Remove(at);
    }
}

// Command 6: a step from where the running code stands.
void Debug_Step(int32_t mode)
{
    if (VMActivation* a = VM_Running()) {
        VM_StepOriginLine() = Debug_CodeLine(a->code, a->instructionOffset);
        VM_StepOriginCode() = a->code;
        VM_StepOriginDepth() = VM_TotalDepth();
    } else {
        VM_StepOriginLine() = -1;
        VM_StepOriginCode() = nullptr;
        VM_StepOriginDepth() = 0;
    }
    Run_Flags().debuggerPaused = false;
    VM_StepMode() = mode > 2 ? 1 : mode;
}

// The game is stopping for the debugger while the restart it asked for
// has not been performed: its patches are held out until then.
bool Debugger_GameStopping() { return s_link.server && Debug_BreakpointsOff(); }

// A game restart performed: patches held out by the restart command come
// back.
void Debugger_OnRestart()
{
    if (!s_link.server || !Debug_BreakpointsOff()) return;
    Debug_BreakpointsOff() = false;
    Breakpoint_ArmAll();
}

int64_t Debugger_ThreadProc(CThread* thread)
{
    for (;;) {
        NetDebugServer_Process(s_link.server);
        if (thread->StopRequested()) return 0;
        Thread_Sleep(kThreadPeriodMilliseconds);
    }
}

void OnClosed()
{
    Debugger_ClearBreakpoints();
    Debugger_SetPaused(false);
    Debugger_SetConnected(false);
}

void OnConnected()
{
    Debugger_StopPing();
    Debugger_SetConnected(true);
}

void Ping(int64_t now)
{
    MutexLock lock(Network_SocketMutex());
    s_link.lastPingTime = now;
    MainConsole.Output("PingIP %s Port:%d\n", s_link.pingAddress.c_str(), s_link.pingPort);
    if (s_link.pingSocket >= 0 && s_link.pingSocket < Network_MaxSockets && Network_Get(s_link.pingSocket)) {
        static const char payload[8] = {'D', 'V', 'S', ':', 'P', 'i', 'n', 'g'};
        int sent = Network_SendUdp(s_link.pingSocket, s_link.pingAddress.c_str(), s_link.pingPort, payload,
                                   sizeof payload, true);
        DebugConsole.Output("---sent= %d\n", sent);
    }
}

}  // namespace

void Debug_ProbeInstanceUnderMouse()
{
    const uint8_t button = IO_Frame().mouseDown[0];
    if (button == s_link.lastMouseButton) return;
    s_link.lastMouseButton = button;
    // Only the press edge probes.
    if (!button) return;
    s_link.instanceUnderMouse = -1;
    int x = 0;
    int y = 0;
    Window_ToRoomPosition(IO_Frame().windowMouseX, IO_Frame().windowMouseY, &x, &y);
    if (!Room_Current()) return;
    for (CInstance* i = Room_Current()->activeHead; i; i = i->next) {
        if (i->instanceFlags & kInstanceSkipMask) continue;
        if (Instance_CollisionPoint(i, float(x), float(y), true)) {
            s_link.instanceUnderMouse = i->id;
            return;
        }
    }
}

namespace {

// Frame-rate samples wait for the debugger's next status report.
void RecordFrameSample() { DebugFrameSamples_Record(DebugProfiler_State().frameRate); }

}  // namespace

bool Debugger_StartServer(int port)
{
    NetDebugServer_SetHooks({ProcessDebugPacket, OnConnected, OnClosed});
    DebugLog_Install();
    Run_SetRestartHook(Debugger_OnRestart);
    Game_SetStoppingHook(Debugger_GameStopping);
    Script_SetDebuggerWait(Debugger_WaitAtStart);
    Run_SetFirstRoomHold(Debugger_IsWaiting);
    Dialog_SetModalBracket({Debugger_IsConnected, Debugger_StartThread, Debugger_StopThread});
    NetDebugServer* server = NetDebugServer_Create(port);
    if (!server) return false;
    NetDebugServer_Destroy(s_link.server);
    s_link.server = server;
    // A new server has heard from no debugger yet: a start-up wait under it
    // waits for a breakpoint list of its own.
    s_link.breakpointsReceived = false;
    MainConsole.Output("Debugger listening on 127.0.0.1:%d\n", NetDebugServer_Port(server));
    return true;
}

bool Debugger_HasServer() { return s_link.server != nullptr; }
int Debugger_ServerPort() { return NetDebugServer_Port(s_link.server); }
void Debugger_SetWaiting(bool waiting) { s_link.waitingForDebugger = waiting; }
bool Debugger_IsWaiting() { return s_link.waitingForDebugger; }

void Debugger_WaitAtStart()
{
    if (!s_link.waitingForDebugger) return;
    MainConsole.Output("Waiting for debugger to connect...\n");
    // The game is held from here on: the service lets the wait go once a
    // debugger has resumed the game.
    Run_Flags().debuggerPaused = true;
    while (s_link.waitingForDebugger && !s_link.breakpointsReceived) {
        // No frame runs to flush the console: the lines go out as they come.
        Console_Flush();
        Debug_Tick();
        if (!s_link.server || Timing_StopRequested()) {
            // The debugger quit and left, or the program is asked to close:
            // nothing could end the wait, or the hold after it, any more.
            s_link.waitingForDebugger = false;
            Run_Flags().debuggerPaused = false;
            return;
        }
        // Nothing to do until the debugger speaks: wait for its bytes.
        NetDebugServer_Wait(s_link.server, kPausedWaitMilliseconds);
    }
}

void Debugger_EnablePing(int port)
{
    if (port <= 0 || port > 65535) return;
    s_link.pingAddress = "127.0.0.1";
    s_link.pingPort = port;
    if (s_link.pingSocket < 0) s_link.pingSocket = Network_CreateSocket(1);
    s_link.pingEnabled = s_link.pingSocket >= 0;
}

bool Debugger_IsConnected() { return s_link.connected; }

void Debugger_SetConnected(bool connected)
{
    s_link.connected = connected;
    // The consoles' lines are captured for the debugger while it is there.
    DebugLog_SetCapture(connected);
    // The profiler runs for an attached debugger: a release build does not
    // start it with the game, so that a game without a debugger pays for
    // it only when one comes.
    if (connected) {
        if (!Profiler_State().initialised) Profiler::Start(nullptr, 0);
        MainConsole.Output("Debugger connected\n");
        return;
    }
    MainConsole.Output("Debugger disconnected\n");
    Profiler::SetEnabled(false);
    Run_FrameState().frameTimingEnabled = true;
}

bool Debugger_IsPaused() { return Run_Flags().debuggerPaused; }
int64_t Debugger_LastServiceTime() { return s_link.lastServiceTime; }
int32_t Debugger_InstanceUnderMouse() { return s_link.instanceUnderMouse; }
void Debug_SetSendHook(DebugSendHook hook) { s_sendHook = hook; }

int Debug_Send(NetSocket* connection, const void* bytes, size_t size)
{
    return s_sendHook ? s_sendHook(connection, bytes, size) : NetDebugServer_Send(connection, bytes, size);
}

bool Debugger_HandErrorReport(const char* dialogText)
{
    if (!Debugger_IsConnected()) return false;
    // Already laid out by the error report, as the dialog would show it; the
    // text outlives the wait below.
    Debug_SetPendingErrorText(dialogText ? dialogText : "");
    VM_StepMode() = -1;
    Debugger_ServeWhilePaused();
    Debug_SetPendingErrorText(nullptr);
    return true;
}

int32_t Debugger_ServeWhilePaused()
{
    Run_Flags().debuggerPaused = true;
    for (;;) {
        Debug_ProbeInstanceUnderMouse();
        s_link.lastServiceTime = Timing_Time();
        ProcessMessages();
        NetDebugServer_Process(s_link.server);
        if (VM_StepMode() >= 0) return 1;
        if (!Run_Flags().debuggerPaused || Run_Flags().quitReceived || !s_link.server) return 0;
        // Nothing to do until the debugger speaks: wait for its bytes.
        NetDebugServer_Wait(s_link.server, kPausedWaitMilliseconds);
    }
}

void Debugger_StartThread()
{
    Profiler::SetPaused(true);
    if (s_thread || !s_link.server) return;
    s_thread = new CThread();
    if (!s_thread->Start(Debugger_ThreadProc, nullptr, "Debugger Thread", 1)) {
        delete s_thread;
        s_thread = nullptr;
    }
}

void Debugger_StopThread()
{
    Profiler::SetPaused(false);
    if (!s_thread) return;
    s_thread->RequestStop();
    s_thread->WaitForExit();
    delete s_thread;
    s_thread = nullptr;
}

bool Debugger_ThreadRunning() { return s_thread != nullptr; }

void Debugger_SetPaused(bool paused)
{
    Profiler::SetPaused(paused);
    Run_Flags().debuggerPaused = paused;
    // A pause no script stopped for goes with the game going on: left, it
    // would stop the first script run after the resume, or after the
    // debugger left, with nobody to let it go.
    if (!paused) VM_PauseRequest() = false;
    VM_StepOriginLine() = -1;
    VM_StepOriginCode() = nullptr;
    if (!paused && !Window_GetFullscreen()) Window_BringToFront();
}

void Debugger_ClearBreakpoints() { Breakpoint_RemoveAll(); }

void Debugger_StopPing()
{
    if (s_link.pingSocket >= 0) {
        MainConsole.Output("DebuggerDestroyIPSocket %d\n", s_link.pingSocket);
        Network_FreeSocketByIndex(s_link.pingSocket);
        s_link.pingSocket = -1;
    }
    s_link.pingEnabled = false;
}

void Debug_Tick()
{
    if (!s_link.server) return;
    s_link.lastServiceTime = Timing_Time();
    Breakpoint_DisarmAll();
    NetDebugServer_Process(s_link.server);
    // Arming is skipped while a restart holds the patches out.
    Breakpoint_ArmAll();
    if (s_link.waitingForDebugger && !Run_Flags().debuggerPaused) s_link.waitingForDebugger = false;
    // The ping's clock reading is taken only when a ping may be due.
    const int64_t now = s_link.pingEnabled ? Timing_Time() : 0;
    if (s_link.pingEnabled && now - s_link.lastPingTime > kPingInterval) Ping(now);
    if (Run_Flags().debuggerPaused) Debug_ProbeInstanceUnderMouse();
    else RecordFrameSample();
    if (!s_link.connected && s_link.quitRequested) {
        MainConsole.Output("Killing debug server\n");
        s_link.quitRequested = false;
        NetDebugServer_Destroy(s_link.server);
        s_link.server = nullptr;
    }
}

void ProcessDebugPacket(NetSocket* connection, IBuffer* reply, const uint8_t* bytes, size_t length)
{
    // The server hands on only whole packets of at least 16 bytes.
    if (length < 16) return;
    int32_t command = int32_t(ReadU32(bytes + 12));
    switch (command) {
    case 1:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
    case 13:
    case 16:
    case 17:
    case 18:
    case 19: Debug_ForwardCommand(command, connection, reply, bytes, length); break;
    case 2: Debug_SendGameData(connection, reply); break;
    case 3:
        // Held at the next frame, and inside a script still running now.
        Debugger_SetPaused(true);
        VM_PauseRequest() = true;
        break;
    case 4: Debugger_SetPaused(false); break;
    case 6: Debug_Step(length >= 20 ? int32_t(ReadU32(bytes + 16)) : -3); break;
    case 9: Debug_SetBreakpoints(bytes, length); break;
    case 14:
        Debug_BreakpointsOff() = true;
        Breakpoint_DisarmAll();
        Game_RequestRestart();
        if (Run_Flags().debuggerPaused) Debugger_SetPaused(false);
        break;
    case 15:
        BeginReply(reply);
        WriteU32(reply, 15);
        WriteU32(reply, uint32_t(s_link.instanceUnderMouse));
        SendReply(connection, reply);
        break;
    case 20:
        s_link.quitRequested = true;
        MainConsole.Output("Got Debugger quit command\n");
        break;
    case 21: Debug_SendVXDebug(connection, reply); break;
    default: MainConsole.Output("ProcessDebugPacket called with unknown command %d\n", command); break;
    }
}

