// The frame tick and the game step.
#include "run/Run_Frame.h"

#include <cmath>
#include <ctime>

#include "data/Game_File.h"
#include "debug/Debug_Link.h"
#include "host/Console.h"
#include "host/Debug_Profiler.h"
#include "host/Job_Manager.h"
#include "host/Profiler.h"
#include "host/Timing.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Globals.h"
#include "run/Run_Services.h"
#include "data/Game_Options.h"
#include "draw/GR_Draw.h"
#include "draw/GR_Text.h"
#include "ds/Buffer_Table.h"
#include "host/Thread.h"
#include "function/Video_Player.h"
#include "file/Game_SaveState.h"
#include "instance/Instance_Builtins.h"
#include "instance/Instance_Rollback.h"
#include "io/IO_Main.h"
#include "io/IO_WindowInput.h"
#include "script/GC_Main.h"
#include "script/Code_Scratch.h"
#include "run/Window.h"
#include "run/Window_Display.h"
#include "run/Window_Operations.h"

namespace {

FrameCallback g_frameCallback = nullptr;
StepContext g_stepContext;

// Speed of the current room, corrected to at least 1; 60 without a room.
int RoomSpeed()
{
    int* speed = Room_CurrentSpeedField();
    if (!speed) return 60;
    if (*speed < 1) *speed = 1;
    return *speed;
}

int CurrentGameSpeed(bool* fixed)
{
    if (Data_IsVersion2()) {
        double fps = FrameTimer::GetFPS();
        *fixed = false;
        // A speed set through the timer is fixed; one measured from the
        // clock is not.
        if (FrameTimer::HasFixedSpeed()) {
            *fixed = true;
            return int(fps);
        }
        return 60;
    }
    *fixed = true;
    return RoomSpeed();
}

void StepUpdateAndDraw()
{
    RunGlobals& g = Run_Globals();
    {
        const DebugProfilerScope section(kDebugProfilerDrawColour, "Draw");
        TextureLoadManager_Get()->Update();
        Room_RemoveDestroyedInstances();
        if (g.drawEventsEnabled) {
            Draw_Frame();
            UpdateActiveLists();
        }
    }
    {
        const DebugProfilerScope section(kDebugProfilerScrollColour, "Scroll");
        Room_ScrollBackgrounds();
        Video_Tick();
    }
    UpdateActiveLists();
    ++g.stepCount;
}

void StepCollect()
{
    if (Run_PendingRoom() != kRoomNothingPending) return;
    const DebugProfilerScope section(kDebugProfilerGCColour, "Garbage Collector");
    GC_FrameCollect(-1);
}

}  // namespace

FrameLoopState& Run_FrameState()
{
    static FrameLoopState state;
    return state;
}

int Run_ChooseSwapInterval(float refreshRate, int speed, bool vsync, bool* waitForVBlank)
{
    int interval = vsync ? 1 : 0;
    *waitForVBlank = false;
    if (speed <= 0) return interval;
    float m = (refreshRate > 0.0f ? refreshRate : 60.0f) / float(speed);
    float lo = std::floor(m), hi = std::ceil(m);
    float n = (m - lo) <= (hi - m) ? lo : hi;
    float d = std::fabs(n - m);
    if (d < 0.1f && n >= 1.0f && n < 5.0f) {
        if (int(n) > interval) interval = int(n);
        *waitForVBlank = true;
    }
    return interval;
}

int64_t Run_TrimDeferredDeletes(int64_t budgetMicros)
{
    return GC_TrimDeferredDeletes(budgetMicros);
}

