// The frame loop: one frame tick measures the time since the last tick,
// spends what is left of the frame at the game speed on background work and
// waiting, runs the audio tick, one game step and the present, and acts on a
// pending room change.
#pragma once
#include <cstdint>

// One pass of the main loop; returns the game speed used (frames per second).
int Run_FrameTick();
// One game step: collector, input, update, draw and scroll.
void DoAStep();
// Starts the game the first time and the frame clocks.
void Run_Start();
// Resets the game speed and a few run globals when the game is prepared.
void Run_PrepareTiming();
// Deletes objects waiting on the collector's deletion lists within the
// budget (microseconds); returns the budget left.
int64_t Run_TrimDeferredDeletes(int64_t budgetMicros);

struct FrameLoopState {
    int64_t lastTick = 0;       // time of the last tick
    int64_t frameStart = 0;     // when the previous frame's work began
    int64_t secondStart = 0;    // start of the current second
    int framesThisSecond = 0;
    int fps = 0;                // frame rate shown to scripts
    int64_t lastStep = 0;
    int64_t stepDelta = 0;      // delta_time
    int gameSpeed = 60;
    int swapInterval = 0;
    bool frameTimingEnabled = true;
    bool sleepTimingMethod = false;  // display_set_timing_method chose sleeping
    int64_t lastWaitBudget = 0;      // wait budget of the last tick (microseconds)
};
FrameLoopState& Run_FrameState();

// The swap interval and whether the tick must sleep for a frame at game speed
// s on a display of refresh rate r, when vblank waits are possible. Sets
// *waitForVBlank when the present's wait paces the frame instead.
int Run_ChooseSwapInterval(float refreshRate, int speed, bool vsync, bool* waitForVBlank);

// Hooks for the rollback session, which drives steps itself.
struct StepContext {
    void* userData = nullptr;
};
using FrameCallback = void (*)(StepContext* context);
void Run_SetFrameCallback(FrameCallback callback);
StepContext* Run_GetStepContext();
void Run_BeginStep();
void Run_PollInput();
void Run_DoUpdate();
void Run_Draw();
void Run_CollectGarbage();
bool Run_HandleRoomChangeNow();
int64_t Rollback_GetCurrentFrame();
void Rollback_SetCurrentFrame(int64_t frame);
uint64_t Rollback_GetConfirmedFrame();
void Rollback_SetConfirmedFrame(uint64_t frame);
int Rollback_IsActive();
void Rollback_SetActive(int active);