int Run_FrameTick()
{
    FrameLoopState& s = Run_FrameState();
    RunFlags& flags = Run_Flags();

    // What the last frame printed goes out before this one waits.
    Console_Flush();
    ArgumentScratch_Reset();
    Profiler::BeginFrame();
    JobManager::CountTick();

    int64_t now = Timing_Time();
    int64_t delta = now - s.lastTick;
    s.lastTick = now;
    if (now < s.frameStart) s.frameStart = now;
    TimeSources_Advance(delta);

    bool fixed = true;
    if (Data_IsVersion2()) FrameTimer::Tick();
    int speed = CurrentGameSpeed(&fixed);
    s.gameSpeed = speed;
    Run_SetCurrentTimeSeconds(int64_t(std::time(nullptr)));

    int64_t elapsed = s.lastTick - s.frameStart;
    if (Profiler::ProfilingThisFrame()) elapsed -= Profiler::FrameOverhead();

    int64_t wait = 0;
    if (!(Data_IsVersion2() && !fixed)) {
        // A speed below 1 (a timer set to a fraction of a frame a second)
        // waits the longest a frame may.
        float w = speed > 0 ? 1000000.0f / float(speed) - float(elapsed) : 1000000.0f;
        if (w < 0.0f) w = 0.0f;
        wait = int64_t(w);
        if (wait > 1000000) wait = 1000000;
    }

    if (s.frameTimingEnabled) {
        // The present waits for vertical blanks only where the display can;
        // elsewhere (no display, the software renderer) the tick sleeps.
        if (!s.sleepTimingMethod && !Graphics_IsSleepTimingFallback()) {
            bool vblank = false;
            int interval = Run_ChooseSwapInterval(Graphics_GetRefreshRate(), fixed ? speed : 0,
                                                  Graphics_GetVSync(), &vblank);
            s.swapInterval = interval;
            if (vblank) wait = 0;
        }
        const bool profiled = Profiler::ProfilingThisFrame();
        if (profiled) Profiler::Push(Profiler::kKindRunner, Profiler::kRoomSpeedSync);
        {
            // Before the renderer begins the frame: the frame statistics
            // never count it.
            const DebugProfilerScope section(kDebugProfilerWaitColour, "TimingWait");
            wait = JobManager::RunMainThreadJobs(wait);
            if (wait > 0) wait = Run_TrimDeferredDeletes(wait);
            s.lastWaitBudget = wait;
            Timing_Sleep(wait, true);
        }
        if (profiled) Profiler::Pop();
    }

    if (!flags.running) {
        Profiler::EndFrame();
        return 60;
    }

    now = Timing_Time();
    s.frameStart = now;
    if (now < s.secondStart) s.secondStart = now;
    if (now / 1000000 > s.secondStart / 1000000) {
        s.fps = s.framesThisSecond;
        s.framesThisSecond = 0;
        s.secondStart = now;
    }
    ++s.framesThisSecond;

    // The audio tick runs under the buffer-table lock, not the audio lock:
    // the mixer takes the audio lock for every block, and holding it across
    // the step, the present or a room change would starve it.
    {
        MutexLock bufferTable(Buffer_ServiceMutex());
        Audio_Tick();
    }
    if (!flags.debuggerPaused) {
        // A first room the start held for a debugger comes before the step.
        Run_EnterHeldFirstRoom();
        Window_FrameCountdownTick();
        Graphics_StartFrame();
        Profiler::BeginStep();
        DoAStep();
        Profiler::EndStep();
        IO_EndFrame();
        IO_DrawVirtualKeys();
        bool presentNow = Run_PendingRoom() < 0 && Run_Globals().drawEventsEnabled;
        Display_EndFrame(presentNow, s.swapInterval);
        Graphics_EndFrame(presentNow);
        if (Run_HandleRoomChange()) {
            flags.running = false;
            return 60;
        }
    }
    Profiler::EndFrame();
    Debug_Tick();

    if (Data_IsVersion2()) return int(FrameTimer::GetFPS());
    return RoomSpeed();
}

void DoAStep()
{
    if (g_frameCallback) {
        g_frameCallback(&g_stepContext);
        return;
    }
    Run_BeginStep();
    // A saved game comes back with input starting afresh, as a room
    // entered does: nothing held before the load is still down after it.
    if (Game_LoadQueued()) {
        IO_Clear();
        Game_RunQueuedLoad();
    }
    Run_PollInput();
    if (Game_Options().freezeOnLostFocus && !Window_State().active) return;
    Run_DoUpdate();
    if (Run_PendingRoom() == kRoomNothingPending) {
        StepUpdateAndDraw();
        StepCollect();
    }
}

void Run_BeginStep()
{
    FrameLoopState& s = Run_FrameState();
    int64_t now = Timing_Time();
    s.stepDelta = now - s.lastStep;
    s.lastStep = now;
    // An empty collector section marks where the step begins.
    DebugProfiler_Push(kDebugProfilerGCColour, "Garbage Collector");
    DebugProfiler_Pop();
    RenderStateManager::ForceAll();
}

void Run_PollInput()
{
    const DebugProfilerScope section(kDebugProfilerInputColour, "IO&Vexa");
    IO_Update();
    PauseEvent_Update();
}

void Run_DoUpdate() { Run_Update(); }

void Run_Draw()
{
    if (Run_PendingRoom() == kRoomNothingPending) StepUpdateAndDraw();
}

void Run_CollectGarbage() { StepCollect(); }
bool Run_HandleRoomChangeNow()
{
    if (!Run_HandleRoomChange()) return false;
    Run_Flags().running = false;
    return true;
}

void Run_SetFrameCallback(FrameCallback callback) { g_frameCallback = callback; }
StepContext* Run_GetStepContext() { return &g_stepContext; }
// The counters live with the instances, whose deferred destroy reads them.
int64_t Rollback_GetCurrentFrame() { return Instance_RollbackFrames().current; }
void Rollback_SetCurrentFrame(int64_t frame) { Instance_RollbackFrames().current = frame; }
uint64_t Rollback_GetConfirmedFrame() { return Instance_RollbackFrames().confirmed; }
void Rollback_SetConfirmedFrame(uint64_t frame) { Instance_RollbackFrames().confirmed = frame; }
int Rollback_IsActive() { return Instance_RollbackFrames().active; }
void Rollback_SetActive(int active) { Instance_RollbackFrames().active = active; }

void Run_Start()
{
    RunFlags& flags = Run_Flags();
    FrameLoopState& s = Run_FrameState();
    if (!flags.running) {
        flags.running = true;
        if (!Run_StartGame()) flags.running = false;
    }
    flags.debuggerPaused = false;
    // -debugwait: the game holds until a debugger connects and resumes it.
    if (Debugger_IsWaiting()) {
        flags.debuggerPaused = true;
        MainConsole.Output("...Waiting for debugger to connect...\n");
    }
    int64_t now = Timing_Time();
    s.frameStart = now;
    s.fps = 0;
    s.framesThisSecond = 0;
    s.secondStart = now;
    ProcessMessages();
    DebugConsole.Output("**********************************.\n");
    DebugConsole.Output("Entering main loop.\n");
    DebugConsole.Output("**********************************.\n");
    s.lastStep = now;
    // A release build's profiler starts when a debugger attaches, or here
    // when a dump file is asked for on the command line.
    const RunnerOptions& o = Runner_Options();
    if ((g_GameFile.header.debuggerDisabled & 1) && o.profileDumpFile.empty()) return;
    Profiler::Start(o.profileDumpFile.empty() ? nullptr : o.profileDumpFile.c_str(),
                    o.profileDumpFile.empty() ? 0 : o.profileDumpSeconds);
}

void Run_PrepareTiming()
{
    RunGlobals& g = Run_Globals();
    if (Data_IsVersion2()) {
        // The options' draw colour is the draw colour at the start, and the
        // one the draw state goes back to when the game ends.
        GR_Text_SetDefaultDrawColour(Game_Options().drawColour);
        GR_Draw_SetColourDirect(int32_t(Game_Options().drawColour & 0xFFFFFFu));
        FrameTimer::SetFPS(g_GameFile.header.gameSpeed);
    }
    g.lives = -1;
    g.score = 0;
    g.stepCount = 0;
    Run_TransitionKind() = 0;
    g.cursorSprite = -1;
    Window_SetCursor(Game_Options().showCursor ? 0 : -1);
    Graphics_InitSamplerDefaults(Game_Options().interpolate);
}
